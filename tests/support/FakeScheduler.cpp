// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeScheduler.h"

#include <QCoreApplication>

namespace tavrino::test {

// Keeps timers in a map sorted by due time and then sequence number, and fires them as the test
// moves the fake clock. Both kinds of timer go through add(), which stores an entry and returns a
// handle sharing its state. advance() takes out the earliest live entry, sets the clock to its due
// time and runs it, until none is due within the step.
ScheduledTimer FakeScheduler::singleShot(Duration delay, QObject *context, std::function<void()> action)
{
    return add(delay, context, std::move(action), false);
}

ScheduledTimer FakeScheduler::repeating(Duration interval, QObject *context, std::function<void()> action)
{
    return add(interval, context, std::move(action), true);
}

ScheduledTimer FakeScheduler::add(Duration delay, QObject *context, std::function<void()> action, bool repeating)
{
    auto state = std::make_shared<ScheduledTimer::State>();
    // Having had a context is stored apart, because the QPointer goes null when the object dies
    // and would then look like none was given.
    Entry entry{state, context, context != nullptr, std::move(action), delay, repeating};
    m_entries.emplace(std::pair{m_clock.monotonicNow() + std::max(delay, Duration::zero()), m_sequence++},
                      std::move(entry));
    return ScheduledTimer(state);
}

void FakeScheduler::advance(Duration step)
{
    const Duration target = m_clock.monotonicNow() + step;
    for (;;) {
        QCoreApplication::sendPostedEvents();
        auto it = m_entries.begin();
        while (it != m_entries.end() && (!it->second.state->active || (it->second.hasContext && !it->second.context)))
            it = m_entries.erase(it);
        if (it == m_entries.end() || it->first.first > target)
            break;
        const Duration due = it->first.first;
        Entry entry = std::move(it->second);
        // The entry leaves the map before its action runs, since the action may itself add timers.
        m_entries.erase(it);
        if (due > m_clock.monotonicNow())
            m_clock.advance(due - m_clock.monotonicNow());
        // A repeat counts from its due time: an interval of 10 advanced by 35 runs at 10, 20 and
        // 30. The least step of one tick keeps an interval of zero from looping forever.
        if (entry.repeating)
            m_entries.emplace(std::pair{due + std::max(entry.interval, Duration(1)), m_sequence++}, entry);
        else
            entry.state->active = false;
        entry.action();
    }
    if (target > m_clock.monotonicNow())
        m_clock.advance(target - m_clock.monotonicNow());
    QCoreApplication::sendPostedEvents();
}

void FakeScheduler::runUntilIdle(Duration limit)
{
    const Duration end = m_clock.monotonicNow() + limit;
    while (pendingCount() > 0 && m_clock.monotonicNow() < end) {
        const Duration next = m_entries.begin()->first.first;
        advance(std::max(Duration::zero(), std::min(next, end) - m_clock.monotonicNow()));
    }
}

int FakeScheduler::pendingCount() const
{
    int count = 0;
    for (const auto &[key, entry] : m_entries)
        count += entry.state->active && (!entry.hasContext || entry.context) ? 1 : 0;
    return count;
}

} // namespace tavrino::test
