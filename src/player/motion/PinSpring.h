// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavrino {

// The scale of a map pin springing up from nothing: an underdamped spring (response 0.5 s,
// damping fraction 0.4) that overshoots full size and settles on it, as a pure function of the
// time since the pin was asked to show, so that a view can sample it once per frame.
[[nodiscard]] double pinSpringScale(double secondsSinceShown);

// After this long the spring is within a thousandth of full size and can be taken as settled.
inline constexpr double pinSpringSettleSeconds = 1.5;

} // namespace tavrino
