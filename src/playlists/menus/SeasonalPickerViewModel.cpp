// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlists/menus/SeasonalPickerViewModel.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace tavrino {

// Holds what is chosen in the picker and turns it into a seasonal rule. Setters and toggles make
// their change through changing(), which watches whether confirming becomes possible or
// impossible, and then emit their own signal, to which the list models listen. confirm() builds
// the rule from the set of the current type and sends it out. The list models take a reference to
// this object and are declared after the sets, so the sets exist before them and are destroyed
// after them.
SeasonalPickerViewModel::SeasonalPickerViewModel(QObject *parent)
    : QObject(parent), m_chosenDays(*this), m_holidayChoices(*this), m_months(*this)
{
}

template <class Change>
void SeasonalPickerViewModel::changing(Change change)
{
    // Has to be read before the change runs. Adding a second day keeps the answer true and emits
    // nothing; removing the last one flips it to false. Callers emit their own signal afterwards,
    // so canConfirmChanged arrives first.
    const bool could = canConfirm();
    change();
    if (canConfirm() != could)
        emit canConfirmChanged();
}

void SeasonalPickerViewModel::setRuleType(SeasonalRuleType type)
{
    if (type == m_ruleType)
        return;
    // The type alone can flip canConfirm: with one day and no holiday chosen, switching to
    // holidays turns it false.
    changing([&] { m_ruleType = type; });
    emit ruleTypeChanged();
}

void SeasonalPickerViewModel::setSelectedDays(const QSet<MonthDay> &days)
{
    if (days == m_selectedDays)
        return;
    changing([&] { m_selectedDays = days; });
    emit selectedDaysChanged();
}

void SeasonalPickerViewModel::setSelectedHolidayKeys(const QSet<QString> &keys)
{
    if (keys == m_selectedHolidayKeys)
        return;
    changing([&] { m_selectedHolidayKeys = keys; });
    emit selectedHolidayKeysChanged();
}

bool SeasonalPickerViewModel::canConfirm() const
{
    return m_ruleType == SeasonalRuleType::holiday ? !m_selectedHolidayKeys.isEmpty() : !m_selectedDays.isEmpty();
}

void SeasonalPickerViewModel::toggleDay(const MonthDay &day)
{
    changing([&] {
        // remove() reports whether the day was there, so a failed removal means it must be added.
        // Either way the set changes, which is why the signal below needs no condition.
        if (!m_selectedDays.remove(day))
            m_selectedDays.insert(day);
    });
    emit selectedDaysChanged();
}

void SeasonalPickerViewModel::toggleHoliday(const QString &key)
{
    changing([&] {
        if (!m_selectedHolidayKeys.remove(key))
            m_selectedHolidayKeys.insert(key);
    });
    emit selectedHolidayKeysChanged();
}

QList<MonthDay> SeasonalPickerViewModel::sortedDays() const
{
    // A QSet has no dependable order, so the days are copied out and sorted.
    QList<MonthDay> days(m_selectedDays.cbegin(), m_selectedDays.cend());
    std::ranges::sort(days, [](const MonthDay &a, const MonthDay &b) {
        // Pairs compare the month first and the day only on a tie: 29 February (2, 29) comes
        // before 1 March (3, 1).
        return std::pair(a.month, a.day) < std::pair(b.month, b.day);
    });
    return days;
}

std::optional<SeasonalRule> SeasonalPickerViewModel::buildRule() const
{
    if (!canConfirm())
        return std::nullopt;
    if (m_ruleType == SeasonalRuleType::holiday) {
        QStringList keys;
        QStringList names;
        // Walks the table rather than the set to get table order; a chosen key that the table
        // lacks is left out.
        for (const GermanHoliday &holiday : holidays()) {
            if (!m_selectedHolidayKeys.contains(holiday.key))
                continue;
            keys << holiday.key;
            if (const GermanHoliday *entry = GermanHoliday::find(holiday.key))
                names << entry->name;
        }
        return SeasonalRule{SeasonalRuleType::holiday, {}, keys, names.join(u", "_s)};
    }
    const QList<MonthDay> days = sortedDays();
    return SeasonalRule{SeasonalRuleType::fixedDays, days, {}, daysDisplayName(days)};
}

bool SeasonalPickerViewModel::confirm()
{
    const std::optional<SeasonalRule> rule = buildRule();
    if (!rule)
        return false;
    emit ruleSelected(*rule);
    return true;
}

QString SeasonalPickerViewModel::daysDisplayName(const QList<MonthDay> &days)
{
    QStringList texts;
    texts.reserve(days.size());
    for (const MonthDay &day : days)
        texts << day.displayText();
    return texts.join(u", "_s);
}

const QStringList &SeasonalPickerViewModel::germanMonthNames()
{
    // Filled on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList names = [] {
        const QLocale german(QLocale::German, QLocale::Germany);
        QStringList list;
        for (int month = 1; month <= 12; ++month)
            list << german.monthName(month, QLocale::LongFormat);
        return list;
    }();
    return names;
}

QList<int> SeasonalPickerViewModel::daysInMonth(int month)
{
    const QDate first(2000, month, 1);
    // A month such as 0 or 13 makes the date invalid and falls back to 31 days.
    const int count = first.isValid() ? first.daysInMonth() : 31;
    QList<int> days(count);
    std::iota(days.begin(), days.end(), 1);
    return days;
}

} // namespace tavrino
