// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/TravelTitleFrame.h"

#include "platform/maps/MapItem.h"
#include "platform/system/Clock.h"
#include "platform/system/Observable.h"
#include "player/GeoDistanceService.h"
#include "player/SlideServices.h"
#include "player/motion/MotionTiming.h"
#include "player/motion/PinSpring.h"

#include <QPointF>

#include <algorithm>

namespace tavrino {

// Plays the reveal of a travel title frame's pins and moves the map camera along with it. start()
// sizes the per-pin lists, shows the first pin and arms one timer for each later pin, plus one
// that ends the animation. showPin() stamps the pin's time relative to m_startTime, widens the
// camera and calls sample(), which works out the drawn scales from the clock. Services and
// coordinates must be set before start(), which otherwise returns and leaves the reveal unstarted.
TravelTitleFrame::TravelTitleFrame(QObject *parent) : QObject(parent) {}

TravelTitleFrame::~TravelTitleFrame()
{
    // The callbacks capture `this`, so pins still pending must not fire once the frame is gone.
    for (ScheduledTimer &timer : m_timers)
        timer.cancel();
}

void TravelTitleFrame::setServices(SlideServices *services)
{
    setIfChanged(this, m_services, services, &TravelTitleFrame::servicesChanged);
}

QVariantList TravelTitleFrame::coordinatePoints() const
{
    QVariantList points;
    for (const GeoCoordinate &point : m_coordinates)
        points << QPointF(point.longitude, point.latitude);
    return points;
}

void TravelTitleFrame::setCoordinatePoints(const QVariantList &points)
{
    QList<GeoCoordinate> coordinates;
    coordinates.reserve(points.size());
    for (const QVariant &entry : points) {
        // x is the longitude and y the latitude: (13.4, 52.5) becomes latitude 52.5, longitude
        // 13.4. An entry that does not convert to a point reads as (0, 0).
        const QPointF point = entry.toPointF();
        coordinates << GeoCoordinate{point.y(), point.x()};
    }
    setCoordinates(coordinates);
}

void TravelTitleFrame::setCoordinates(const QList<GeoCoordinate> &coordinates)
{
    // accessibleLabel() includes the number of places, so a new list changes the label too.
    if (setIfChanged(this, m_coordinates, coordinates, &TravelTitleFrame::coordinatesChanged))
        emit labelChanged();
}

void TravelTitleFrame::setSlideDuration(double seconds)
{
    setIfChanged(this, m_slideDuration, seconds, &TravelTitleFrame::slideDurationChanged);
}

void TravelTitleFrame::setTitle(const QString &title)
{
    setIfChanged(this, m_title, title, &TravelTitleFrame::labelChanged);
}

void TravelTitleFrame::setSubtitle(const QString &subtitle)
{
    setIfChanged(this, m_subtitle, subtitle, &TravelTitleFrame::labelChanged);
}

void TravelTitleFrame::setMap(MapItem *map)
{
    setIfChanged(this, m_map, map, &TravelTitleFrame::mapChanged);
}

QString TravelTitleFrame::accessibleLabel() const
{
    QStringList parts{QStringLiteral("Reise-Titelframe"), m_title};
    if (!m_subtitle.isEmpty())
        parts << m_subtitle;
    parts << QString::number(m_coordinates.size()) + QStringLiteral(" Orte auf der Karte");
    return parts.join(QStringLiteral(", "));
}

std::optional<MapRegion> TravelTitleFrame::regionFor(qsizetype count) const
{
    // first() needs a count within the list, hence the clamp: with 3 places, 5 is taken as 3 and
    // -1 as 0.
    return GeoDistanceService::region(m_coordinates.first(std::clamp<qsizetype>(count, 0, m_coordinates.size())),
                                      widening);
}

void TravelTitleFrame::start()
{
    // m_startTime doubles as the "already started" mark. A return for missing services or places
    // leaves it unset, so a later call can still start the reveal.
    if (m_startTime || !m_services || m_coordinates.isEmpty())
        return;
    const qsizetype count = m_coordinates.size();
    m_startTime = m_services->clock().monotonicSeconds();
    m_pinScales = QList<double>(count, 0.0);
    m_pinDisplayScales = QList<double>(count, 0.0);
    m_shownAt = QList<std::optional<double>>(count);
    emit pinScalesChanged();
    emit pinDisplayScalesChanged();
    setAnimating(true);
    // The map needs its timing before showPin(0) asks for the first camera move.
    if (m_map)
        m_map->setTiming(m_services->scheduler(), m_services->clock());
    showPin(0);
    for (qsizetype index = 1; index < count; ++index) {
        // Each delay counts from the start, not from the pin before. With 4 places and a 6 s slide
        // the later pins come at 1.5, 3 and 4.5 s.
        m_timers << m_services->scheduler().singleShot(seconds(titleFramePinSeconds(m_slideDuration, count, index)),
                                                       this, [this, index] { showPin(index); });
    }
    const double end = titleFramePinSeconds(m_slideDuration, count, count - 1) + pinSpringSettleSeconds;
    m_timers << m_services->scheduler().singleShot(seconds(end), this, [this] {
        // A last sample while still animating, so that the drawn scales end on the settled
        // springs.
        sample();
        setAnimating(false);
    });
}

void TravelTitleFrame::sample()
{
    if (!m_startTime || !m_services)
        return;
    const double elapsed = m_services->clock().monotonicSeconds() - *m_startTime;
    QList<double> scales;
    scales.reserve(m_shownAt.size());
    for (const std::optional<double> &shownAt : m_shownAt)
        scales << (shownAt ? pinSpringScale(elapsed - *shownAt) : 0.0);
    setIfChanged(this, m_pinDisplayScales, std::move(scales), &TravelTitleFrame::pinDisplayScalesChanged);
}

void TravelTitleFrame::showPin(qsizetype index)
{
    if (!m_services)
        return;
    // The time the timer really fired, not the planned one, so a late pin still begins its spring
    // at the beginning.
    m_shownAt[index] = m_services->clock().monotonicSeconds() - *m_startTime;
    m_pinScales[index] = 1.0;
    emit pinScalesChanged();
    fitCamera(index + 1);
    sample();
}

void TravelTitleFrame::fitCamera(qsizetype count)
{
    const std::optional<MapRegion> region = regionFor(count);
    if (m_map && region)
        m_map->animateTo(*region, cameraSeconds);
}

void TravelTitleFrame::setAnimating(bool animating)
{
    setIfChanged(this, m_animating, animating, &TravelTitleFrame::animatingChanged);
}

} // namespace tavrino
