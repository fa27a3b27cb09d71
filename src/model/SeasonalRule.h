// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/MonthDay.h"
#include "model/SeasonalRuleType.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrino {

// Selects the same days in every year: fixed days of the year or holiday keys. Both lists are
// always present; the type says which one counts.
struct SeasonalRule
{
    SeasonalRuleType type = SeasonalRuleType::fixedDays;
    QList<MonthDay> fixedDays;
    QStringList holidayKeys;
    QString displayName;

    // Compact UTF-8 JSON with the keys in the stored order "type", "fixedDays", "holidayKeys",
    // "displayName"; never writes the legacy "holidayKey".
    QByteArray toJson() const;

    // Reads any valid JSON form, with unknown keys ignored. Fails when "type", "fixedDays" or
    // "displayName" is missing or malformed; the holiday keys fall back to the legacy single
    // "holidayKey" and then to none, so they never fail the rule.
    [[nodiscard]] static std::optional<SeasonalRule> fromJson(const QByteArray &utf8);
};

} // namespace tavrino
