// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/MapPin.h"

#include "platform/maps/MapProjection.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

namespace tavrino {

// Draws a round pin as one textured image node centred on its coordinate. A changed coordinate or
// size goes through the parent map to be placed again, while a changed colour or size marks the
// image dirty. updatePaintNode() paints the picture only when that mark is set, so a pin that
// merely moves keeps its texture.
MapPin::MapPin(QQuickItem *parent) : MapOverlay(parent)
{
    setImplicitSize(28, 28);
}

void MapPin::place(const MapCamera &camera, const QSizeF &viewport)
{
    // A pin without a valid place stays where it is and draws nothing.
    if (!m_coordinate.isValid())
        return;
    const QPointF at = MapProjection::project(m_coordinate, camera, viewport);
    setPosition(at - QPointF(width() / 2.0, height() / 2.0));
}

void MapPin::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    MapOverlay::geometryChange(newGeometry, oldGeometry);
    // The move made by place() arrives here too and needs neither a new image nor a new placement.
    // A new size needs both, since the position is the coordinate's pixel less half the size.
    if (newGeometry.size() != oldGeometry.size()) {
        m_imageDirty = true;
        placeOnMap();
    }
}

void MapPin::setCoordinate(const GeoCoordinate &coordinate)
{
    if (coordinate == m_coordinate)
        return;
    m_coordinate = coordinate;
    placeOnMap();
    // Needed even where the position stays the same: place() leaves an invalid pin alone, and
    // updatePaintNode() has to run to drop or restore the node.
    update();
    emit coordinateChanged();
}

void MapPin::setLatitude(double latitude)
{
    setCoordinate({latitude, m_coordinate.longitude});
}

void MapPin::setLongitude(double longitude)
{
    setCoordinate({m_coordinate.latitude, longitude});
}

void MapPin::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    m_imageDirty = true;
    emit colorChanged();
    update();
}

QImage MapPin::render(const QColor &color, int pixelSize)
{
    QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = pixelSize;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, s, s));
    // The pin mark: a head with a hole and a point below it.
    QPainterPath mark;
    const QPointF head(0.5 * s, 0.42 * s);
    const double r = 0.17 * s;
    mark.moveTo(0.5 * s, 0.78 * s);
    mark.lineTo(head.x() - r * 0.82, head.y() + r * 0.58);
    // Qt counts angles anticlockwise, so this runs clockwise from 215 degrees at the lower left
    // over the top to 325 at the lower right.
    mark.arcTo(QRectF(head.x() - r, head.y() - r, 2 * r, 2 * r), 215.0, -250.0);
    mark.closeSubpath();
    mark.addEllipse(head, 0.065 * s, 0.065 * s);
    // Leaves the small circle inside the head unfilled, so the disc's colour shows through.
    mark.setFillRule(Qt::OddEvenFill);
    painter.setBrush(Qt::white);
    painter.drawPath(mark);
    return image;
}

QSGNode *MapPin::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(oldNode);
    if (width() <= 0 || height() <= 0 || !m_coordinate.isValid()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        m_imageDirty = true;
    }
    if (m_imageDirty) {
        // Drawn larger than shown so that a spring overshooting full size stays sharp.
        const qreal dpr = window()->effectiveDevicePixelRatio() * 1.5;
        // A 28 by 28 pin at a device pixel ratio of 2 gets 28 * 2 * 1.5 = 84 pixels.
        const int pixels = std::max(1, int(std::ceil(std::min(width(), height()) * dpr)));
        node->setTexture(window()->createTextureFromImage(render(m_color, pixels)));
        m_imageDirty = false;
    }
    const double side = std::min(width(), height());
    node->setRect(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
    return node;
}

} // namespace tavrino
