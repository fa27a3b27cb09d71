// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/RepeatMode.h"

namespace tavrino {

// Converts repeat modes to and from stored text, with off spelled "none". Matching is exact, so
// "All" gives no mode. A new mode has to be added to all three functions.
QString toRawValue(RepeatMode value)
{
    switch (value) {
    case RepeatMode::off:
        return QStringLiteral("none");
    case RepeatMode::all:
        return QStringLiteral("all");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<RepeatMode> repeatModeFromRawValue(QStringView raw)
{
    if (raw == u"none")
        return RepeatMode::off;
    if (raw == u"all")
        return RepeatMode::all;
    return std::nullopt;
}

QList<RepeatMode> allRepeatModes()
{
    return {RepeatMode::off, RepeatMode::all};
}

} // namespace tavrino
