// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/PromptWakeups.h"

#include "platform/system/SchedulingAttributes.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavrino {

void preferPromptWakeups(std::chrono::microseconds turn)
{
    SchedulingAttributes attributes;
    if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0)
        return;
    // Real-time and deadline threads need no such request; an idle one asked for what it is.
    if (attributes.policy != SCHED_OTHER && attributes.policy != SCHED_BATCH)
        return;
    // The priority stays what it is: asking for a higher one would be refused.
    attributes.size = sizeof attributes;
    attributes.runtimeNanoseconds = std::uint64_t(std::chrono::nanoseconds(turn).count());
    // Threads started from here on are not latency-sensitive, and would otherwise inherit it.
    attributes.flags = schedulingResetOnFork;
    syscall(SYS_sched_setattr, 0, &attributes, 0);
}

} // namespace tavrino
