// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/GermanHoliday.h"
#include "model/MonthDay.h"
#include "model/SeasonalRule.h"
#include "model/SeasonalRuleType.h"
#include "playlists/menus/SeasonalPickerModels.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrino {

// The choices of one opening of the seasonal picker: fixed days of the year or holidays. Both sets
// survive a switch of the rule type; only the set of the current type counts.
class SeasonalPickerViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(RuleType ruleType READ ruleTypeValue WRITE setRuleTypeValue NOTIFY ruleTypeChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY canConfirmChanged)
    Q_PROPERTY(QStringList germanMonthNames READ germanMonthNames CONSTANT)
    // The chosen days sorted by month and day, one chip each.
    Q_PROPERTY(tavrino::ChosenDaysModel *chosenDays READ chosenDays CONSTANT)
    Q_PROPERTY(tavrino::HolidayChoiceModel *holidayChoices READ holidayChoices CONSTANT)
    Q_PROPERTY(tavrino::MonthDayGridModel *months READ months CONSTANT)

public:
    // The segments of the picker, in their order.
    enum RuleType { FixedDays, Holiday };
    Q_ENUM(RuleType)

    explicit SeasonalPickerViewModel(QObject *parent = nullptr);

    [[nodiscard]] SeasonalRuleType ruleType() const { return m_ruleType; }
    void setRuleType(SeasonalRuleType type);
    [[nodiscard]] const QSet<MonthDay> &selectedDays() const { return m_selectedDays; }
    void setSelectedDays(const QSet<MonthDay> &days);
    [[nodiscard]] const QSet<QString> &selectedHolidayKeys() const { return m_selectedHolidayKeys; }
    void setSelectedHolidayKeys(const QSet<QString> &keys);
    [[nodiscard]] const QList<GermanHoliday> &holidays() const { return GermanHoliday::all(); }

    // The chosen days by month, then day.
    [[nodiscard]] QList<MonthDay> sortedDays() const;
    [[nodiscard]] bool canConfirm() const;
    void toggleDay(const MonthDay &day);
    Q_INVOKABLE void toggleDay(int month, int day) { toggleDay(MonthDay{month, day}); }
    Q_INVOKABLE void toggleHoliday(const QString &key);
    // Holiday keys in table order, fixed days sorted; none while nothing of the type is chosen.
    [[nodiscard]] std::optional<SeasonalRule> buildRule() const;
    // Builds the rule and hands it to ruleSelected; false (and nothing sent) when there is none.
    Q_INVOKABLE bool confirm();

    [[nodiscard]] static QString daysDisplayName(const QList<MonthDay> &days);
    // January first; formatted once per run.
    [[nodiscard]] static const QStringList &germanMonthNames();
    // The days of the month in the leap year 2000, so February has 29; 1 to 31 for no month.
    [[nodiscard]] static QList<int> daysInMonth(int month);

    [[nodiscard]] ChosenDaysModel *chosenDays() { return &m_chosenDays; }
    [[nodiscard]] HolidayChoiceModel *holidayChoices() { return &m_holidayChoices; }
    [[nodiscard]] MonthDayGridModel *months() { return &m_months; }

signals:
    void ruleTypeChanged();
    void selectedDaysChanged();
    void selectedHolidayKeysChanged();
    void canConfirmChanged();
    void ruleSelected(const tavrino::SeasonalRule &rule);

private:
    [[nodiscard]] RuleType ruleTypeValue() const
    {
        return m_ruleType == SeasonalRuleType::holiday ? Holiday : FixedDays;
    }
    void setRuleTypeValue(RuleType type)
    {
        setRuleType(type == Holiday ? SeasonalRuleType::holiday : SeasonalRuleType::fixedDays);
    }
    // Runs a change and reports canConfirm when it flipped.
    template <class Change>
    void changing(Change change);

    SeasonalRuleType m_ruleType = SeasonalRuleType::fixedDays;
    QSet<MonthDay> m_selectedDays;
    QSet<QString> m_selectedHolidayKeys;
    ChosenDaysModel m_chosenDays;
    HolidayChoiceModel m_holidayChoices;
    MonthDayGridModel m_months;
};

} // namespace tavrino
