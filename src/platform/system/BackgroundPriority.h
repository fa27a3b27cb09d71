// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavrino {

// Decoding the photos ahead of a show, and spreading one decode over every free core, keeps all
// cores busy for hundreds of milliseconds at a time. At the GUI thread's own priority such a
// burst makes the GUI thread, woken for its next frame or timer, wait in a run queue behind it,
// often longer than a frame. A thread that only does such work calls this before it starts: it
// runs below the GUI thread and the video pipelines from then on, so they get a core as soon as
// they wake, while the decodes still use every core nobody else wants. Threads it creates later
// (a decoder's own helpers) inherit that. Linux lets a thread lower its priority but not raise
// it again, so this is only for threads kept for such work; a second call changes nothing.
void lowerThreadToBackgroundPriority();

// How far below the default priority such a thread runs, in nice steps.
inline constexpr int backgroundNiceValue = 10;

} // namespace tavrino
