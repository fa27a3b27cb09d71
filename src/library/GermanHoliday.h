// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/MonthDay.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace tavrino {

// One row of the fixed table of German holidays that seasonal rules refer to by key. Dates are
// Gregorian; a day starts at its first instant in the given zone (not always 00:00 where a
// zone skips midnight).
struct GermanHoliday
{
    QString key;
    QString name;
    bool isNationwide = false;
    // Moves with Easter or depends on the weekday; fixedDays is then empty.
    bool isVariable = false;
    QList<MonthDay> fixedDays;

    struct DateComponents
    {
        int year = 0;
        int month = 0;
        int day = 0;
    };

    // The 21 rows in the order shown to the user; built once, never changed.
    static const QList<GermanHoliday> &all();

    // The first row with that key, or none: callers pass over keys that are not in the table.
    static const GermanHoliday *find(QStringView key);

    // The start of every day of the holiday in that year, in the holiday's own order. A day the
    // year or the zone lacks is left out; a variable key without a rule gives nothing.
    static QList<QDateTime> dates(const GermanHoliday &holiday, int year,
                                  const QTimeZone &zone = QTimeZone::systemTimeZone());

    // Anonymous Gregorian computus (Meeus/Jones/Butcher).
    static DateComponents easterSundayComponents(int year);

    // The Wednesday before 23 November (16 to 22 November).
    static std::optional<QDateTime> repentanceDayDate(int year, const QTimeZone &zone);
};

} // namespace tavrino
