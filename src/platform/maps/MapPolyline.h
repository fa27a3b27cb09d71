// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/geo/GeoCoordinate.h"
#include "platform/maps/MapOverlay.h"

#include <QColor>
#include <QList>
#include <QPolygonF>
#include <QVariantList>

namespace tavrino {

// A line through coordinates drawn by its MapItem parent's camera, each leg the short way round
// the globe. drawnFraction reveals it from its first point: 0 draws nothing, 1 the whole line,
// measured along its length on screen. Edges are antialiased in the geometry itself, and the
// line is one strip without overlaps, so a translucent colour stays even along it.
class MapPolyline : public tavrino::MapOverlay
{
    Q_OBJECT
    // Each entry an object with latitude and longitude, e.g. {latitude: 52.5, longitude: 13.4}.
    Q_PROPERTY(QVariantList path READ pathVariant WRITE setPathVariant NOTIFY pathChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
    Q_PROPERTY(double drawnFraction READ drawnFraction WRITE setDrawnFraction NOTIFY drawnFractionChanged)

public:
    explicit MapPolyline(QQuickItem *parent = nullptr);

    QList<GeoCoordinate> path() const { return m_path; }
    void setPath(const QList<GeoCoordinate> &path);
    QVariantList pathVariant() const;
    void setPathVariant(const QVariantList &path);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    double drawnFraction() const { return m_drawnFraction; }
    void setDrawnFraction(double fraction);

    // Covers the whole map and projects the path for the camera.
    void place(const MapCamera &camera, const QSizeF &viewport) override;
    // The path in this item's pixels for the camera it was last placed with.
    QPolygonF screenPath() const { return m_screenPath; }

    // The first `fraction` of a line by length, ending on an interpolated point.
    static QPolygonF trimmed(const QPolygonF &line, double fraction);

signals:
    void pathChanged();
    void colorChanged();
    void lineWidthChanged();
    void drawnFractionChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:
    QList<GeoCoordinate> m_path;
    QPolygonF m_screenPath;
    QColor m_color = QColor(0x00, 0x7a, 0xff);
    double m_lineWidth = 5.0;
    double m_drawnFraction = 1.0;
};

} // namespace tavrino
