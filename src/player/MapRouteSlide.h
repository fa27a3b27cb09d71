// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/geo/GeoCoordinate.h"
#include "platform/maps/MapRegion.h"
#include "platform/system/CancelToken.h"
#include "platform/system/Scheduler.h"
#include "player/MapRouteData.h"
#include "player/motion/MotionTiming.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <qcorotask.h>

#include <optional>

Q_MOC_INCLUDE("platform/maps/MapItem.h")
Q_MOC_INCLUDE("player/SlideServices.h")

namespace tavrino {

class MapItem;
class SlideServices;

// What the map-route slide shows, without its view: the camera framed on the two places, the
// trail, the route line drawn as far as the reveal has come, the destination pin springing up,
// and the card with the destination's place name and the distance.
//
// start() runs the reveal on the services' scheduler (the destination pin first, then the route
// line on an ease-in-out curve; short slides scale both) and asks the place-name service for the
// destination. The moving values are functions of the clock: sample() sets them for now, once
// per displayed frame while `animating`. The camera is set once and never moves.
class MapRouteSlide : public QObject
{
    Q_OBJECT
    Q_PROPERTY(tavrino::SlideServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(tavrino::MapRouteData routeData READ routeData WRITE setRouteData NOTIFY routeDataChanged)
    Q_PROPERTY(double slideDuration READ slideDuration WRITE setSlideDuration NOTIFY slideDurationChanged)
    Q_PROPERTY(tavrino::MapItem *map READ map WRITE setMap NOTIFY mapChanged)
    Q_PROPERTY(bool hasTrail READ hasTrail NOTIFY routeDataChanged)
    // Entries {latitude, longitude}, as a MapPolyline takes them.
    Q_PROPERTY(QVariantList trailPath READ trailPath NOTIFY routeDataChanged)
    // Points as (longitude, latitude).
    Q_PROPERTY(QVariantList trailPins READ trailPins NOTIFY routeDataChanged)
    Q_PROPERTY(QVariantList routePath READ routePath NOTIFY routePathChanged)
    Q_PROPERTY(double animationProgress READ animationProgress NOTIFY animationProgressChanged)
    Q_PROPERTY(double destinationPinScale READ destinationPinScale NOTIFY destinationPinScaleChanged)
    Q_PROPERTY(
        double destinationPinDisplayScale READ destinationPinDisplayScale NOTIFY destinationPinDisplayScaleChanged)
    Q_PROPERTY(bool hasPlaceName READ hasPlaceName NOTIFY placeNameChanged)
    Q_PROPERTY(QString placeName READ placeNameText NOTIFY placeNameChanged)
    Q_PROPERTY(QString distanceText READ distanceText NOTIFY routeDataChanged)
    Q_PROPERTY(bool animating READ isAnimating NOTIFY animatingChanged)

public:
    // The route line is made of this many steps from the origin to the destination.
    static constexpr int routeSteps = 50;

    explicit MapRouteSlide(QObject *parent = nullptr);
    ~MapRouteSlide() override;

    SlideServices *services() const { return m_services; }
    void setServices(SlideServices *services);
    MapRouteData routeData() const { return m_routeData; }
    void setRouteData(const MapRouteData &routeData);
    double slideDuration() const { return m_slideDuration; }
    void setSlideDuration(double seconds);
    MapItem *map() const { return m_map; }
    void setMap(MapItem *map);

    [[nodiscard]] bool hasTrail() const { return !m_routeData.allPreviousPoints.isEmpty(); }
    [[nodiscard]] QVariantList trailPath() const;
    [[nodiscard]] QVariantList trailPins() const { return m_routeData.previousPoints(); }
    [[nodiscard]] QVariantList routePath() const;
    double animationProgress() const { return m_animationProgress; }
    double destinationPinScale() const { return m_destinationPinScale; }
    double destinationPinDisplayScale() const { return m_destinationPinDisplayScale; }
    bool hasPlaceName() const { return m_placeName.has_value(); }
    const std::optional<QString> &placeName() const { return m_placeName; }
    QString placeNameText() const { return m_placeName.value_or(QString()); }
    [[nodiscard]] QString distanceText() const { return formatDistance(m_routeData.distanceKm); }
    bool isAnimating() const { return m_animating; }
    [[nodiscard]] RouteRevealTiming timing() const { return routeRevealTiming(m_slideDuration); }
    [[nodiscard]] MapRegion region() const { return initialRegion(m_routeData.from, m_routeData.to); }

    // "%.1f km" from 1 km on, else "%.0f m", with a full stop whatever the locale.
    [[nodiscard]] static QString formatDistance(double distanceKm);
    // The route line at `progress` (0...1): `from` alone below one step, else the first
    // trunc(progress × 50) + 1 of the 51 evenly spaced points, ending exactly on `to` at 1. The
    // line takes the short way across the 180th meridian.
    [[nodiscard]] static QList<GeoCoordinate> interpolatedRoutePoints(GeoCoordinate from, GeoCoordinate to,
                                                                      double progress);
    // A square region around the midpoint, 1.5 times the larger distance of the two places in
    // degrees plus 0.01, unwrapped across the 180th meridian and kept within what a map can show.
    [[nodiscard]] static MapRegion initialRegion(GeoCoordinate from, GeoCoordinate to);

    // Starts the reveal and the place-name lookup; a second call does nothing.
    Q_INVOKABLE void start();
    // Sets the moving values for the clock's time now.
    Q_INVOKABLE void sample();

signals:
    void servicesChanged();
    void routeDataChanged();
    void slideDurationChanged();
    void mapChanged();
    void animationProgressChanged();
    void routePathChanged();
    void destinationPinScaleChanged();
    void destinationPinDisplayScaleChanged();
    void placeNameChanged();
    void animatingChanged();

private:
    static QCoro::Task<> loadPlaceName(QPointer<MapRouteSlide> self, SlideServices *services, GeoCoordinate place,
                                       CancelToken cancel);
    double elapsed() const;
    void applyCamera();
    void finishReveal();
    void setAnimationProgress(double progress);
    void setDestinationPinScale(double scale);
    void setDestinationPinDisplayScale(double scale);
    void setPlaceName(std::optional<QString> name);
    void setAnimating(bool animating);

    QPointer<SlideServices> m_services;
    MapRouteData m_routeData;
    double m_slideDuration = 0.0;
    QPointer<MapItem> m_map;
    double m_animationProgress = 0.0;
    double m_destinationPinScale = 0.0;
    double m_destinationPinDisplayScale = 0.0;
    std::optional<QString> m_placeName;
    bool m_animating = false;
    std::optional<double> m_startTime;
    QList<ScheduledTimer> m_timers;
    CancelSource m_lookupCancel;
};

} // namespace tavrino
