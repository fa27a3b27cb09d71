// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/DisplayAbsence.h"

using namespace Qt::StringLiterals;

namespace tavrino {

bool DisplayAbsence::noneNamed(const QStringList &arguments, const QProcessEnvironment &environment)
{
    for (const QString &variable : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s}) {
        if (!environment.value(variable).isEmpty())
            return false;
    }
    // Qt takes its own options with one dash or two, each followed by its value.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        QStringView option = arguments.at(i);
        if (option.startsWith(u"--"))
            option = option.mid(1);
        if (option == u"-platform" || option == u"-display")
            return false;
    }
    return true;
}

void DisplayAbsence::standInOffscreen()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace tavrino
