// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/geo/GeoCoordinate.h"
#include "platform/maps/MapOverlay.h"

#include <QColor>
#include <QImage>

namespace tavrino {

// A round map pin (a filled disc with a white pin mark) placed by its MapItem parent with its
// centre on the coordinate. Its size is the item's size; QQuickItem's scale grows it about its
// centre, so a pin can spring in from nothing.
class MapPin : public tavrino::MapOverlay
{
    Q_OBJECT
    Q_PROPERTY(double latitude READ latitude WRITE setLatitude NOTIFY coordinateChanged)
    Q_PROPERTY(double longitude READ longitude WRITE setLongitude NOTIFY coordinateChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit MapPin(QQuickItem *parent = nullptr);

    GeoCoordinate coordinate() const { return m_coordinate; }
    void setCoordinate(const GeoCoordinate &coordinate);
    double latitude() const { return m_coordinate.latitude; }
    void setLatitude(double latitude);
    double longitude() const { return m_coordinate.longitude; }
    void setLongitude(double longitude);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    void place(const MapCamera &camera, const QSizeF &viewport) override;

    // The pin's picture at a pixel size; public so that other views can draw the same mark.
    static QImage render(const QColor &color, int pixelSize);

signals:
    void coordinateChanged();
    void colorChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    GeoCoordinate m_coordinate;
    QColor m_color = QColor(0xff, 0x3b, 0x30);
    bool m_imageDirty = true;
};

} // namespace tavrino
