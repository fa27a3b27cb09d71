// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/GeoDistance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrino {

std::optional<double> GeoDistance::kilometres(GeoCoordinate from, GeoCoordinate to)
{
    if (!from.isValid() || !to.isValid())
        return std::nullopt;
    constexpr double radians = std::numbers::pi / 180.0;
    const double lat1 = from.latitude * radians;
    const double lat2 = to.latitude * radians;
    const double sinLat = std::sin((lat2 - lat1) / 2.0);
    const double sinLon = std::sin((to.longitude - from.longitude) * radians / 2.0);
    // Rounding can push the term a hair outside [0, 1] for antipodal points, where sqrt(1 - a)
    // would turn the distance into NaN.
    const double a = std::clamp(sinLat * sinLat + std::cos(lat1) * std::cos(lat2) * sinLon * sinLon, 0.0, 1.0);
    const double c = 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a));
    return earthRadiusKm * c;
}

} // namespace tavrino
