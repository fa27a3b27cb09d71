// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/AssetLoaderLog.h"

namespace tavrino {

// Defines the loading log category, silent below info level by default, and its rounded seconds:
// 9.96 becomes "10.0".
Q_LOGGING_CATEGORY(lcAssetLoader, "AssetLoader", QtInfoMsg)

QString formatSeconds(double seconds)
{
    return QString::asprintf("%.1f", seconds);
}

QString formatDuration(double seconds)
{
    return formatSeconds(seconds) + QStringLiteral(" seconds");
}

} // namespace tavrino
