// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QQuickPaintedItem>

Q_MOC_INCLUDE("playlists/rows/MediaItemRowModel.h")

namespace tavrino {

class MediaItemRowModel;

// A row's thumbnail, scaled to fill the item with its aspect ratio kept and cut to a rectangle
// with rounded corners. Draws nothing while the row has no thumbnail.
class MediaThumbnail : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(tavrino::MediaItemRowModel *rowModel READ rowModel WRITE setRowModel NOTIFY rowModelChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit MediaThumbnail(QQuickItem *parent = nullptr);

    MediaItemRowModel *rowModel() const { return m_rowModel; }
    void setRowModel(MediaItemRowModel *rowModel);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    void paint(QPainter *painter) override;

signals:
    void rowModelChanged();
    void radiusChanged();

private:
    QPointer<MediaItemRowModel> m_rowModel;
    qreal m_radius = 0;
};

} // namespace tavrino
