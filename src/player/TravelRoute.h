// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/MediaItem.h"
#include "platform/geo/GeoCoordinate.h"
#include "player/MapRouteData.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

namespace tavrino {

// The travel bookkeeping of one player window: the locations of the located items passed so far
// (the trail), the last of them, and the map-route slide that stands in for an item taken far
// from there. The player asks it about every item it loads; it decides whether a route slide
// comes first and keeps the items the slide leads to. Timers and loading stay with the player.
//
// The trail, the last location and the travel coordinates cannot be compared cheaply and are
// announced on every assignment; a removal in place is announced too.
class TravelRoute : public QObject
{
    Q_OBJECT
    Q_PROPERTY(tavrino::MapRouteData mapRouteData READ mapRouteData NOTIFY mapRouteDataChanged)
    Q_PROPERTY(bool hasMapRoute READ hasMapRoute NOTIFY mapRouteDataChanged)
    Q_PROPERTY(
        int skipMapRouteChecksRemaining READ skipMapRouteChecksRemaining NOTIFY skipMapRouteChecksRemainingChanged)

public:
    using QObject::QObject;

    const std::optional<MapRouteData> &mapRoute() const { return m_mapRouteData; }
    MapRouteData mapRouteData() const { return m_mapRouteData.value_or(MapRouteData()); }
    bool hasMapRoute() const { return m_mapRouteData.has_value(); }
    int skipMapRouteChecksRemaining() const { return m_skipMapRouteChecksRemaining; }
    const QList<GeoCoordinate> &allTravelCoordinates() const { return m_allTravelCoordinates; }
    const std::optional<GeoCoordinate> &lastKnownCoordinate() const { return m_lastKnownCoordinate; }
    MediaItem *pendingMapDestinationItem() const { return m_pendingMapDestinationItem; }
    MediaItem *pendingMapAutoDismissItem() const { return m_pendingMapAutoDismissItem; }
    MediaItem *pendingBackwardMapSourceItem() const { return m_pendingBackwardMapSourceItem; }

    // While a route slide is on screen or its destination is pending, item changes of the engine
    // are not the player's business.
    [[nodiscard]] bool holdsItemChanges() const { return m_mapRouteData || m_pendingMapDestinationItem; }

    void setPendingBackwardMapSourceItem(MediaItem *item);
    // The slide and the items it leads to go; the trail stays.
    void clearRoute();
    // What a clean-up releases: the items, not the slide on screen.
    void clearPendingItems();

    // One load's route check. A pending skip is used up first: that load gets no check at all.
    // Otherwise the trail follows the item's location `location` in the direction of travel, and
    // when it lies `thresholdKm` or more from the last location a route slide is made instead.
    // Returns whether one was.
    [[nodiscard]] bool check(MediaItem &item, bool travelInfoEnabled, const std::optional<GeoCoordinate> &location,
                             bool forward, double thresholdKm);

    // Going back from a forward route slide: the slide goes without its destination, the trail
    // loses the destination's location, and the item before is loaded without a check.
    void dropForwardRoute();

    // Leaves the slide for `target`, or for its destination without one; returns where to go
    // (none without either). Going back to the item the user left from a backward slide restores
    // the trail as it was before that step and spares only that item's check.
    [[nodiscard]] MediaItem *leave(MediaItem *target);

signals:
    void mapRouteDataChanged();
    void skipMapRouteChecksRemainingChanged();
    void allTravelCoordinatesChanged();
    void lastKnownCoordinateChanged();
    void pendingMapDestinationItemChanged();
    void pendingMapAutoDismissItemChanged();
    void pendingBackwardMapSourceItemChanged();

private:
    struct Trail
    {
        QList<GeoCoordinate> coordinates;
        std::optional<GeoCoordinate> last;
    };

    void setMapRouteData(std::optional<MapRouteData> route);
    void setSkip(int count);
    void setTrail(QList<GeoCoordinate> coordinates);
    void appendToTrail(GeoCoordinate coordinate);
    void removeLastFromTrail();
    void setLastKnownCoordinate(std::optional<GeoCoordinate> coordinate);
    void setPendingMapDestinationItem(MediaItem *item);
    void setPendingMapAutoDismissItem(MediaItem *item);
    void showRoute(MediaItem &item, GeoCoordinate from, GeoCoordinate to, double distanceKm, bool forward);

    std::optional<MapRouteData> m_mapRouteData;
    int m_skipMapRouteChecksRemaining = 0;
    QList<GeoCoordinate> m_allTravelCoordinates;
    std::optional<GeoCoordinate> m_lastKnownCoordinate;
    QPointer<MediaItem> m_pendingMapDestinationItem;
    QPointer<MediaItem> m_pendingMapAutoDismissItem;
    QPointer<MediaItem> m_pendingBackwardMapSourceItem;
    // The trail before the backward step that made the slide on screen.
    std::optional<Trail> m_beforeBackwardStep;
};

} // namespace tavrino
