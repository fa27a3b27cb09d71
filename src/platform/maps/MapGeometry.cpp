// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/MapGeometry.h"

#include "platform/maps/MapDataReader.h"
#include "platform/maps/MapProjection.h"

#include <algorithm>
#include <cmath>

// File layout (all numbers varints unless noted; signed ones zigzag-encoded):
//   "TVMP", version byte, kind byte 1
//   four little-endian doubles: longitude scale, latitude scale, longitude and latitude offset;
//     a grid point (x, y) lies at (x * scale + offset) degrees
//   polygon count; per polygon a ring count; per ring a run
//   coastline run count, runs; border run count, runs
// A run is a point count followed by the points, each as the signed difference to the previous
// one (the first to (0, 0)).

namespace tavrino {

namespace {

struct Grid
{
    double scaleX = 0.0;
    double scaleY = 0.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
};

bool readRun(MapDataReader &reader, const Grid &grid, std::vector<QPointF> &points, MapGeometry::Run &run)
{
    // Each point takes at least two bytes.
    const quint32 count = reader.readCount(2);
    if (!reader.ok() || count == 0)
        return false;
    run.offset = quint32(points.size());
    run.count = count;
    qint64 x = 0;
    qint64 y = 0;
    double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
    for (quint32 i = 0; i < count; ++i) {
        x += reader.readVarSInt();
        y += reader.readVarSInt();
        const QPointF world = MapProjection::worldPoint(
            {y * grid.scaleY + grid.offsetY, x * grid.scaleX + grid.offsetX});
        left = std::min(left, world.x());
        right = std::max(right, world.x());
        top = std::min(top, world.y());
        bottom = std::max(bottom, world.y());
        points.push_back(world);
    }
    run.bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
    return reader.ok();
}

bool readRuns(MapDataReader &reader, const Grid &grid, std::vector<QPointF> &points,
              std::vector<MapGeometry::Run> &runs)
{
    const quint32 count = reader.readCount(3);
    runs.resize(count);
    for (MapGeometry::Run &run : runs) {
        if (!readRun(reader, grid, points, run))
            return false;
    }
    return reader.ok();
}

} // namespace

std::optional<MapGeometry> MapGeometry::decode(QByteArrayView data, QString *error)
{
    const auto failed = [error](const char *what) -> std::optional<MapGeometry> {
        if (error)
            *error = QString::fromLatin1(what);
        return std::nullopt;
    };
    MapDataReader reader(data);
    if (!reader.readHeader(MapDataReader::Kind::Geometry))
        return failed("not a map geometry file of this version");
    Grid grid;
    grid.scaleX = reader.readDouble();
    grid.scaleY = reader.readDouble();
    grid.offsetX = reader.readDouble();
    grid.offsetY = reader.readDouble();
    if (!reader.ok() || !std::isfinite(grid.scaleX) || !std::isfinite(grid.scaleY) || !std::isfinite(grid.offsetX)
        || !std::isfinite(grid.offsetY))
        return failed("broken quantisation grid");

    MapGeometry geometry;
    const quint32 polygonCount = reader.readCount(4);
    geometry.m_polygons.resize(polygonCount);
    for (Polygon &polygon : geometry.m_polygons) {
        polygon.firstRing = quint32(geometry.m_rings.size());
        polygon.ringCount = reader.readCount(3);
        if (!reader.ok() || polygon.ringCount == 0)
            return failed("broken land polygon");
        for (quint32 r = 0; r < polygon.ringCount; ++r) {
            Run ring;
            if (!readRun(reader, grid, geometry.m_points, ring))
                return failed("broken land ring");
            // QRectF::united drops rectangles without area; a ring may be a sliver.
            polygon.bounds = r == 0 ? ring.bounds
                                    : QRectF(QPointF(std::min(polygon.bounds.left(), ring.bounds.left()),
                                                     std::min(polygon.bounds.top(), ring.bounds.top())),
                                             QPointF(std::max(polygon.bounds.right(), ring.bounds.right()),
                                                     std::max(polygon.bounds.bottom(), ring.bounds.bottom())));
            geometry.m_rings.push_back(ring);
        }
    }
    if (!reader.ok())
        return failed("broken land polygons");
    if (!readRuns(reader, grid, geometry.m_points, geometry.m_coastlines))
        return failed("broken coastlines");
    if (!readRuns(reader, grid, geometry.m_points, geometry.m_borders))
        return failed("broken borders");
    if (!reader.atEnd())
        return failed("unexpected data after the borders");
    return geometry;
}

} // namespace tavrino
