// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/SeasonalRuleType.h"

namespace tavrino {

// Converts the rule type to and from the text it is stored as; both functions must use the same
// spellings, or a written value would not read back as the same case.
QString toRawValue(SeasonalRuleType type)
{
    switch (type) {
    case SeasonalRuleType::fixedDays:
        return QStringLiteral("fixedDays");
    case SeasonalRuleType::holiday:
        return QStringLiteral("holiday");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<SeasonalRuleType> seasonalRuleTypeFromRawValue(QStringView raw)
{
    if (raw == u"fixedDays")
        return SeasonalRuleType::fixedDays;
    if (raw == u"holiday")
        return SeasonalRuleType::holiday;
    return std::nullopt;
}

} // namespace tavrino
