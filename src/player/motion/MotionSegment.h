// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>

namespace tavrino {

// One uninterrupted run of a motion: N values move linearly in time from `from` to `to`,
// starting at `startTime` (monotonic seconds) and lasting `duration` seconds. The motion is a
// function of the time, never of a count of ticks, so the timer's ticks and the view's frames
// read the same values whenever they sample.
template <std::size_t N>
struct MotionSegment
{
    using Values = std::array<double, N>;

    Values from{};
    Values to{};
    std::optional<double> startTime;
    double duration = 0.0;

    // How far the segment has come, limited to 0...1; 0 without a start or a positive duration.
    [[nodiscard]] double fraction(double now) const
    {
        if (!startTime || !(duration > 0.0))
            return 0.0;
        const double p = (now - *startTime) / duration;
        if (!(p > 0.0))
            return 0.0;
        return p < 1.0 ? p : 1.0;
    }

    // Exactly `from` at the start and exactly `to` at and after the end.
    [[nodiscard]] Values valueAt(double now) const
    {
        const double p = fraction(now);
        Values values{};
        for (std::size_t i = 0; i < N; ++i)
            values[i] = std::lerp(from[i], to[i], p);
        return values;
    }

    // The time not yet used at `now`: what a pause keeps as the next segment's duration, while
    // the values reached become its start.
    [[nodiscard]] double remainingAt(double now) const { return (1.0 - fraction(now)) * duration; }
};

} // namespace tavrino
