// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/MapRouteSlide.h"

#include "platform/maps/MapItem.h"
#include "platform/maps/MapProjection.h"
#include "platform/system/Clock.h"
#include "platform/system/Observable.h"
#include "player/GeoDistanceService.h"
#include "player/LocationNameService.h"
#include "player/SlideServices.h"
#include "player/motion/PinSpring.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace tavrino {

namespace {

// A longitude on the main copy of the world, [-180, 180).
double wrapped(double longitude)
{
    const double result = MapProjection::unwrapLongitude(longitude, 0.0);
    // An unwrapped longitude of exactly 180 becomes -180, which keeps the range half-open.
    return result >= 180.0 ? result - 360.0 : result;
}

double mapLatitude(double latitude)
{
    // Only the camera region uses clamped latitudes; the points of the route line keep theirs as
    // given.
    return std::clamp(latitude, -GeoDistanceService::maximumLatitude, GeoDistanceService::maximumLatitude);
}

QVariantMap pathEntry(const GeoCoordinate &point)
{
    return {{QStringLiteral("latitude"), point.latitude}, {QStringLiteral("longitude"), point.longitude}};
}

QVariantList pathEntries(const QList<GeoCoordinate> &points)
{
    QVariantList entries;
    entries.reserve(points.size());
    for (const GeoCoordinate &point : points)
        entries << pathEntry(point);
    return entries;
}

} // namespace

MapRouteSlide::MapRouteSlide(QObject *parent) : QObject(parent) {}

MapRouteSlide::~MapRouteSlide()
{
    // Cancelled before the lookup is withdrawn below: withdrawing answers the waiting coroutine at
    // once, and its pointer to this slide may still be set during destruction. The cancelled token
    // keeps it from calling setPlaceName() then.
    m_lookupCancel.cancel();
    for (ScheduledTimer &timer : m_timers)
        timer.cancel();
    // The services may have gone first, which leaves the pointer null. Only questions asked with
    // this slide as owner are withdrawn.
    if (m_services)
        m_services->placeNames().cancel(this);
}

void MapRouteSlide::setServices(SlideServices *services)
{
    // Services, route and map may be set in any order: each setter applies the camera again, and
    // nothing happens until there is a map.
    if (setIfChanged(this, m_services, services, &MapRouteSlide::servicesChanged))
        applyCamera();
}

void MapRouteSlide::setRouteData(const MapRouteData &routeData)
{
    // Equal routes may still differ in their trail and distance, so every assignment counts.
    m_routeData = routeData;
    emit routeDataChanged();
    // The route path has its own signal because it also changes with the progress. The place name
    // is asked for in start() with the destination of that moment, so the route has to be set
    // before.
    emit routePathChanged();
    applyCamera();
}

void MapRouteSlide::setSlideDuration(double seconds)
{
    // Has to be set before start(), which fixes the timers from it, while sample() works out the
    // timing afresh on each call.
    setIfChanged(this, m_slideDuration, seconds, &MapRouteSlide::slideDurationChanged);
}

void MapRouteSlide::setMap(MapItem *map)
{
    if (setIfChanged(this, m_map, map, &MapRouteSlide::mapChanged))
        applyCamera();
}

QVariantList MapRouteSlide::trailPath() const
{
    if (!hasTrail())
        return {};
    // The origin closes the trail, so that the trail ends where the route line begins; a single
    // earlier point already gives a line of two points. The list is copied, leaving the route data
    // as it is.
    return pathEntries(QList<GeoCoordinate>(m_routeData.allPreviousPoints) << m_routeData.from);
}

QVariantList MapRouteSlide::routePath() const
{
    return pathEntries(interpolatedRoutePoints(m_routeData.from, m_routeData.to, m_animationProgress));
}

QString MapRouteSlide::formatDistance(double distanceKm)
{
    // The unit is chosen before rounding: 0.85 gives "850 m", 1.0 gives "1.0 km", and 0.9996 still
    // gives "1000 m".
    if (distanceKm >= 1.0)
        return QString::asprintf("%.1f km", distanceKm);
    return QString::asprintf("%.0f m", distanceKm * 1000.0);
}

QList<GeoCoordinate> MapRouteSlide::interpolatedRoutePoints(GeoCoordinate from, GeoCoordinate to, double progress)
{
    // Truncated to whole steps: 0.5 gives 25 steps and so 26 points, 0.019 gives none. The finite
    // check comes first because a NaN passes through the clamp and has no defined conversion to
    // int.
    const int steps = std::isfinite(progress) ? int(std::clamp(progress, 0.0, 1.0) * routeSteps) : 0;
    if (steps < 1)
        return {from};
    // From 170 to -170 the target becomes 190, so the line runs 20 degrees east instead of 340
    // degrees west.
    const double toLongitude = MapProjection::unwrapLongitude(to.longitude, from.longitude);
    QList<GeoCoordinate> points;
    points.reserve(steps + 1);
    for (int i = 0; i <= steps; ++i) {
        // Reached only at full progress. The destination is added as given, so that neither
        // rounding nor wrapping can move the end of the line off the pin.
        if (i == routeSteps) {
            points << to;
            break;
        }
        // Divided by the full number of steps, not by those drawn so far, so points already on the
        // line stay put while it grows.
        const double fraction = double(i) / routeSteps;
        // Wrapped only after interpolating: halfway from 170 to 190 is 180, which is stored as
        // -180.
        points << GeoCoordinate{from.latitude + fraction * (to.latitude - from.latitude),
                                wrapped(from.longitude + fraction * (toLongitude - from.longitude))};
    }
    return points;
}

