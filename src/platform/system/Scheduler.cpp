// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/Scheduler.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <coroutine>

namespace tavrino {

// Runs actions on QTimer and builds coroutine sleep on top of them. A State shared by the handle's
// copies and the timer's connection ties them together: `active` decides whether an action may
// still run, and `stop` reaches the QTimer. A sleep starts a single shot and also registers a
// cancel callback; the first to act resumes the coroutine and records whether the delay completed.
void ScheduledTimer::cancel()
{
    if (!m_state || !m_state->active)
        return;
    m_state->active = false;
    if (m_state->stop)
        m_state->stop();
}

namespace {

class SleepAwaiter
{
public:
    SleepAwaiter(Scheduler &scheduler, Duration delay, CancelToken token)
        : m_scheduler(scheduler), m_delay(delay), m_token(std::move(token))
    {
    }

    // An already cancelled token skips the suspension: no timer starts, and await_resume() returns
    // false.
    bool await_ready() const { return m_token.isCancelled(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        // Whichever comes first, the timer or the cancellation, resumes the coroutine; the other
        // finds `resumed` set and does nothing.
        auto resumed = std::make_shared<bool>(false);
        // The callbacks hold the shared flag, not `this`, because the resumed coroutine may
        // destroy the awaiter.
        auto completed = m_completed;
        auto resume = [handle, resumed, completed](bool finished) {
            if (*resumed)
                return;
            *resumed = true;
            *completed = finished;
            handle.resume();
        };
        m_timer = m_scheduler.singleShot(m_delay, QCoreApplication::instance(), [resume] { resume(true); });
        Scheduler *scheduler = &m_scheduler;
        ScheduledTimer timer = m_timer;
        m_registration = m_token.onCancel([scheduler, timer, resume]() mutable {
            timer.cancel();
            // Goes through a zero-delay timer so that the coroutine does not resume inside the
            // caller's cancel().
            scheduler->singleShot(Duration::zero(), QCoreApplication::instance(), [resume] { resume(false); });
        });
    }

    bool await_resume() const { return !m_token.isCancelled() && *m_completed; }

private:
    Scheduler &m_scheduler;
    Duration m_delay;
    CancelToken m_token;
    ScheduledTimer m_timer;
    CancelToken::Registration m_registration;
    std::shared_ptr<bool> m_completed = std::make_shared<bool>(false);
};

class QtScheduler final : public Scheduler
{
public:
    ScheduledTimer singleShot(Duration delay, QObject *context, std::function<void()> action) override
    {
        return start(delay, context, std::move(action), true);
    }

    ScheduledTimer repeating(Duration interval, QObject *context, std::function<void()> action) override
    {
        return start(interval, context, std::move(action), false);
    }

private:
    static ScheduledTimer start(Duration delay, QObject *context, std::function<void()> action, bool once)
    {
        auto state = std::make_shared<ScheduledTimer::State>();
        // The timer is a child of the context, so it dies with it.
        auto *timer = new QTimer(context);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(once);
        // The cast drops fractions of a millisecond: 1.9 ms becomes 1 ms, and a negative delay
        // becomes 0.
        timer->setInterval(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::clamp(delay, Duration::zero(), longestDelay)));
        QPointer<QTimer> guard(timer);
        // Captures the timer weakly, so cancelling after the context has deleted it does nothing.
        // It holds no State either, which would be a reference cycle.
        state->stop = [guard] {
            if (guard) {
                guard->stop();
                guard->deleteLater();
            }
        };
        // The connection keeps the state alive, so a caller may drop its handle.
        QObject::connect(timer, &QTimer::timeout, context, [state, action = std::move(action), once, guard] {
            if (!state->active)
                return;
            if (once) {
                // Cleared before the action runs, so the action sees its own handle as inactive.
                // The timer is emitting right now, so it is deleted later, not here.
                state->active = false;
                guard->deleteLater();
            }
            action();
        });
        timer->start();
        return ScheduledTimer(state);
    }
};

} // namespace

QCoro::Task<bool> Scheduler::sleep(Duration delay, CancelToken token)
{
    // Kept as two statements: GCC 12 can destroy the awaiter twice in `co_return co_await`.
    const bool finished = co_await SleepAwaiter(*this, delay, std::move(token));
    co_return finished;
}

Scheduler &Scheduler::system()
{
    static QtScheduler scheduler;
    return scheduler;
}

} // namespace tavrino
