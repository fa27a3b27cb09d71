// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRectF>

class QPainter;

namespace tavrino {

// The largest part of an image of `image` size with the aspect ratio of `target`, centred.
[[nodiscard]] QRectF filledPart(const QSizeF &image, const QSizeF &target);

// Paints `image` filling `target` with its aspect ratio kept, cut to a rectangle with corners
// rounded by `radius`. The edges are antialiased, unlike those of a clip.
void paintRoundedImage(QPainter &painter, const QImage &image, const QRectF &target, qreal radius);

// `image` filling `size` as paintRoundedImage() paints it, with transparent corners: an image
// that any item shows rounded without a mask or a layer of its own.
[[nodiscard]] QImage roundedImage(const QImage &image, const QSize &size, qreal radius);

} // namespace tavrino
