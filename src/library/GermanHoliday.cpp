// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/GermanHoliday.h"

#include "platform/system/CalendarDay.h"

#include <QDate>

namespace tavrino {

namespace {

// Holds the table of German holidays and works out on which days a holiday falls in a given year.
// Rows with fixed days are read straight from the table; variable ones are found by key, either as
// a distance from Easter Sunday or by the weekday rule for repentanceDay. The results are day
// starts in the caller's zone, and days that do not exist there are dropped.
GermanHoliday fixedHoliday(const char *key, const char *name, bool isNationwide, QList<MonthDay> days)
{
    return {QString::fromUtf8(key), QString::fromUtf8(name), isNationwide, false, std::move(days)};
}

GermanHoliday variableHoliday(const char *key, const char *name, bool isNationwide)
{
    return {QString::fromUtf8(key), QString::fromUtf8(name), isNationwide, true, {}};
}

std::optional<QDateTime> startOfDay(const QDate &date, const QTimeZone &zone)
{
    // Invalid when the zone skips the whole day, as around a date-line move.
    QDateTime start = CalendarDay::start(date, zone);
    if (!start.isValid())
        return std::nullopt;
    return start;
}

std::optional<int> daysFromEaster(QStringView key)
{
    // The keys must match those of the variable rows in all(). Days count from Easter Sunday: with
    // Easter on 31 March 2024, corpusChristi at +60 falls on 30 May.
    static constexpr struct
    {
        const char16_t *key;
        int days;
    } offsets[] = {
        {u"maundyThursday", -3}, {u"goodFriday", -2}, {u"easterSunday", 0}, {u"easterMonday", 1},
        {u"ascensionDay", 39},   {u"whitSunday", 49}, {u"whitMonday", 50},  {u"corpusChristi", 60},
    };
    for (const auto &offset : offsets) {
        if (key == QStringView(offset.key))
            return offset.days;
    }
    return std::nullopt;
}

} // namespace

const QList<GermanHoliday> &GermanHoliday::all()
{
    // Built on the first call and constant afterwards, so the pointers that find() hands out stay
    // valid.
    static const QList<GermanHoliday> table{
        fixedHoliday("newYear", "Neujahr", true, {{1, 1}}),
        fixedHoliday("epiphany", "Heilige Drei Könige", false, {{1, 6}}),
        fixedHoliday("internationalWomensDay", "Internationaler Frauentag", false, {{3, 8}}),
        variableHoliday("maundyThursday", "Gründonnerstag", false),
        variableHoliday("goodFriday", "Karfreitag", true),
        variableHoliday("easterSunday", "Ostersonntag", false),
        variableHoliday("easterMonday", "Ostermontag", true),
        fixedHoliday("laborDay", "Tag der Arbeit", true, {{5, 1}}),
        variableHoliday("ascensionDay", "Christi Himmelfahrt", true),
        variableHoliday("whitSunday", "Pfingstsonntag", false),
        variableHoliday("whitMonday", "Pfingstmontag", true),
        variableHoliday("corpusChristi", "Fronleichnam", false),
        fixedHoliday("augsburgerPeaceFestival", "Augsburger Friedensfest", false, {{8, 8}}),
        fixedHoliday("assumptionDay", "Mariä Himmelfahrt", false, {{8, 15}}),
        fixedHoliday("worldChildrensDay", "Weltkindertag", false, {{9, 20}}),
        fixedHoliday("germanUnityDay", "Tag der Deutschen Einheit", true, {{10, 3}}),
        fixedHoliday("reformationDay", "Reformationstag", false, {{10, 31}}),
        fixedHoliday("allSaintsDay", "Allerheiligen", false, {{11, 1}}),
        variableHoliday("repentanceDay", "Buß- und Bettag", false),
        fixedHoliday("christmas", "Weihnachten", true, {{12, 24}, {12, 25}, {12, 26}}),
        fixedHoliday("newYearsEve", "Silvester", false, {{12, 31}}),
    };
    return table;
}

const GermanHoliday *GermanHoliday::find(QStringView key)
{
    for (const GermanHoliday &holiday : all()) {
        if (holiday.key == key)
            return &holiday;
    }
    return nullptr;
}

QList<QDateTime> GermanHoliday::dates(const GermanHoliday &holiday, int year, const QTimeZone &zone)
{
    QList<QDateTime> result;
    if (!holiday.isVariable) {
        // One result per day, so christmas gives three.
        for (const MonthDay &monthDay : holiday.fixedDays) {
            if (std::optional<QDateTime> start = startOfDay(QDate(year, monthDay.month, monthDay.day), zone))
                result.append(*start);
        }
        return result;
    }

    const DateComponents easter = easterSundayComponents(year);
    const QDate easterSunday(easter.year, easter.month, easter.day);
    // QDate has no year 0, for example; such a year gives an empty list.
    if (!easterSunday.isValid())
        return result;

    std::optional<QDateTime> start;
    if (const std::optional<int> offset = daysFromEaster(holiday.key))
        start = startOfDay(easterSunday.addDays(*offset), zone);
    else if (holiday.key == u"repentanceDay")
        start = repentanceDayDate(year, zone);
    if (start)
        result.append(*start);
    return result;
}

GermanHoliday::DateComponents GermanHoliday::easterSundayComponents(int year)
{
    // Integer division and remainders throughout. For 2024: a = 10, b = 20, c = 24, d = 5, e = 0,
    // f = 1, g = 6, h = 4, i = 6, k = 0, l = 5 and m = 0.
    const int a = year % 19;
    const int b = year / 100;
    const int c = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    // Either 0 or 1, as the sum is at most 18 + 319 + 132 = 469. In 1954 it is 456, so m = 1 takes
    // a week off and gives 18 April.
    const int m = (a + 11 * h + 22 * l) / 451;
    const int monthAndDay = h + l - 7 * m + 114;
    // Splits the sum into month and zero-based day: for 2024, 123 / 31 = 3 and 123 % 31 + 1 = 31,
    // which is 31 March.
    return {year, monthAndDay / 31, monthAndDay % 31 + 1};
}

std::optional<QDateTime> GermanHoliday::repentanceDayDate(int year, const QTimeZone &zone)
{
    const QDate twentyThird(year, 11, 23);
    if (!twentyThird.isValid())
        return std::nullopt;
    // Seven days in a row hold exactly one Wednesday. Starting at 1 leaves out the 23rd itself: in
    // 2022 that was a Wednesday, and the result is the 16th; in 2023 it was a Thursday, which
    // gives the 22nd.
    for (int n = 1; n <= 7; ++n) {
        const QDate day = twentyThird.addDays(-n);
        if (day.dayOfWeek() == Qt::Wednesday)
            return startOfDay(day, zone);
    }
    return std::nullopt;
}

} // namespace tavrino
