// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>
#include <QString>

namespace tavrino {

Q_DECLARE_LOGGING_CATEGORY(lcApp)

// The format of every log line of the process: the application's log subsystem, the component's
// category and the level before the message, so that lines of the app can be told from those of
// other programs and filtered by component. QT_MESSAGE_PATTERN still overrides it.
[[nodiscard]] QString logMessagePattern(const QString &subsystem);
void installLogMessagePattern(const QString &subsystem);

} // namespace tavrino
