// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/CalendarDay.h"

#include <QList>

#include <algorithm>
#include <optional>
#include <utility>

namespace tavrino {

namespace {

// Wider than any zone's offset from UTC plus its largest jump (a whole day at a date-line move).
constexpr qint64 searchWindowMs = 2 * 24 * 3600 * qint64(1000);

QDate localDate(qint64 msecs, const QTimeZone &zone)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, zone).date();
}

} // namespace

QDateTime CalendarDay::firstInstantFrom(QDate date, const QTimeZone &zone)
{
    if (!date.isValid() || !zone.isValid())
        return {};
    // The local date first reaches `date` either where the clock reads exactly 00:00 on it, under
    // one of the offsets the zone uses nearby, or at a transition that jumps over midnight.
    const qint64 utcMidnight = QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(utcMidnight - searchWindowMs, Qt::UTC);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(utcMidnight + searchWindowMs, Qt::UTC);
    QList<qint64> candidates;
    QList<int> offsets{zone.offsetFromUtc(from)};
    for (const QTimeZone::OffsetData &transition : zone.transitions(from, to)) {
        candidates.append(transition.atUtc.toMSecsSinceEpoch());
        offsets.append(transition.offsetFromUtc);
    }
    for (const int offset : std::as_const(offsets))
        candidates.append(utcMidnight - qint64(offset) * 1000);

    std::optional<qint64> earliest;
    for (const qint64 candidate : std::as_const(candidates)) {
        const bool reaches = localDate(candidate, zone) >= date && localDate(candidate - 1, zone) < date;
        if (reaches && (!earliest || candidate < *earliest))
            earliest = candidate;
    }
    if (!earliest)
        return {};
    return QDateTime::fromMSecsSinceEpoch(*earliest, zone);
}

QDateTime CalendarDay::start(QDate date, const QTimeZone &zone)
{
    const QDateTime first = firstInstantFrom(date, zone);
    if (!first.isValid() || first.date() != date)
        return {};
    return first;
}

QDateTime CalendarDay::end(QDate date, const QTimeZone &zone)
{
    if (!date.isValid())
        return {};
    return firstInstantFrom(date.addDays(1), zone);
}

bool CalendarDay::isStart(const QDateTime &instant, const QTimeZone &zone)
{
    if (!instant.isValid())
        return false;
    return start(instant.toTimeZone(zone).date(), zone) == instant;
}

} // namespace tavrino
