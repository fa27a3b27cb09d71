// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/Clock.h"

namespace tavrino {

namespace {

// The real clock behind Clock::system(), a single instance created on first use: steady_clock
// serves durations, the local wall clock serves dates.
class SystemClock final : public Clock
{
public:
    std::chrono::nanoseconds monotonicNow() const override
    {
        return std::chrono::steady_clock::now().time_since_epoch();
    }

    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace tavrino
