// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/GeoDistanceService.h"

#include "model/MediaItem.h"
#include "platform/maps/GeoDistance.h"
#include "platform/photos/PhotoLibrary.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace tavrino {

namespace {

constexpr double maximumLatitudeSpan = 2.0 * GeoDistanceService::maximumLatitude;
constexpr double maximumLongitudeSpan = 360.0;

// Both ends of the shortest longitude interval that covers every value; the end may exceed 180
// when the interval crosses the 180th meridian.
std::pair<double, double> longitudeInterval(QList<double> longitudes)
{
    std::sort(longitudes.begin(), longitudes.end());
    // The interval leaves out the widest gap between neighbours on the circle. Without a crossing,
    // that gap is the one from the last value round to the first; it wins ties so that sets which
    // do not need to cross keep their plain bounds.
    qsizetype gapAfter = longitudes.size() - 1;
    double widestGap = longitudes.first() + 360.0 - longitudes.last();
    for (qsizetype i = 0; i + 1 < longitudes.size(); ++i) {
        const double gap = longitudes[i + 1] - longitudes[i];
        if (gap > widestGap) {
            widestGap = gap;
            gapAfter = i;
        }
    }
    if (gapAfter == longitudes.size() - 1)
        return {longitudes.first(), longitudes.last()};
    return {longitudes[gapAfter + 1], longitudes[gapAfter] + 360.0};
}

double normalizedLongitude(double longitude)
{
    const double wrapped = std::fmod(longitude + 180.0, 360.0);
    return (wrapped < 0.0 ? wrapped + 360.0 : wrapped) - 180.0;
}

std::optional<PhotoAsset> assetOf(const PhotoLibrary &library, const MediaItem &item)
{
    return library.fetchAsset(item.localIdentifier());
}

} // namespace

std::optional<QDateTime> GeoDistanceService::creationDate(const PhotoLibrary &library, const MediaItem &item)
{
    const std::optional<PhotoAsset> asset = assetOf(library, item);
    return asset ? asset->creationDate : std::nullopt;
}

std::optional<GeoCoordinate> GeoDistanceService::coordinate(const PhotoLibrary &library, const MediaItem &item)
{
    const std::optional<PhotoAsset> asset = assetOf(library, item);
    if (!asset || !asset->location || !asset->location->isValid())
        return std::nullopt;
    return asset->location;
}

QList<GeoCoordinate> GeoDistanceService::coordinates(const PhotoLibrary &library, const QList<MediaItem *> &items,
                                                     double minimumDistanceKm)
{
    // One query for the whole playlist rather than one per item.
    QStringList identifiers;
    for (const MediaItem *item : items) {
        if (item)
            identifiers << item->localIdentifier();
    }
    QHash<QString, GeoCoordinate> locations;
    for (const PhotoAsset &asset : library.fetchAssets(identifiers)) {
        if (asset.location && asset.location->isValid())
            locations.insert(asset.localIdentifier, *asset.location);
    }
    QList<GeoCoordinate> track;
    for (const MediaItem *item : items) {
        if (!item)
            continue;
        const auto found = locations.constFind(item->localIdentifier());
        if (found != locations.constEnd())
            track << *found;
    }
    return thinByDistance(track, minimumDistanceKm);
}

std::optional<double> GeoDistanceService::distanceKm(double latitude1, double longitude1, double latitude2,
                                                     double longitude2)
{
    return GeoDistance::kilometres({latitude1, longitude1}, {latitude2, longitude2});
}

QList<GeoCoordinate> GeoDistanceService::thinByDistance(const QList<GeoCoordinate> &coordinates,
                                                        double minimumDistanceKm)
{
    QList<GeoCoordinate> kept;
    for (const GeoCoordinate &point : coordinates) {
        if (!point.isValid())
            continue;
        if (kept.isEmpty()) {
            kept << point;
            continue;
        }
        const std::optional<double> distance = GeoDistance::kilometres(kept.last(), point);
        if (distance && *distance >= minimumDistanceKm)
            kept << point;
    }
    return kept;
}

std::optional<MapRegion> GeoDistanceService::region(const QList<GeoCoordinate> &coordinates, double factor)
{
    QList<double> latitudes;
    QList<double> longitudes;
    for (const GeoCoordinate &point : coordinates) {
        if (!point.isValid())
            continue;
        latitudes << std::clamp(point.latitude, -maximumLatitude, maximumLatitude);
        // -180 and 180 are one meridian.
        longitudes << normalizedLongitude(point.longitude);
    }
    if (latitudes.isEmpty())
        return std::nullopt;
    if (latitudes.size() == 1)
        return MapRegion{{latitudes.first(), longitudes.first()}, singlePointSpan, singlePointSpan};

    const auto [south, north] = std::minmax_element(latitudes.cbegin(), latitudes.cend());
    const auto [west, east] = longitudeInterval(longitudes);
    // std::max with the minimum first also turns a NaN product into the minimum.
    const auto span = [factor](double extent, double largest) {
        return std::min(std::max(minimumSpan, factor * extent), largest);
    };
    MapRegion result;
    result.center = {(*south + *north) / 2.0, normalizedLongitude((west + east) / 2.0)};
    result.latitudeDelta = span(*north - *south, maximumLatitudeSpan);
    result.longitudeDelta = span(east - west, maximumLongitudeSpan);
    return result;
}

} // namespace tavrino
