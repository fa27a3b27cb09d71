// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/Scheduler.h"

#include <QtGlobal>

#include <functional>
#include <optional>
#include <utility>

class QObject;

namespace tavrino {

class Playlist;

// A motion writes its display values at this interval while it runs.
inline constexpr double motionFrameInterval = 1.0 / 60.0;

// Arms the timers of one motion. disarm() makes every action armed before it do nothing, so a
// tick or delay already queued when the motion stops cannot act after the stop.
class MotionTimers
{
public:
    MotionTimers(Scheduler &scheduler, QObject *context) : m_scheduler(scheduler), m_context(context) {}

    // Runs `tick` once a frame.
    [[nodiscard]] ScheduledTimer everyFrame(std::function<void()> tick);
    // Runs `action` once the change to the item just shown has animated in, by the playlist's
    // transition.
    [[nodiscard]] ScheduledTimer afterTransition(Playlist *playlist, std::function<void()> action);
    [[nodiscard]] ScheduledTimer after(Duration delay, std::function<void()> action);
    void disarm() { ++m_generation; }

private:
    [[nodiscard]] std::function<void()> guarded(std::function<void()> action) const;

    Scheduler &m_scheduler;
    QObject *m_context;
    // Bumped by disarm(); an action armed under an older value does nothing.
    quint64 m_generation = 0;
};

// Puts `timer` (or nothing) into a timer field, stopping the timer held before, and emits
// `changed` on `object` when the field goes from set to unset or the other way.
template <class Object, class Signal>
void replaceTimer(Object *object, std::optional<ScheduledTimer> &field, std::optional<ScheduledTimer> timer,
                  Signal changed)
{
    if (field)
        field->cancel();
    const bool wasSet = field.has_value();
    field = std::move(timer);
    if (wasSet != field.has_value())
        std::invoke(changed, object);
}

} // namespace tavrino
