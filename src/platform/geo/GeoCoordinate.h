// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>

namespace tavrino {

// A point on the earth in degrees (WGS 84).
struct GeoCoordinate
{
    double latitude = 0.0;
    double longitude = 0.0;

    bool isValid() const
    {
        return std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90.0
            && std::abs(longitude) <= 180.0;
    }

    friend bool operator==(const GeoCoordinate &, const GeoCoordinate &) = default;
};

} // namespace tavrino
