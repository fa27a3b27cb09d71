// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavrino {

// Prepares on pool threads, while the program starts, what the process's first main window would
// otherwise set up as it is made, each once per process: the Qt Quick modules its views import
// (loaded and registered while the window waits), the faces of the library screens' fonts, and
// the image-format plugins its icons are read with. Later windows find all of it ready. The font
// database itself and the session bus, which every window needs, are warmed by main for all.
class MainWindowWarmUp
{
public:
    // Call once, after the QGuiApplication exists and the Qt Quick Controls style is chosen (the
    // style is fixed when its module loads), before any window.
    static void start();
};

} // namespace tavrino
