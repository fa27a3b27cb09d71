// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcessEnvironment>
#include <QStringList>

namespace tavrino {

// A launch with no display to show windows on, as from a text console or a service.
//
// Qt's window-system plugins end such a process with abort() while the application object is made,
// before its options are read, so that even --help dumped core. A launch without a display makes
// its application object on the off-screen platform instead: help, the version and a mistake in
// the options are answered as with a display, and a start itself ends with one line.
class DisplayAbsence
{
public:
    // True when nothing names a display or a window system: no DISPLAY, WAYLAND_DISPLAY or
    // QT_QPA_PLATFORM in the environment, and no -platform or -display argument for Qt.
    [[nodiscard]] static bool noneNamed(
        const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    // Makes the application object that is made next use the off-screen platform.
    static void standInOffscreen();
};

} // namespace tavrino
