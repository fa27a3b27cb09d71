// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/RoundedImage.h"

#include <QPainter>

#include <algorithm>

namespace tavrino {

// Crops an image centrally to the shape of a target and paints it there with rounded corners,
// either through a given painter or into a new transparent image.
QRectF filledPart(const QSizeF &image, const QSizeF &target)
{
    // The larger scale covers the target: 400 x 300 into 100 x 100 gives 1/3, so the part is 300 x
    // 300 at (50, 0).
    const qreal scale = std::max(target.width() / image.width(), target.height() / image.height());
    const QSizeF part(target.width() / scale, target.height() / scale);
    return {QPointF((image.width() - part.width()) / 2, (image.height() - part.height()) / 2), part};
}

void paintRoundedImage(QPainter &painter, const QImage &image, const QRectF &target, qreal radius)
{
    const QRectF source = filledPart(image.size(), target.size());
    // The image as a brush under a rounded rectangle.
    QTransform transform;
    // The calls apply to a point in reverse order: the source corner moves to the origin, is
    // scaled, then moves to the target.
    transform.translate(target.x(), target.y());
    transform.scale(target.width() / source.width(), target.height() / source.height());
    transform.translate(-source.x(), -source.y());
    QBrush brush(image);
    brush.setTransform(transform);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawRoundedRect(target, radius, radius);
}

QImage roundedImage(const QImage &image, const QSize &size, qreal radius)
{
    // filledPart() divides by the image's sides, so a null image must stop here.
    if (image.isNull() || size.isEmpty())
        return {};
    QImage rounded(size, QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    paintRoundedImage(painter, image, QRectF(QPointF(0, 0), QSizeF(size)), radius);
    return rounded;
}

} // namespace tavrino
