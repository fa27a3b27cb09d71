// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/MapPolyline.h"

#include "platform/maps/MapProjection.h"

#include <QLineF>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>

namespace tavrino {

// Projects a path of coordinates to screen pixels and paints the part to be shown into an image
// for a single scene graph node. A new path or camera takes effect in place(), which keeps the
// projected line in m_screenPath; colour, width and drawn fraction leave that line alone and only
// ask for a repaint. A repaint trims the stored line and, if something is left to show, builds a
// new texture.
MapPolyline::MapPolyline(QQuickItem *parent) : MapOverlay(parent) {}

void MapPolyline::setPath(const QList<GeoCoordinate> &path)
{
    if (path == m_path)
        return;
    m_path = path;
    // No update() is needed here, as place() asks for one when the projected line differs.
    placeOnMap();
    emit pathChanged();
}

QVariantList MapPolyline::pathVariant() const
{
    QVariantList list;
    list.reserve(m_path.size());
    for (const GeoCoordinate &c : m_path)
        list << QVariantMap{{QStringLiteral("latitude"), c.latitude}, {QStringLiteral("longitude"), c.longitude}};
    return list;
}

void MapPolyline::setPathVariant(const QVariantList &path)
{
    QList<GeoCoordinate> coordinates;
    coordinates.reserve(path.size());
    for (const QVariant &entry : path) {
        const QVariantMap map = entry.toMap();
        coordinates << GeoCoordinate{map.value(QStringLiteral("latitude")).toDouble(),
                                     map.value(QStringLiteral("longitude")).toDouble()};
    }
    setPath(coordinates);
}

void MapPolyline::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void MapPolyline::setLineWidth(double width)
{
    // NaN and infinity become 0, as negative widths do, and updatePaintNode() then draws nothing.
    width = std::isfinite(width) ? std::max(width, 0.0) : 0.0;
    if (width == m_lineWidth)
        return;
    m_lineWidth = width;
    emit lineWidthChanged();
    update();
}

void MapPolyline::setDrawnFraction(double fraction)
{
    fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    if (fraction == m_drawnFraction)
        return;
    m_drawnFraction = fraction;
    emit drawnFractionChanged();
    update();
}

void MapPolyline::place(const MapCamera &camera, const QSizeF &viewport)
{
    setPosition(QPointF(0, 0));
    setSize(viewport);
    const QPolygonF pixels = MapProjection::projectPath(m_path, camera, viewport);
    if (pixels == m_screenPath)
        return;
    m_screenPath = pixels;
    update();
}

// Walks the legs until the wanted length is used up. For (0,0), (10,0), (10,10) and 0.75 the total
// is 20 and 15 is wanted: the first leg leaves 5, half of the second, so the result ends at
// (10,5). The negated test also turns a NaN fraction into an empty line.
QPolygonF MapPolyline::trimmed(const QPolygonF &line, double fraction)
{
    if (line.size() < 2 || !(fraction > 0.0))
        return {};
    double total = 0.0;
    for (qsizetype i = 1; i < line.size(); ++i)
        total += QLineF(line[i - 1], line[i]).length();
    if (fraction >= 1.0)
        return line;
    double left = total * fraction;
    QPolygonF out{line.first()};
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QLineF leg(line[i - 1], line[i]);
        if (leg.length() >= left) {
            // When all points coincide the wanted length is 0 and the first leg ends the walk; the
            // check avoids dividing 0 by 0.
            out << (leg.length() > 0.0 ? leg.pointAt(left / leg.length()) : line[i]);
            break;
        }
        out << line[i];
        left -= leg.length();
    }
    return out;
}

QSGNode *MapPolyline::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    // Painted into an image rather than built from triangles: it looks the same on every scene
    // graph backend (the software one draws no custom geometry), and QPainter strokes the whole
    // line at once, so joins of a translucent line are not darker.
    auto *node = static_cast<QSGImageNode *>(oldNode);
    const QPolygonF line = trimmed(m_screenPath, m_drawnFraction);
    // Half the stroke lies outside the line, 2.5 for a width of 5, and one more leaves room for
    // the soft edge. It also gives a level line, whose own bounds have no height, an area to
    // paint.
    const double margin = m_lineWidth / 2.0 + 1.0;
    const QRectF bounds = line.boundingRect()
                              .adjusted(-margin, -margin, margin, margin)
                              .intersected(QRectF(0, 0, width(), height()));
    if (line.size() < 2 || m_lineWidth <= 0.0 || bounds.isEmpty()) {
        delete node;
        return nullptr;
    }
    const QRect area = bounds.toAlignedRect();
    const qreal dpr = window()->effectiveDevicePixelRatio();
    QImage image(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The line is in item coordinates, while the image starts at the area's corner.
        painter.translate(-area.topLeft());
        painter.setPen(QPen(m_color, m_lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(line);
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
    }
    node->setTexture(window()->createTextureFromImage(image));
    node->setRect(QRectF(area));
    return node;
}

} // namespace tavrino
