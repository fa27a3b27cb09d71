// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>

#include <chrono>

namespace tavrino {

// Every time reading goes through a Clock so that tests can move time by hand. Durations use the
// monotonic reading; the wall clock is only for dates that are stored or shown.
class Clock
{
public:
    virtual ~Clock() = default;

    virtual std::chrono::nanoseconds monotonicNow() const = 0;
    virtual QDateTime now() const = 0;

    double monotonicSeconds() const { return std::chrono::duration<double>(monotonicNow()).count(); }

    // The process-wide real clock.
    static Clock &system();
};

} // namespace tavrino
