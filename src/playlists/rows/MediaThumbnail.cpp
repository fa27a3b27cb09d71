// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlists/rows/MediaThumbnail.h"

#include "loading/RoundedImage.h"
#include "playlists/rows/MediaItemRowModel.h"

#include <QPainter>

namespace tavrino {

// Paints the thumbnail of one row model. Each setter stores its value, signals and calls update();
// Qt Quick later calls paint(), which reads the model's current image, so no copy is held here
// that could go stale.
MediaThumbnail::MediaThumbnail(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void MediaThumbnail::setRowModel(MediaItemRowModel *rowModel)
{
    if (m_rowModel == rowModel)
        return;
    // Drops only the old model's connections to this item, so its later changes no longer repaint
    // it.
    if (m_rowModel)
        m_rowModel->disconnect(this);
    m_rowModel = rowModel;
    if (rowModel)
        connect(rowModel, &MediaItemRowModel::thumbnailChanged, this, [this] { update(); });
    emit rowModelChanged();
    update();
}

void MediaThumbnail::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

void MediaThumbnail::paint(QPainter *painter)
{
    if (!m_rowModel || m_rowModel->thumbnail().isNull() || width() <= 0 || height() <= 0)
        return;
    paintRoundedImage(*painter, m_rowModel->thumbnail(), QRectF(0, 0, width(), height()), m_radius);
}

} // namespace tavrino
