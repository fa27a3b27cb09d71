// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/motion/MotionTimers.h"

#include "player/motion/MotionTiming.h"

namespace tavrino {

// Arms frame ticks and one-shot delays on the scheduler, each wrapped by guarded() so that it acts
// only while its generation is current.
ScheduledTimer MotionTimers::everyFrame(std::function<void()> tick)
{
    return m_scheduler.repeating(seconds(motionFrameInterval), m_context, guarded(std::move(tick)));
}

ScheduledTimer MotionTimers::afterTransition(Playlist *playlist, std::function<void()> action)
{
    return after(transitionDelay(playlistTransition(playlist)), std::move(action));
}

ScheduledTimer MotionTimers::after(Duration delay, std::function<void()> action)
{
    return m_scheduler.singleShot(delay, m_context, guarded(std::move(action)));
}

std::function<void()> MotionTimers::guarded(std::function<void()> action) const
{
    return [this, generation = m_generation, action = std::move(action)] {
        // An action armed at generation 3 is skipped once disarm() has made it 4, while one armed
        // afterwards captures 4 and runs.
        if (generation == m_generation)
            action();
    };
}

} // namespace tavrino
