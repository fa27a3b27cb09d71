// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/geo/GeoCoordinate.h"

namespace tavrino {

// What a map should show: a centre and the extent around it in degrees of latitude and longitude.
// A map fits the whole region into its viewport and shows more along the looser axis.
struct MapRegion
{
    GeoCoordinate center;
    double latitudeDelta = 0.0;
    double longitudeDelta = 0.0;

    friend bool operator==(const MapRegion &, const MapRegion &) = default;
};

} // namespace tavrino
