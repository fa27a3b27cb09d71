// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tavrino {

// The change between two items. Stored as its raw text, the case name; reading is
// case-sensitive and any other text is no transition (settings then read crossfade).
enum class SlideTransition { none, crossfade, slideLeft, slideRight };

QString toRawValue(SlideTransition value);
[[nodiscard]] std::optional<SlideTransition> slideTransitionFromRawValue(QStringView raw);
// Every case, in declaration order.
QList<SlideTransition> allSlideTransitions();

} // namespace tavrino
