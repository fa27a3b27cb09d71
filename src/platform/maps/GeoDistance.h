// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/geo/GeoCoordinate.h"

#include <optional>

namespace tavrino {

// Great-circle distances on a sphere of radius 6371 km (haversine), shared by the geocoder and the
// player's distance service so that both measure alike.
class GeoDistance
{
public:
    static constexpr double earthRadiusKm = 6371.0;

    // No distance when either coordinate is invalid (not finite or out of range).
    static std::optional<double> kilometres(GeoCoordinate from, GeoCoordinate to);
};

} // namespace tavrino
