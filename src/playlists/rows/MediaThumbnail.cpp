// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlists/rows/MediaThumbnail.h"

#include "playlists/rows/MediaItemRowModel.h"

#include <QPainter>

#include <algorithm>

namespace tavrino {

namespace {

// The largest part of `image` with the aspect ratio of `target`, centred.
QRectF filledPart(const QSizeF &image, const QSizeF &target)
{
    const qreal scale = std::max(target.width() / image.width(), target.height() / image.height());
    const QSizeF part(target.width() / scale, target.height() / scale);
    return {QPointF((image.width() - part.width()) / 2, (image.height() - part.height()) / 2), part};
}

} // namespace

MediaThumbnail::MediaThumbnail(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void MediaThumbnail::setRowModel(MediaItemRowModel *rowModel)
{
    if (m_rowModel == rowModel)
        return;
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
    const QImage &image = m_rowModel->thumbnail();
    const QRectF target(0, 0, width(), height());
    const QRectF source = filledPart(image.size(), target.size());
    // The image as a brush under a rounded rectangle: its edges are antialiased, unlike a clip.
    QTransform transform;
    transform.scale(target.width() / source.width(), target.height() / source.height());
    transform.translate(-source.x(), -source.y());
    QBrush brush(image);
    brush.setTransform(transform);
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawRoundedRect(target, m_radius, m_radius);
}

} // namespace tavrino
