// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/motion/PinSpring.h"

#include <cmath>
#include <numbers>

namespace tavrino {

namespace {

constexpr double response = 0.5;
constexpr double dampingFraction = 0.4;

} // namespace

double pinSpringScale(double secondsSinceShown)
{
    if (!(secondsSinceShown > 0.0))
        return 0.0;
    // The decay is about 5.03 per second, so the oscillation has shrunk to roughly 0.0006 by 1.5 s
    // and the jump to 1 is invisible.
    if (secondsSinceShown >= pinSpringSettleSeconds)
        return 1.0;
    const double omega = 2.0 * std::numbers::pi / response;
    const double decay = dampingFraction * omega;
    // Real only for a damping fraction below 1. The scale peaks near 1.25 after about 0.27 s.
    const double dampedOmega = omega * std::sqrt(1.0 - dampingFraction * dampingFraction);
    const double t = secondsSinceShown;
    return 1.0 - std::exp(-decay * t) * (std::cos(dampedOmega * t) + decay / dampedOmega * std::sin(dampedOmega * t));
}

} // namespace tavrino
