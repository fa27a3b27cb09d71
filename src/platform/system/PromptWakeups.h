// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace tavrino {

// Long enough for a turn of the GUI thread's usual work, far shorter than the turns of threads
// that compute.
inline constexpr std::chrono::microseconds promptWakeupTurn{500};

// A thread that sleeps most of the time and must run as soon as it wakes (the GUI thread, woken
// for its next frame or timer) asks the scheduler for short turns. Linux lets a thread that has
// just been given a core keep it for its turn of a few milliseconds, whatever the priority of a
// thread that wakes meanwhile, and looks again only at its next tick: a GUI thread woken behind
// a decoder or another program's compiler then waits 4 to 8 ms for a core. A thread whose turns
// are shorter than the running one's takes the core as it wakes (kernels from 6.12 on; older
// ones take the request and ignore it). Only the calling thread asks; threads it starts later get
// the usual turns. Lowering others' priority does not do this: a lower priority shrinks their
// share of the processor, not the turn they are in.
void preferPromptWakeups(std::chrono::microseconds turn = promptWakeupTurn);

} // namespace tavrino
