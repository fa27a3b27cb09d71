// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace tavrino {

// The kernel's struct sched_attr for sched_getattr and sched_setattr, which the C library of
// this platform does not declare.
struct SchedulingAttributes
{
    std::uint32_t size = sizeof(SchedulingAttributes);
    std::uint32_t policy = 0;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    // For the fair policies, the length of the thread's turn (kernels from 6.12 on).
    std::uint64_t runtimeNanoseconds = 0;
    std::uint64_t deadlineNanoseconds = 0;
    std::uint64_t periodNanoseconds = 0;
    std::uint32_t utilizationMinimum = 0;
    std::uint32_t utilizationMaximum = 0;
};

// Threads the thread starts get the usual scheduling, not what it asked for itself.
inline constexpr std::uint64_t schedulingResetOnFork = 0x01;

} // namespace tavrino
