// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/geo/GeoCoordinate.h"
#include "platform/maps/MapRegion.h"
#include "platform/system/Scheduler.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <optional>

Q_MOC_INCLUDE("platform/maps/MapItem.h")
Q_MOC_INCLUDE("player/SlideServices.h")

namespace tavrino {

class MapItem;
class SlideServices;

// What the travel title frame shows, without its view: one pin per place, popping in one after
// another (the first at once, then one every max(0.33 s, slide duration / n)), while the camera
// widens over 0.5 s to keep every pin shown so far in view. The pins' springs are functions of
// the clock: sample() sets them for now, once per displayed frame while `animating`.
class TravelTitleFrame : public QObject
{
    Q_OBJECT
    Q_PROPERTY(tavrino::SlideServices *services READ services WRITE setServices NOTIFY servicesChanged)
    // Points as (longitude, latitude), as the player hands them out.
    Q_PROPERTY(QVariantList coordinates READ coordinatePoints WRITE setCoordinatePoints NOTIFY coordinatesChanged)
    Q_PROPERTY(double slideDuration READ slideDuration WRITE setSlideDuration NOTIFY slideDurationChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY labelChanged)
    Q_PROPERTY(QString subtitle READ subtitle WRITE setSubtitle NOTIFY labelChanged)
    Q_PROPERTY(tavrino::MapItem *map READ map WRITE setMap NOTIFY mapChanged)
    // One entry per pin once the reveal has started: 0 hidden, 1 shown (the spring's target).
    Q_PROPERTY(QList<double> pinScales READ pinScales NOTIFY pinScalesChanged)
    // The pins' scales as drawn now.
    Q_PROPERTY(QList<double> pinDisplayScales READ pinDisplayScales NOTIFY pinDisplayScalesChanged)
    Q_PROPERTY(bool animating READ isAnimating NOTIFY animatingChanged)
    Q_PROPERTY(QString accessibleLabel READ accessibleLabel NOTIFY labelChanged)

public:
    // The camera frames the pins this much wider than they lie apart, and moves in this time.
    static constexpr double widening = 1.5;
    static constexpr double cameraSeconds = 0.5;

    explicit TravelTitleFrame(QObject *parent = nullptr);
    ~TravelTitleFrame() override;

    SlideServices *services() const { return m_services; }
    void setServices(SlideServices *services);
    const QList<GeoCoordinate> &coordinates() const { return m_coordinates; }
    QVariantList coordinatePoints() const;
    void setCoordinatePoints(const QVariantList &points);
    void setCoordinates(const QList<GeoCoordinate> &coordinates);
    double slideDuration() const { return m_slideDuration; }
    void setSlideDuration(double seconds);
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString subtitle() const { return m_subtitle; }
    // Empty: no second line.
    void setSubtitle(const QString &subtitle);
    MapItem *map() const { return m_map; }
    void setMap(MapItem *map);

    QList<double> pinScales() const { return m_pinScales; }
    QList<double> pinDisplayScales() const { return m_pinDisplayScales; }
    bool isAnimating() const { return m_animating; }
    // "Reise-Titelframe", the title, the subtitle when there is one and "<n> Orte auf der Karte".
    [[nodiscard]] QString accessibleLabel() const;

    // The region the camera moves to when `count` pins are shown; none without pins.
    [[nodiscard]] std::optional<MapRegion> regionFor(qsizetype count) const;

    // Starts the reveal: the first pin at once, the others on the services' scheduler. A second
    // call does nothing.
    Q_INVOKABLE void start();
    Q_INVOKABLE void sample();

signals:
    void servicesChanged();
    void coordinatesChanged();
    void slideDurationChanged();
    void labelChanged();
    void mapChanged();
    void pinScalesChanged();
    void pinDisplayScalesChanged();
    void animatingChanged();

private:
    void showPin(qsizetype index);
    void fitCamera(qsizetype count);
    void setAnimating(bool animating);

    QPointer<SlideServices> m_services;
    QList<GeoCoordinate> m_coordinates;
    double m_slideDuration = 0.0;
    QString m_title;
    QString m_subtitle;
    QPointer<MapItem> m_map;
    QList<double> m_pinScales;
    QList<double> m_pinDisplayScales;
    // When each pin was shown, in seconds after the start.
    QList<std::optional<double>> m_shownAt;
    bool m_animating = false;
    std::optional<double> m_startTime;
    QList<ScheduledTimer> m_timers;
};

} // namespace tavrino
