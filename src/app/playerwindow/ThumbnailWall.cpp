// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/playerwindow/ThumbnailWall.h"

#include "platform/system/Observable.h"
#include "player/SlideshowPlayerViewModel.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>

namespace tavrino {

namespace {

// Draws a grid of thumbnails into one image, blurs it and shows the result as a single texture
// filling the item. Changes to the thumbnails, cell size, blur radius or item size pass through
// redraw(), which sets a dirty flag; the scene graph then calls updatePaintNode(), which composes
// and uploads again only if that flag is set or the node is missing. A view model supplies its
// thumbnails once when set and again at each change signal.
constexpr int blurShrinkFactor = 4;
// Bounds the work of drawing a wall whatever the cell size and item size.
constexpr qreal minimumCellSize = 1.0;
constexpr qreal maximumCellsPerSide = 10000.0;
constexpr int blurPasses = 3;

// One horizontal box pass of `radius` over premultiplied pixels, edges clamped.
QImage boxPassHorizontal(const QImage &source, int radius)
{
    // Rows are read as QRgb, so the source must have 32-bit pixels. Averaging premultiplied values
    // weights each colour by its alpha, which keeps transparent pixels from tinting their
    // neighbours.
    QImage target(source.size(), source.format());
    const int width = source.width();
    const int span = 2 * radius + 1;
    for (int y = 0; y < source.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(target.scanLine(y));
        for (int x = 0; x < width; ++x) {
            int sums[4] = {0, 0, 0, 0};
            for (int k = -radius; k <= radius; ++k) {
                // Past an edge the outermost pixel repeats: at x = 0 with radius 2 the columns
                // read are 0, 0, 0, 1, 2. The divisor can therefore stay 5 everywhere and the
                // borders don't darken.
                const QRgb pixel = in[std::clamp(x + k, 0, width - 1)];
                sums[0] += qAlpha(pixel);
                sums[1] += qRed(pixel);
                sums[2] += qGreen(pixel);
                sums[3] += qBlue(pixel);
            }
            out[x] = qRgba(sums[1] / span, sums[2] / span, sums[3] / span, sums[0] / span);
        }
    }
    return target;
}

QImage transposed(const QImage &image)
{
    // The matrix maps (x, y) to (y, x), so columns become rows and the horizontal pass can blur
    // vertically; a second call restores the orientation.
    return image.transformed(QTransform(0, 1, 1, 0, 0, 0));
}

} // namespace

ThumbnailWall::ThumbnailWall(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void ThumbnailWall::setThumbnails(const QList<QImage> &thumbnails)
{
    m_thumbnails = thumbnails;
    emit thumbnailsChanged();
    redraw();
}

void ThumbnailWall::setViewModel(SlideshowPlayerViewModel *viewModel)
{
    if (m_viewModel == viewModel)
        return;
    // Dropped before the pointer changes; otherwise the previous view model's next change would
    // still trigger an update here.
    disconnect(m_thumbnailsConnection);
    m_viewModel = viewModel;
    if (viewModel) {
        m_thumbnailsConnection = connect(viewModel, &SlideshowPlayerViewModel::titleFrameThumbnailsChanged, this,
                                         [this] { setThumbnails(m_viewModel->titleFrameThumbnails()); });
    }
    emit viewModelChanged();
    // The signal only covers later changes, so the current list is taken at once. A null view
    // model clears the wall to an empty list.
    setThumbnails(viewModel ? viewModel->titleFrameThumbnails() : QList<QImage>());
}

void ThumbnailWall::setCellSize(qreal size)
{
    if (setIfChanged(this, m_cellSize, size, &ThumbnailWall::cellSizeChanged)) {
        emit layoutChanged();
        redraw();
    }
}

void ThumbnailWall::setBlurRadius(qreal radius)
{
    if (setIfChanged(this, m_blurRadius, radius, &ThumbnailWall::blurRadiusChanged))
        redraw();
}

void ThumbnailWall::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move keeps the texture; only a new size alters the grid and the pixels needed.
    if (newGeometry.size() != oldGeometry.size()) {
        emit layoutChanged();
        redraw();
    }
}

void ThumbnailWall::redraw()
{
    // update() alone would bring a call to updatePaintNode() that keeps the old texture.
    m_dirty = true;
    update();
}

ThumbnailWall::Layout ThumbnailWall::layoutFor(QSizeF size, qreal cellSize)
{
    if (!std::isfinite(cellSize) || cellSize <= 0)
        return {};
    cellSize = std::max(cellSize, minimumCellSize);
    const auto fitting = [cellSize](qreal length) {
        // The cap is applied before the cast, so a huge length over a tiny cell can't overflow the
        // int.
        return std::isfinite(length) && length > 0 ? int(std::min(length / cellSize, maximumCellsPerSide)) : 0;
    };
    // Columns round down and later stretch to fill the width, while rows get one extra to cover
    // the remainder. At 1920 x 1080 with cells of 200 that is 9 columns, each about 213 wide, and
    // 5 + 1 = 6 rows, the last cut off at the bottom.
    return {std::max(1, fitting(size.width())), std::max(1, fitting(size.height()) + 1)};
}

QImage ThumbnailWall::composeWall(const QList<QImage> &thumbnails, QSizeF size, qreal cellSize, qreal pixelRatio)
{
    const QSize pixels = (size * pixelRatio).toSize();
    if (pixels.isEmpty())
        return {};
    QImage wall(pixels, QImage::Format_ARGB32_Premultiplied);
    wall.fill(Qt::transparent);
    const Layout grid = layoutFor(size, cellSize);
    const qreal cellWidth = size.width() / grid.columns;
    const qreal cellHeight = std::isfinite(cellSize) && cellSize > 0 ? std::max(cellSize, minimumCellSize)
                                                                     : size.height();
    QPainter painter(&wall);
    // From here on drawing uses item coordinates, while the image itself has device pixels.
    painter.scale(pixelRatio, pixelRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor empty(128, 128, 128, qRound(0.3 * 255));
    for (int row = 0; row < grid.rows; ++row) {
        for (int column = 0; column < grid.columns; ++column) {
            const QRectF cell(column * cellWidth, row * cellHeight, cellWidth, cellHeight);
            // When the height is an exact multiple of the cell, the extra row lies wholly outside:
            // at height 1000 with cells of 200, row 5 starts at 1000.
            if (cell.top() >= size.height())
                continue;
            if (thumbnails.isEmpty()) {
                painter.fillRect(cell, empty);
                continue;
            }
            // The list repeats when it is shorter than the grid: with 9 columns and 4 thumbnails,
            // row 1 starts with index 9 % 4 = 1. A null thumbnail keeps its place and leaves its
            // cell transparent.
            const QImage &thumbnail = thumbnails[(row * grid.columns + column) % thumbnails.size()];
            if (thumbnail.isNull())
                continue;
            // Scaled to cover the cell and centred, with the overhang clipped: a 400 x 300
            // thumbnail in a 200 x 200 cell becomes about 267 x 200 and loses some 33 on either
            // side.
            const QSizeF filled = QSizeF(thumbnail.size()).scaled(cell.size(), Qt::KeepAspectRatioByExpanding);
            QRectF target(QPointF(), filled);
            target.moveCenter(cell.center());
            painter.save();
            painter.setClipRect(cell);
            painter.drawImage(target, thumbnail);
            painter.restore();
        }
    }
    return wall;
}

QImage ThumbnailWall::blurred(const QImage &image, qreal radius)
{
    // Written as a negation so that a NaN radius also returns the image unblurred.
    if (image.isNull() || !(radius >= 1))
        return image;
    const QSize small = (QSizeF(image.size()) / blurShrinkFactor).toSize().expandedTo(QSize(1, 1));
    QImage work = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                      .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Three box passes of radius r smooth like a Gaussian of deviation sqrt(r (r + 1)); the radius
    // is taken as that deviation.
    const qreal deviation = radius / blurShrinkFactor;
    // Solves r (r + 1) = deviation² for r. A radius of 40 gives deviation 10 on the shrunken
    // image, r of about 9.5 and a box radius of 10.
    const int boxRadius = std::max(1, qRound((std::sqrt(1 + 4 * deviation * deviation) - 1) / 2));
    for (int pass = 0; pass < blurPasses; ++pass)
        work = boxPassHorizontal(work, boxRadius);
    work = transposed(work);
    for (int pass = 0; pass < blurPasses; ++pass)
        work = boxPassHorizontal(work, boxRadius);
    work = transposed(work);
    return work.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QSGNode *ThumbnailWall::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(oldNode);
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QImage wall = m_dirty || !node ? composeWall(m_thumbnails, size(), m_cellSize, ratio) : QImage();
    if ((m_dirty || !node) && wall.isNull()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        // A new node has no texture yet, even if the flag was cleared for an earlier node.
        m_dirty = true;
    }
    if (m_dirty) {
        // The wall is in device pixels, so the radius is scaled by the same ratio. The node owns
        // its texture, so setting this one frees the previous one.
        node->setTexture(window()->createTextureFromImage(blurred(wall, m_blurRadius * ratio)));
        node->setFiltering(QSGTexture::Linear);
        m_dirty = false;
    }
    node->setRect(boundingRect());
    return node;
}

} // namespace tavrino
