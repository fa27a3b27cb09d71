// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/CancelToken.h"

#include <QPointer>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>

class QObject;

namespace tavrino {

using Duration = std::chrono::nanoseconds;

// The longest delay a timer can take (QTimer counts milliseconds in an int).
inline constexpr Duration longestDelay = std::chrono::milliseconds(std::numeric_limits<int>::max());

// Seconds as a delay. Values that are not numbers, negative or too long for a timer are clamped
// into [0, longestDelay] rather than overflowing the conversion.
constexpr Duration seconds(double value)
{
    if (!(value > 0.0))
        return Duration::zero();
    if (value >= std::chrono::duration<double>(longestDelay).count())
        return longestDelay;
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(value));
}

// A handle to one scheduled action. Copies share the timer; cancel() stops it for all of them.
// Dropping the handle does not cancel: the action still dies with its context object.
class ScheduledTimer
{
public:
    struct State
    {
        bool active = true;
        std::function<void()> stop;
    };

    ScheduledTimer() = default;
    explicit ScheduledTimer(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    bool isActive() const { return m_state && m_state->active; }
    void cancel();

private:
    std::shared_ptr<State> m_state;
};

// Every timer, delay and poll goes through a Scheduler so that tests can run whole timeout and
// retry chains in milliseconds. Actions run on the thread of their context object, and never
// after that object is gone. Call it from the thread that owns the context.
class Scheduler
{
public:
    virtual ~Scheduler() = default;

    virtual ScheduledTimer singleShot(Duration delay, QObject *context, std::function<void()> action) = 0;
    virtual ScheduledTimer repeating(Duration interval, QObject *context, std::function<void()> action) = 0;

    // Suspends the calling coroutine for `delay`. Returns true when the whole delay passed and
    // false when the token was cancelled first (it then resumes on the next turn of the loop).
    // Cancel the token on the scheduler's thread.
    QCoro::Task<bool> sleep(Duration delay, CancelToken token = {});

    // The process-wide scheduler over QTimer.
    static Scheduler &system();
};

} // namespace tavrino
