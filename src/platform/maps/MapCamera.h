// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavrino {

// A region resolved for one viewport: the world point at the viewport's centre and the zoom.
// World units are Web Mercator scaled to the unit square (x east from the 180th meridian, y south
// from 85.05 degrees north); centerX may lie outside [0, 1) when the view is unwrapped across the
// 180th meridian. scale is the width of the whole world in logical pixels.
struct MapCamera
{
    double centerX = 0.5;
    double centerY = 0.5;
    double scale = 256.0;

    friend bool operator==(const MapCamera &, const MapCamera &) = default;
};

} // namespace tavrino
