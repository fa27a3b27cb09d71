// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace tavrino::test {

inline const QTimeZone berlin("Europe/Berlin");
// Skips midnight on 8 September 2024: that day begins at 01:00.
inline const QTimeZone santiago("America/Santiago");

// A wall-clock time in `zone`.
inline QDateTime localTime(int year, int month, int day, int hour = 0, int minute = 0, const QTimeZone &zone = berlin)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), zone);
}

// An ISO 8601 time with its offset ("2024-03-31T10:00:00Z"), as UTC.
inline QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

} // namespace tavrino::test
