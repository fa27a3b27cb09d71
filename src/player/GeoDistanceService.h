// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/geo/GeoCoordinate.h"
#include "platform/maps/MapRegion.h"

#include <QDateTime>
#include <QList>

#include <optional>

namespace tavrino {

class MediaItem;
class PhotoLibrary;

// The player's stateless geographic functions: where and when an item's asset was taken, great
// circle distances, thinning a track to points a minimum distance apart, and the map region that
// shows a set of points. Invalid coordinates (not finite, out of range) measure no distance and
// are left out everywhere.
class GeoDistanceService
{
public:
    GeoDistanceService() = delete;

    static constexpr double singlePointSpan = 0.05;
    static constexpr double minimumSpan = 0.01;
    // Web Mercator cannot show the poles; latitudes beyond this are drawn at it.
    static constexpr double maximumLatitude = 85.05;

    // None when the asset is gone or has no date or location. Each call reads the library once.
    static std::optional<QDateTime> creationDate(const PhotoLibrary &library, const MediaItem &item);
    static std::optional<GeoCoordinate> coordinate(const PhotoLibrary &library, const MediaItem &item);
    // The items' locations in list order (items without asset or location left out), thinned.
    static QList<GeoCoordinate> coordinates(const PhotoLibrary &library, const QList<MediaItem *> &items,
                                            double minimumDistanceKm);

    // Haversine on a sphere of 6371 km.
    static std::optional<double> distanceKm(double latitude1, double longitude1, double latitude2, double longitude2);
    // Keeps the first point and every later one at least the minimum away from the last kept.
    static QList<GeoCoordinate> thinByDistance(const QList<GeoCoordinate> &coordinates, double minimumDistanceKm);
    // The smallest region around the points, its spans scaled by `factor`; it takes the short way
    // round across the 180th meridian. None without valid points.
    static std::optional<MapRegion> region(const QList<GeoCoordinate> &coordinates, double factor);
};

} // namespace tavrino
