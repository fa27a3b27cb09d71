// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/Scheduler.h"
#include "support/FakeClock.h"

#include <QPointer>

#include <map>

namespace tavrino::test {

// A scheduler driven by hand: advance() moves the clock and runs every action that falls due, in
// order of due time (ties in the order they were scheduled), so a whole chain of timeouts and
// retries runs in microseconds.
class FakeScheduler final : public Scheduler
{
public:
    explicit FakeScheduler(FakeClock &clock) : m_clock(clock) {}

    ScheduledTimer singleShot(Duration delay, QObject *context, std::function<void()> action) override;
    ScheduledTimer repeating(Duration interval, QObject *context, std::function<void()> action) override;

    // Runs everything due within `step`, including actions scheduled while advancing.
    void advance(Duration step);
    // Runs what is due now (zero delays), letting coroutines resumed by it settle.
    void runDue() { advance(Duration::zero()); }
    // Advances in small steps until nothing is pending or `limit` has passed.
    void runUntilIdle(Duration limit = std::chrono::minutes(10));

    int pendingCount() const;
    FakeClock &clock() { return m_clock; }

private:
    struct Entry
    {
        std::shared_ptr<ScheduledTimer::State> state;
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void()> action;
        Duration interval{};
        bool repeating = false;
    };

    ScheduledTimer add(Duration delay, QObject *context, std::function<void()> action, bool repeating);

    FakeClock &m_clock;
    std::multimap<std::pair<Duration, quint64>, Entry> m_entries;
    quint64 m_sequence = 0;
};

} // namespace tavrino::test
