// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/maps/MapCamera.h"

namespace tavrino {

// A camera move as a pure function of elapsed time: the centre glides the short way round the
// globe, the zoom changes at an even rate on a logarithmic scale (so zooming out by four takes as
// long as zooming in by four), both on an ease-in-out curve.
class MapCameraAnimation
{
public:
    MapCameraAnimation() = default;
    MapCameraAnimation(const MapCamera &from, const MapCamera &to, double durationSeconds);

    MapCamera sample(double elapsedSeconds) const;
    // The camera at a fraction of the duration (0 start, 1 end).
    MapCamera sampleAt(double fraction) const;
    bool isFinished(double elapsedSeconds) const { return elapsedSeconds >= m_duration; }

    const MapCamera &to() const { return m_to; }
    double duration() const { return m_duration; }

private:
    MapCamera m_from;
    MapCamera m_to;
    double m_duration = 0.0;
};

} // namespace tavrino
