// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tavrino {

// Whether playback starts over after the last item. Stored as raw text: "none" for off and
// "all"; any other text is no mode.
enum class RepeatMode { off, all };

QString toRawValue(RepeatMode value);
[[nodiscard]] std::optional<RepeatMode> repeatModeFromRawValue(QStringView raw);
// Every case, in declaration order.
QList<RepeatMode> allRepeatModes();

} // namespace tavrino
