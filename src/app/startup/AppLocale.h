// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>

namespace tavrino {

// The one locale every date and number on screen is written in. The application speaks German, so
// a system in another language would put "Jul 14, 2022" beside German text: then German as written
// in Germany stands in. A German system keeps its own forms ("Jänner" in Austria, "1’234" in
// Switzerland).
class AppLocale
{
public:
    [[nodiscard]] static QLocale choose(const QLocale &system);
    // Makes the choice for the system's locale the default of C++ QLocale() and QML's Qt.locale().
    static void install();
};

} // namespace tavrino
