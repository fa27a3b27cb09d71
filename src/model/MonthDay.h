// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHashFunctions>
#include <QString>

namespace tavrino {

// A day of the year, repeated every year. The ranges are not checked: values come from the
// picker's grid, the holiday table or a stored rule, and a day that a year lacks is skipped where
// dates are formed.
struct MonthDay
{
    int month = 1;
    int day = 1;

    // "d. MMM" in German for that day in the leap year 2000 ("29. Feb." exists); "<day>. <month>."
    // when no such date exists.
    QString displayText() const;

    friend bool operator==(const MonthDay &, const MonthDay &) = default;
};

inline size_t qHash(const MonthDay &monthDay, size_t seed = 0) noexcept
{
    return qHashMulti(seed, monthDay.month, monthDay.day);
}

} // namespace tavrino
