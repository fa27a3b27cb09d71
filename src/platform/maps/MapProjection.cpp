// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/MapProjection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrino {

namespace {

// Turns coordinates into points of a Mercator world one unit wide and high, with y growing
// southwards, and those into viewport pixels through a camera that holds a centre in world units
// and a scale in pixels per world. The world repeats at each whole unit of x, so projecting first
// picks the copy nearest the camera.
double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

double mercatorY(double latitude)
{
    // The clamp keeps the result finite at the poles. The equator gives y = 0.5, the northern
    // limit about 0 and the southern one about 1.
    const double phi = std::clamp(latitude, -MapProjection::kMaxLatitude, MapProjection::kMaxLatitude)
        * std::numbers::pi / 180.0;
    return 0.5 - std::log(std::tan(std::numbers::pi / 4.0 + phi / 2.0)) / (2.0 * std::numbers::pi);
}

// The shift by whole worlds that brings x nearest to the reference.
double nearestCopyShift(double x, double reference)
{
    return -std::round(x - reference);
}

} // namespace

MapRegion MapProjection::clamped(const MapRegion &region)
{
    MapRegion result;
    result.center.latitude = std::clamp(finiteOr(region.center.latitude, 0.0), -kMaxLatitude, kMaxLatitude);
    result.center.longitude = unwrapLongitude(finiteOr(region.center.longitude, 0.0), 0.0);
    // Rounding halves away from zero turns -180 into 180, which this folds back to keep the range
    // half open.
    if (result.center.longitude >= 180.0)
        result.center.longitude -= 360.0;
    const auto span = [](double value, double maximum) {
        return std::isfinite(value) ? std::clamp(value, kMinSpan, maximum) : kMinSpan;
    };
    result.latitudeDelta = span(region.latitudeDelta, kMaxLatitudeSpan);
    result.longitudeDelta = span(region.longitudeDelta, kMaxLongitudeSpan);
    return result;
}

QPointF MapProjection::worldPoint(const GeoCoordinate &coordinate)
{
    return {(coordinate.longitude + 180.0) / 360.0, mercatorY(coordinate.latitude)};
}

MapCamera MapProjection::fit(const MapRegion &region, const QSizeF &viewport)
{
    const MapRegion r = clamped(region);
    const QPointF centre = worldPoint(r.center);
    const double top = mercatorY(r.center.latitude + r.latitudeDelta / 2.0);
    const double bottom = mercatorY(r.center.latitude - r.latitudeDelta / 2.0);
    // The centre stays in the middle, so the taller half decides how much height is needed.
    const double height = 2.0 * std::max(centre.y() - top, bottom - centre.y());
    const double width = r.longitudeDelta / 360.0;
    const double w = std::max(viewport.width(), 1.0);
    const double h = std::max(viewport.height(), 1.0);
    // Each axis allows its own scale, and the smaller one shows the whole region. A longitude span
    // of 90 across 400 pixels gives 400 / 0.25 = 1600, a height of 0.25 in 300 pixels gives 1200,
    // so 1200 is used.
    double scale = w / width;
    if (height > 0.0)
        scale = std::min(scale, h / height);
    return {centre.x(), centre.y(), scale};
}

QPointF MapProjection::project(const QPointF &world, const MapCamera &camera, const QSizeF &viewport)
{
    // Seen from a centre at 0.95, a point at 0.02 moves to 1.02, just right of the centre instead
    // of far to the left.
    const double x = world.x() + nearestCopyShift(world.x(), camera.centerX);
    return {(x - camera.centerX) * camera.scale + viewport.width() / 2.0,
            (world.y() - camera.centerY) * camera.scale + viewport.height() / 2.0};
}

QPointF MapProjection::project(const GeoCoordinate &coordinate, const MapCamera &camera, const QSizeF &viewport)
{
    return project(worldPoint(coordinate), camera, viewport);
}

QPolygonF MapProjection::projectPath(const QList<GeoCoordinate> &path, const MapCamera &camera, const QSizeF &viewport)
{
    QPolygonF world;
    world.reserve(path.size());
    double previous = 0.0;
    for (const GeoCoordinate &c : path) {
        if (!c.isValid())
            continue;
        // The reference is the previous longitude after its own unwrapping, so 170 followed by
        // -170 becomes 190, a step of 20 degrees rather than 340 back.
        const double longitude = world.isEmpty() ? c.longitude : unwrapLongitude(c.longitude, previous);
        previous = longitude;
        world << worldPoint({c.latitude, longitude});
    }
    if (world.isEmpty())
        return {};
    const QRectF bounds = world.boundingRect();
    // One shift serves the whole line, since shifting each point by itself could tear it apart
    // between two copies of the world.
    const double shift = nearestCopyShift(bounds.center().x(), camera.centerX);
    QPolygonF pixels;
    pixels.reserve(world.size());
    for (const QPointF &p : std::as_const(world))
        pixels << QPointF((p.x() + shift - camera.centerX) * camera.scale + viewport.width() / 2.0,
                          (p.y() - camera.centerY) * camera.scale + viewport.height() / 2.0);
    return pixels;
}

MapCamera MapProjection::normalized(const MapCamera &camera)
{
    MapCamera result = camera;
    result.centerX -= std::floor(result.centerX);
    return result;
}

bool MapProjection::sameView(const MapCamera &a, const MapCamera &b)
{
    constexpr double kTolerance = 1e-12;
    // Whole worlds drop out of x, so centres at 0.25 and 1.25 match. Scales are compared by their
    // ratio, which makes that tolerance relative.
    const double dx = a.centerX - b.centerX;
    return std::abs(dx - std::round(dx)) < kTolerance && std::abs(a.centerY - b.centerY) < kTolerance
        && std::abs(a.scale / b.scale - 1.0) < kTolerance;
}

double MapProjection::unwrapLongitude(double longitude, double reference)
{
    return longitude - 360.0 * std::round((longitude - reference) / 360.0);
}

} // namespace tavrino
