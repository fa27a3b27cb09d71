// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/Scheduler.h"

#include <memory>

namespace tavrino::test {

// Arms every action on another scheduler but hands out handles that stop nothing, as when a
// timeout is already queued by the time its timer is stopped: every action still runs when due.
// Shows that the actions themselves find out that they are stale.
class UncancellableScheduler final : public Scheduler
{
public:
    explicit UncancellableScheduler(Scheduler &inner) : m_inner(inner) {}

    ScheduledTimer singleShot(Duration delay, QObject *context, std::function<void()> action) override
    {
        m_inner.singleShot(delay, context, std::move(action));
        return detached();
    }

    ScheduledTimer repeating(Duration interval, QObject *context, std::function<void()> action) override
    {
        m_inner.repeating(interval, context, std::move(action));
        return detached();
    }

private:
    static ScheduledTimer detached() { return ScheduledTimer(std::make_shared<ScheduledTimer::State>()); }

    Scheduler &m_inner;
};

} // namespace tavrino::test
