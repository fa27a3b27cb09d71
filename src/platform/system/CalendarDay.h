// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

namespace tavrino {

// The instants that bound a calendar day in a time zone. A day does not always begin at a local
// 00:00 that happens once: where clocks jump forward over midnight the day begins at the first
// local time after the gap, and where they go back across midnight the day begins at the first of
// the two midnights. QDate::startOfDay picks the later one; these pick the earliest instant.
class CalendarDay
{
public:
    // The earliest instant whose local date is `date`; invalid when the zone skips that whole day.
    [[nodiscard]] static QDateTime start(QDate date, const QTimeZone &zone);
    // The earliest instant whose local date is after `date`, where a range of whole days ending
    // with `date` stops (excluded). Valid also when the next day is skipped.
    [[nodiscard]] static QDateTime end(QDate date, const QTimeZone &zone);
    // The earliest instant whose local date is `date` or later.
    [[nodiscard]] static QDateTime firstInstantFrom(QDate date, const QTimeZone &zone);
    // Whether `instant` is where its local day begins.
    [[nodiscard]] static bool isStart(const QDateTime &instant, const QTimeZone &zone);
};

} // namespace tavrino
