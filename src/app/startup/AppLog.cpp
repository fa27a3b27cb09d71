// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/AppLog.h"

using namespace Qt::StringLiterals;

namespace tavrino {

// Defines the application's logging category and prefixes Qt log messages with a subsystem name.
Q_LOGGING_CATEGORY(lcApp, "App")

QString logMessagePattern(const QString &subsystem)
{
    // For subsystem "X" a warning in category App reads "X [App] warning: text"; the default
    // category leaves out the brackets.
    return subsystem + u" %{if-category}[%{category}] %{endif}%{type}: %{message}"_s;
}

void installLogMessagePattern(const QString &subsystem)
{
    qSetMessagePattern(logMessagePattern(subsystem));
}

} // namespace tavrino
