// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/MapCameraAnimation.h"

#include "platform/system/EaseInOut.h"

#include <algorithm>
#include <cmath>

namespace tavrino {

// Eases between two cameras fixed at construction, working from time alone, so samples may be
// taken in any order.
MapCameraAnimation::MapCameraAnimation(const MapCamera &from, const MapCamera &to, double durationSeconds)
    : m_from(from), m_to(to), m_duration(std::isfinite(durationSeconds) ? std::max(durationSeconds, 0.0) : 0.0)
{
    // Removes whole turns: from 0.9 to 0.1 the difference -0.8 rounds to -1, so the target becomes
    // 1.1.
    m_to.centerX = to.centerX - std::round(to.centerX - from.centerX);
}

MapCamera MapCameraAnimation::sample(double elapsedSeconds) const
{
    if (m_duration <= 0.0)
        return m_to;
    return sampleAt(elapsedSeconds / m_duration);
}

MapCamera MapCameraAnimation::sampleAt(double fraction) const
{
    // Written as a negation so that NaN also yields the end camera.
    if (!(fraction < 1.0))
        return m_to;
    const double t = easeInOutCurve().valueForProgress(std::max(fraction, 0.0));
    MapCamera camera;
    camera.centerX = m_from.centerX + (m_to.centerX - m_from.centerX) * t;
    camera.centerY = m_from.centerY + (m_to.centerY - m_from.centerY) * t;
    // Halfway from 256 to 1024 gives 256 * 4^0.5 = 512.
    camera.scale = m_from.scale * std::pow(m_to.scale / m_from.scale, t);
    return camera;
}

} // namespace tavrino
