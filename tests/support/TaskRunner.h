// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/AwaitedAnswers.h"
#include "support/FakeScheduler.h"

#include <QCoreApplication>

#include <qcorotask.h>

#include <optional>
#include <utility>

namespace tavrino::test {

namespace detail {

template <class T>
QCoro::Task<> storeResult(QCoro::Task<T> task, std::optional<T> &result)
{
    result = co_await std::move(task);
}

inline QCoro::Task<> markDone(QCoro::Task<> task, bool &done)
{
    co_await std::move(task);
    done = true;
}

// Counts the events the application delivers, to tell whether a round delivered any posted event.
class DeliveredEvents : public QObject
{
public:
    DeliveredEvents() { QCoreApplication::instance()->installEventFilter(this); }
    [[nodiscard]] int take() { return std::exchange(m_count, 0); }

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

} // namespace detail

// Runs the scheduler until nothing is due, no coroutine waits for a library worker's answer and no
// posted event is left. A worker's answer that is ready before its coroutine waits resumes it at
// once, inside the scheduler's run; what that coroutine wakes through queued signals is then only
// posted, so posted events are delivered until a round delivers none.
inline void runUntilSettled(FakeScheduler &scheduler)
{
    detail::DeliveredEvents delivered;
    for (;;) {
        scheduler.runUntilIdle();
        if (AwaitedAnswers::count() > 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            continue;
        }
        (void)delivered.take();
        QCoreApplication::sendPostedEvents();
        if (delivered.take() == 0)
            return;
    }
}

// Runs a coroutine to its end on the fake scheduler (and the library workers) and returns its
// result; none when it is still waiting once nothing more is due.
template <class T>
std::optional<T> runTask(QCoro::Task<T> task, FakeScheduler &scheduler)
{
    std::optional<T> result;
    QCoro::Task<> running = detail::storeResult(std::move(task), result);
    runUntilSettled(scheduler);
    return result;
}

// Runs a coroutine without result to its end; false when it is still waiting.
inline bool runTask(QCoro::Task<> task, FakeScheduler &scheduler)
{
    bool done = false;
    QCoro::Task<> running = detail::markDone(std::move(task), done);
    runUntilSettled(scheduler);
    return done;
}

} // namespace tavrino::test
