// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/AwaitedAnswers.h"
#include "support/FakeScheduler.h"

#include <QCoreApplication>

#include <qcorotask.h>

#include <optional>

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

} // namespace detail

// Runs the scheduler until nothing is due and no coroutine waits for a library worker's answer.
inline void runUntilSettled(FakeScheduler &scheduler)
{
    scheduler.runUntilIdle();
    while (AwaitedAnswers::count() > 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // An answer may resume a coroutine that wakes others through queued signals.
        QCoreApplication::sendPostedEvents();
        scheduler.runUntilIdle();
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
