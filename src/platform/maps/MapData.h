// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/maps/MapGeometry.h"
#include "platform/maps/MapPlaces.h"

#include <memory>

namespace tavrino {

// The three Natural Earth scales, coarsest first.
enum class MapDetail { Coarse, Medium, Fine };

// The map data compiled into the program, decoded once on first use from any thread and shared
// by every renderer. Decoding the finest scale takes tens of milliseconds, so call these from a
// worker. A broken resource logs its error and yields empty data: the map then shows sea only.
class MapData
{
public:
    static std::shared_ptr<const MapGeometry> geometry(MapDetail detail);
    static std::shared_ptr<const MapPlaces> places();
};

} // namespace tavrino