MapRegion MapRouteSlide::initialRegion(GeoCoordinate from, GeoCoordinate to)
{
    const double fromLatitude = mapLatitude(from.latitude);
    const double toLatitude = mapLatitude(to.latitude);
    const double toLongitude = MapProjection::unwrapLongitude(to.longitude, from.longitude);
    // The larger of the two distances sets both sides. Places 2 degrees apart in latitude and 6 in
    // longitude give 6 × 1.5 + 0.01 = 9.01. The added 0.01 keeps the region from being empty when
    // both places are the same.
    const double span = std::max(std::abs(fromLatitude - toLatitude) * 1.5 + 0.01,
                                 std::abs(from.longitude - toLongitude) * 1.5 + 0.01);
    MapRegion region;
    // The midpoint is taken between unwrapped longitudes: for 170 and -170 it is (170 + 190) / 2 =
    // 180, wrapped to -180, and not 0 on the far side of the world.
    region.center = {(fromLatitude + toLatitude) / 2.0, wrapped((from.longitude + toLongitude) / 2.0)};
    // Each side has its own limit, so a very wide region is no longer square in degrees.
    region.latitudeDelta = std::min(span, 2.0 * GeoDistanceService::maximumLatitude);
    region.longitudeDelta = std::min(span, MapProjection::kMaxLongitudeSpan);
    return region;
}

void MapRouteSlide::start()
{
    // The start time doubles as the mark that the reveal has begun. Without services it stays
    // unset, so a later call can still start.
    if (m_startTime || !m_services)
        return;
    Scheduler &scheduler = m_services->scheduler();
    m_startTime = m_services->clock().monotonicSeconds();
    const RouteRevealTiming reveal = timing();
    // The reveal lasts until both the line is complete and the pin has settled, whichever comes
    // later.
    const double end = std::max(reveal.lineStartSeconds + reveal.lineSeconds,
                                reveal.pinSeconds + pinSpringSettleSeconds);
    // Has to be on before a timer fires, since sample() does nothing while it is off.
    setAnimating(true);
    // The scale set here is the target; sample() derives the displayed scale from it and shows 0
    // as long as the target is 0, hence the order.
    m_timers << scheduler.singleShot(seconds(reveal.pinSeconds), this, [this] {
        setDestinationPinScale(1.0);
        sample();
    });
    m_timers << scheduler.singleShot(seconds(reveal.lineStartSeconds), this, [this] { sample(); });
    m_timers << scheduler.singleShot(seconds(end), this, [this] { finishReveal(); });
    loadPlaceName(QPointer(this), m_services, m_routeData.to, m_lookupCancel.token());
}

void MapRouteSlide::sample()
{
    // Once the reveal has finished, a late frame must not overwrite the final values.
    if (!m_startTime || !m_animating)
        return;
    const RouteRevealTiming reveal = timing();
    // Read once, so that the line and the pin show the same moment.
    const double now = elapsed();
    setAnimationProgress(reveal.lineProgressAt(now));
    // The spring counts from the pin's own start, not from that of the reveal.
    setDestinationPinDisplayScale(m_destinationPinScale > 0.0 ? pinSpringScale(now - reveal.pinSeconds) : 0.0);
}

QCoro::Task<> MapRouteSlide::loadPlaceName(QPointer<MapRouteSlide> self, SlideServices *services, GeoCoordinate place,
                                           CancelToken cancel)
{
    // A static function holding a guarded pointer, because the slide may be destroyed during the
    // wait. The slide's address serves as the owner, which is what the destructor withdraws by.
    const std::optional<QString> name = co_await services->placeNames().placeName(place.latitude, place.longitude,
                                                                                  self.data());
    if (self && !cancel.isCancelled())
        self->setPlaceName(name);
}

double MapRouteSlide::elapsed() const
{
    // Zero before the start and once the services are gone.
    return m_services && m_startTime ? m_services->clock().monotonicSeconds() - *m_startTime : 0.0;
}

void MapRouteSlide::applyCamera()
{
    if (!m_map)
        return;
    // Without services the region is set all the same; the timing follows when setServices() comes
    // back here.
    if (m_services)
        m_map->setTiming(m_services->scheduler(), m_services->clock());
    m_map->setRegion(region());
}

void MapRouteSlide::finishReveal()
{
    // The last sampled frame usually falls short of the end, so the exact final values are set
    // here. Animating goes off last, so whoever reacts to it finds them in place.
    setDestinationPinScale(1.0);
    setAnimationProgress(1.0);
    setDestinationPinDisplayScale(1.0);
    setAnimating(false);
}

void MapRouteSlide::setAnimationProgress(double progress)
{
    // The path is computed from the progress on each read, so its readers have to be told as well.
    if (setIfChanged(this, m_animationProgress, progress, &MapRouteSlide::animationProgressChanged))
        emit routePathChanged();
}

void MapRouteSlide::setDestinationPinScale(double scale)
{
    setIfChanged(this, m_destinationPinScale, scale, &MapRouteSlide::destinationPinScaleChanged);
}

void MapRouteSlide::setDestinationPinDisplayScale(double scale)
{
    setIfChanged(this, m_destinationPinDisplayScale, scale, &MapRouteSlide::destinationPinDisplayScaleChanged);
}

void MapRouteSlide::setPlaceName(std::optional<QString> name)
{
    setIfChanged(this, m_placeName, name, &MapRouteSlide::placeNameChanged);
}

void MapRouteSlide::setAnimating(bool animating)
{
    setIfChanged(this, m_animating, animating, &MapRouteSlide::animatingChanged);
}

} // namespace tavrino
