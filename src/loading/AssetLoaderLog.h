// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>
#include <QString>

namespace tavrino {

Q_DECLARE_LOGGING_CATEGORY(lcAssetLoader)

// Seconds as every loading log line writes them: one decimal, C locale ("10.0").
QString formatSeconds(double seconds);
// A duration as text for log lines: "5.0 seconds".
QString formatDuration(double seconds);

} // namespace tavrino
