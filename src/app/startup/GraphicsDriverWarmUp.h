// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavrino {

// Sets the OpenGL driver up on a pool thread while the program starts. On X11 the first Qt Quick
// window asks, as it is made, whether OpenGL may render on a thread of its own, and Qt answers by
// making a throwaway OpenGL context on the GUI thread: the driver is loaded and set up right
// there (Mesa's software renderer brings LLVM along), a tenth of a second before the window can
// be shown. Asked on a pool thread early, the answer is ready by the time the window is made, and
// the window's own render thread finds the driver loaded.
class GraphicsDriverWarmUp
{
public:
    // Begins the warm-up where the windows will render with OpenGL on X11; elsewhere nothing.
    // Call once, after the QGuiApplication exists and before any window.
    static void start();
    // Returns once the warm-up has ended (at once when none runs). The question is not safe to
    // ask from two threads, so every Qt Quick window is made after this.
    static void finish();
};

} // namespace tavrino
