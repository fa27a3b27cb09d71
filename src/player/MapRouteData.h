// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/geo/GeoCoordinate.h"

#include <QList>
#include <QPointF>
#include <QVariantList>

namespace tavrino {

// The map-route slide on screen: from the last located item to the item it leads to, with the
// trail of locations passed before. Two routes are the same slide when their endpoints are equal;
// the distance, trail and direction do not count.
struct MapRouteData
{
    Q_GADGET
    // Points as (longitude, latitude), the map's x and y.
    Q_PROPERTY(QPointF from READ fromPoint CONSTANT)
    Q_PROPERTY(QPointF to READ toPoint CONSTANT)
    Q_PROPERTY(double distanceKm MEMBER distanceKm CONSTANT)
    Q_PROPERTY(QVariantList allPreviousPoints READ previousPoints CONSTANT)
    Q_PROPERTY(bool isBackwardNavigation MEMBER isBackwardNavigation CONSTANT)

public:
    GeoCoordinate from;
    GeoCoordinate to;
    double distanceKm = 0.0;
    QList<GeoCoordinate> allPreviousPoints;
    bool isBackwardNavigation = false;

    [[nodiscard]] QPointF fromPoint() const { return {from.longitude, from.latitude}; }
    [[nodiscard]] QPointF toPoint() const { return {to.longitude, to.latitude}; }
    [[nodiscard]] QVariantList previousPoints() const
    {
        QVariantList points;
        for (const GeoCoordinate &point : allPreviousPoints)
            points << QPointF(point.longitude, point.latitude);
        return points;
    }

    friend bool operator==(const MapRouteData &a, const MapRouteData &b) { return a.from == b.from && a.to == b.to; }
};

} // namespace tavrino
