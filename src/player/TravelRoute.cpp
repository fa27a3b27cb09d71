// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/TravelRoute.h"

#include "platform/system/Observable.h"
#include "player/GeoDistanceService.h"

namespace tavrino {

// The item is held through a QPointer, so it turns null without this signal when the item is
// destroyed.
void TravelRoute::setPendingBackwardMapSourceItem(MediaItem *item)
{
    if (m_pendingBackwardMapSourceItem == item)
        return;
    m_pendingBackwardMapSourceItem = item;
    emit pendingBackwardMapSourceItemChanged();
}

// Leaves the backward source alone, because it belongs to the next step rather than to the slide.
// Afterwards holdsItemChanges() is false.
void TravelRoute::clearRoute()
{
    setPendingMapDestinationItem(nullptr);
    setPendingMapAutoDismissItem(nullptr);
    setMapRouteData(std::nullopt);
    m_beforeBackwardStep.reset();
}

// The route data stays, so holdsItemChanges() remains true while a slide is set.
void TravelRoute::clearPendingItems()
{
    setPendingMapDestinationItem(nullptr);
    setPendingMapAutoDismissItem(nullptr);
    setPendingBackwardMapSourceItem(nullptr);
}

bool TravelRoute::check(MediaItem &item, bool travelInfoEnabled, const std::optional<GeoCoordinate> &location,
                        bool forward, double thresholdKm)
{
    // Comes before the travel setting, so a skip is used up even with travel info off. The trail
    // needs no update here: whoever set the skip has already moved it.
    if (m_skipMapRouteChecksRemaining > 0) {
        setSkip(m_skipMapRouteChecksRemaining - 1);
        return false;
    }
    if (!travelInfoEnabled)
        return false;

    // Stays empty unless both ends are known, so a due route guarantees that both optionals can be
    // dereferenced below.
    std::optional<double> distance;
    if (m_lastKnownCoordinate && location) {
        distance = GeoDistanceService::distanceKm(m_lastKnownCoordinate->latitude, m_lastKnownCoordinate->longitude,
                                                  location->latitude, location->longitude);
    }
    const bool due = distance && *distance >= thresholdKm;

    if (forward) {
        // An item without a location keeps the last one, so the next located item is measured
        // across the gap.
        if (!location)
            return false;
        if (due) {
            showRoute(item, *m_lastKnownCoordinate, *location, *distance, true);
            return true;
        }
        appendToTrail(*location);
        setLastKnownCoordinate(location);
        return false;
    }

    // Going back, the last location is forgotten instead, so the next located item cannot bring up
    // a slide.
    if (!location) {
        setLastKnownCoordinate(std::nullopt);
        setPendingBackwardMapSourceItem(nullptr);
        return false;
    }
    if (due) {
        showRoute(item, *m_lastKnownCoordinate, *location, *distance, false);
        return true;
    }
    // Drops the location of the item being left; the one being entered is already in the trail
    // from the way forward.
    if (!m_allTravelCoordinates.isEmpty())
        removeLastFromTrail();
    setLastKnownCoordinate(location);
    setPendingBackwardMapSourceItem(nullptr);
    return false;
}

// Moves the trail to the destination at once, before that item loads. Forward from B to C with
// trail [A, B], the slide gets [A] as previous points and the trail becomes [A, B, C]. Back from C
// to B, it gets [A, B] and the trail shrinks to [A, B].
void TravelRoute::showRoute(MediaItem &item, GeoCoordinate from, GeoCoordinate to, double distanceKm, bool forward)
{
    // Copied before the changes below, so that leave() can undo a backward step.
    const Trail before{m_allTravelCoordinates, m_lastKnownCoordinate};
    MapRouteData route;
    route.from = from;
    route.to = to;
    route.distanceKm = distanceKm;
    if (m_allTravelCoordinates.size() > 1)
        route.allPreviousPoints = m_allTravelCoordinates.first(m_allTravelCoordinates.size() - 1);
    route.isBackwardNavigation = !forward;
    setMapRouteData(route);

    if (forward)
        appendToTrail(to);
    else if (!m_allTravelCoordinates.isEmpty())
        removeLastFromTrail();
    setLastKnownCoordinate(to);
    setPendingMapDestinationItem(&item);
    MediaItem *source = m_pendingBackwardMapSourceItem;
    // A backward slide with a known source dismisses to that source, not to the item it leads to.
    setPendingMapAutoDismissItem(!forward && source ? source : &item);
    if (!forward && source)
        m_beforeBackwardStep = before;
    setPendingBackwardMapSourceItem(nullptr);
}

void TravelRoute::dropForwardRoute()
{
    clearRoute();
    if (!m_allTravelCoordinates.isEmpty())
        removeLastFromTrail();
    // With trail [A, B, C] and a slide from B to C, C is gone by now and B is the last location
    // again.
    setLastKnownCoordinate(m_allTravelCoordinates.isEmpty() ? std::nullopt
                                                            : std::optional(m_allTravelCoordinates.last()));
    setSkip(1);
}

MediaItem *TravelRoute::leave(MediaItem *target)
{
    // Read before clearRoute(), which empties it.
    MediaItem *destination = m_pendingMapDestinationItem;
    MediaItem *goal = target ? target : destination;
    if (!goal)
        return nullptr;
    // Taken out first, since clearRoute() would discard it.
    const std::optional<Trail> before = std::exchange(m_beforeBackwardStep, std::nullopt);
    clearRoute();
    // With no destination pending, any target counts as the destination.
    const bool toDestination = !destination || goal == destination;
    if (!toDestination && before) {
        setTrail(before->coordinates);
        setLastKnownCoordinate(before->last);
        setSkip(1);
    } else {
        // The trail already ends at the destination, so loading it needs one skip; another target
        // without a saved trail gets two.
        setSkip(toDestination ? 1 : 2);
    }
    return goal;
}

void TravelRoute::setMapRouteData(std::optional<MapRouteData> route)
{
    // Equal endpoints are the same slide: the new value is kept without telling anyone.
    const bool same = m_mapRouteData == route;
    m_mapRouteData = std::move(route);
    if (!same)
        emit mapRouteDataChanged();
}

void TravelRoute::setSkip(int count)
{
    setIfChanged(this, m_skipMapRouteChecksRemaining, count, &TravelRoute::skipMapRouteChecksRemainingChanged);
}

void TravelRoute::setTrail(QList<GeoCoordinate> coordinates)
{
    m_allTravelCoordinates = std::move(coordinates);
    emit allTravelCoordinatesChanged();
}

void TravelRoute::appendToTrail(GeoCoordinate coordinate)
{
    m_allTravelCoordinates.append(coordinate);
    emit allTravelCoordinatesChanged();
}

// The trail must not be empty; callers check first.
void TravelRoute::removeLastFromTrail()
{
    m_allTravelCoordinates.removeLast();
    emit allTravelCoordinatesChanged();
}

void TravelRoute::setLastKnownCoordinate(std::optional<GeoCoordinate> coordinate)
{
    m_lastKnownCoordinate = coordinate;
    emit lastKnownCoordinateChanged();
}

void TravelRoute::setPendingMapDestinationItem(MediaItem *item)
{
    if (m_pendingMapDestinationItem == item)
        return;
    m_pendingMapDestinationItem = item;
    emit pendingMapDestinationItemChanged();
}

void TravelRoute::setPendingMapAutoDismissItem(MediaItem *item)
{
    if (m_pendingMapAutoDismissItem == item)
        return;
    m_pendingMapAutoDismissItem = item;
    emit pendingMapAutoDismissItemChanged();
}

} // namespace tavrino
