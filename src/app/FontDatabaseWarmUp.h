// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavrino {

// Reads the system's fonts on a pool thread while the program starts. The first text a window
// lays out otherwise makes Qt's font database ask fontconfig for every installed font on the GUI
// thread, and fontconfig first parses its configuration; done early elsewhere, the window finds
// the database filled. Qt's font database is safe to use from any thread.
class FontDatabaseWarmUp
{
public:
    // Call once, after the QGuiApplication exists.
    static void start();
};

} // namespace tavrino
