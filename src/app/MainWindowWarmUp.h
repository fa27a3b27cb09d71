// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavrino {

// Prepares on pool threads, while the program starts, what the process's first main window would
// otherwise set up as it is made, each once per process: the Qt Quick modules its views import
// (loaded and registered while the window waits), fontconfig and the font database with the fonts
// of the library screens, the image-format plugins its icons are read with, and the session bus
// that the accessibility bridge asks for as the window shows (a bus that must first be launched,
// as under a bare X server, takes tens of milliseconds). Later windows find all of it ready.
class MainWindowWarmUp
{
public:
    // Call once, after the QGuiApplication exists and the Qt Quick Controls style is chosen (the
    // style is fixed when its module loads), before any window.
    static void start();
};

} // namespace tavrino
