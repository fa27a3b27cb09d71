// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace tavrino {

enum class SeasonalRuleType { fixedDays, holiday };

// Stored raw texts are the case names; reading is case-sensitive and any other text is no type.
QString toRawValue(SeasonalRuleType type);
[[nodiscard]] std::optional<SeasonalRuleType> seasonalRuleTypeFromRawValue(QStringView raw);

} // namespace tavrino
