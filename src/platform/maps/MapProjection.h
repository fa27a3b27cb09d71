// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/maps/MapCamera.h"
#include "platform/maps/MapRegion.h"

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QSizeF>

namespace tavrino {

// Web Mercator as every map of the app uses it: geographic coordinates to world units and to
// viewport pixels, and regions to cameras.
class MapProjection
{
public:
    // The latitude at which the Mercator world is square; beyond it nothing is drawn.
    static constexpr double kMaxLatitude = 85.0511287798066;
    // The closest and the widest views a region may ask for.
    static constexpr double kMinSpan = 0.005;
    static constexpr double kMaxLongitudeSpan = 360.0;
    static constexpr double kMaxLatitudeSpan = 2.0 * kMaxLatitude;

    // A region that any map can show: finite, centre latitude within the Mercator world, centre
    // longitude in [-180, 180), spans within [kMinSpan, the whole world].
    static MapRegion clamped(const MapRegion &region);

    // World units for a coordinate; the latitude is clamped, the longitude is taken as given, so
    // an unwrapped longitude beyond 180 lands right of the world.
    static QPointF worldPoint(const GeoCoordinate &coordinate);

    // The camera that shows the whole (clamped) region in the viewport, centred on its centre.
    static MapCamera fit(const MapRegion &region, const QSizeF &viewport);

    // The pixel of a world point or coordinate, on the copy of the world nearest the camera.
    static QPointF project(const QPointF &world, const MapCamera &camera, const QSizeF &viewport);
    static QPointF project(const GeoCoordinate &coordinate, const MapCamera &camera, const QSizeF &viewport);

    // The pixels of a line through the points, each leg taken the short way round the globe and
    // the whole line on the copy of the world nearest the camera. Invalid coordinates are left out.
    static QPolygonF projectPath(const QList<GeoCoordinate> &path, const MapCamera &camera, const QSizeF &viewport);

    // The same camera with its centre on the main copy of the world, x in [0, 1).
    static MapCamera normalized(const MapCamera &camera);

    // Whether two cameras show the same view, on any copy of the world, up to rounding.
    static bool sameView(const MapCamera &a, const MapCamera &b);

    // The longitude plus a multiple of 360 that lies nearest to the reference.
    static double unwrapLongitude(double longitude, double reference);
};

} // namespace tavrino
