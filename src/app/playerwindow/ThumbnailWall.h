// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("player/SlideshowPlayerViewModel.h")

namespace tavrino {

class SlideshowPlayerViewModel;

// A wall of thumbnails filling the item, blurred: rows of `cellSize` height and as many equal
// columns at least `cellSize` wide as fit, one row more than fits so that the wall always reaches
// the bottom. The thumbnails repeat in reading order, each scaled to fill its cell; without
// thumbnails the cells are translucent gray. The wall is drawn once per change of size,
// thumbnails or cell size, at the window's pixel density.
class ThumbnailWall : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The wall shows the view model's title-frame thumbnails. Images do not survive a trip through
    // QML's script values, so they come straight from the view model.
    Q_PROPERTY(tavrino::SlideshowPlayerViewModel *viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    Q_PROPERTY(int thumbnailCount READ thumbnailCount NOTIFY thumbnailsChanged)
    Q_PROPERTY(qreal cellSize READ cellSize WRITE setCellSize NOTIFY cellSizeChanged)
    Q_PROPERTY(qreal blurRadius READ blurRadius WRITE setBlurRadius NOTIFY blurRadiusChanged)
    Q_PROPERTY(int columns READ columns NOTIFY layoutChanged)
    Q_PROPERTY(int rows READ rows NOTIFY layoutChanged)

public:
    struct Layout
    {
        int columns = 1;
        int rows = 1;
        friend bool operator==(const Layout &, const Layout &) = default;
    };

    explicit ThumbnailWall(QQuickItem *parent = nullptr);

    QList<QImage> thumbnails() const { return m_thumbnails; }
    void setThumbnails(const QList<QImage> &thumbnails);
    int thumbnailCount() const { return int(m_thumbnails.size()); }
    SlideshowPlayerViewModel *viewModel() const { return m_viewModel; }
    void setViewModel(SlideshowPlayerViewModel *viewModel);
    qreal cellSize() const { return m_cellSize; }
    void setCellSize(qreal size);
    qreal blurRadius() const { return m_blurRadius; }
    void setBlurRadius(qreal radius);
    int columns() const { return layout().columns; }
    int rows() const { return layout().rows; }
    [[nodiscard]] Layout layout() const { return layoutFor(size(), m_cellSize); }

    // A cell size that is not finite and positive counts as the whole item, one cell; one under a
    // point counts as one point.
    [[nodiscard]] static Layout layoutFor(QSizeF size, qreal cellSize);
    // The unblurred wall for an area of `size` points at `pixelRatio` pixels per point.
    [[nodiscard]] static QImage composeWall(const QList<QImage> &thumbnails, QSizeF size, qreal cellSize,
                                            qreal pixelRatio);
    // A soft blur of about `radius` pixels: shrinks, smooths with three box passes, enlarges.
    [[nodiscard]] static QImage blurred(const QImage &image, qreal radius);

signals:
    void viewModelChanged();
    void thumbnailsChanged();
    void cellSizeChanged();
    void blurRadiusChanged();
    void layoutChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void redraw();

    QPointer<SlideshowPlayerViewModel> m_viewModel;
    QMetaObject::Connection m_thumbnailsConnection;
    QList<QImage> m_thumbnails;
    qreal m_cellSize = 120;
    qreal m_blurRadius = 20;
    bool m_dirty = true;
};

} // namespace tavrino
