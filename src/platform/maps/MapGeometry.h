// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace tavrino {

// Land, coastlines and national borders at one Natural Earth scale, in world units (see
// MapCamera), with bounds for skipping what lies outside a view.
class MapGeometry
{
public:
    struct Run
    {
        quint32 offset = 0;
        quint32 count = 0;
        QRectF bounds;
    };
    struct Polygon
    {
        quint32 firstRing = 0;
        quint32 ringCount = 0;
        QRectF bounds;
    };

    // Decodes a converted file. Returns nothing and sets *error for anything that is not a
    // complete geometry file of this format.
    [[nodiscard]] static std::optional<MapGeometry> decode(QByteArrayView data, QString *error);

    const std::vector<QPointF> &points() const { return m_points; }
    const std::vector<Polygon> &polygons() const { return m_polygons; }
    const std::vector<Run> &rings() const { return m_rings; }
    const std::vector<Run> &coastlines() const { return m_coastlines; }
    const std::vector<Run> &borders() const { return m_borders; }

private:
    std::vector<QPointF> m_points;
    std::vector<Polygon> m_polygons;
    std::vector<Run> m_rings;
    std::vector<Run> m_coastlines;
    std::vector<Run> m_borders;
};

} // namespace tavrino
