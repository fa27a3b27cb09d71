// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavrino {

// Starts on pool threads, while the program starts, what any first window of the process would
// otherwise wait for as it is made:
// - the OpenGL driver (GraphicsDriverWarmUp);
// - the system's fonts: the first text a window lays out makes Qt's font database ask fontconfig
//   for every installed font, after fontconfig has parsed its configuration; Qt's font database
//   is safe to use from any thread, so the window finds it filled;
// - the session bus: a player window asks it to keep the display awake, and the accessibility
//   bridge asks for it as any window shows; where no address is announced it must first be
//   launched, which takes tens of milliseconds.
class ProcessWarmUp
{
public:
    // Call once, right after the QGuiApplication exists and before any window.
    static void start();
};

} // namespace tavrino
