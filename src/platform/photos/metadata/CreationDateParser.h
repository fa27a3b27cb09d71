// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavrino {

// Turns the date texts cameras, editors and containers write into instants. A time without an
// offset is a reading of the local clock; a value that names no real moment (year 0, month 13,
// a zeroed container date) is absent, so that the next source is tried.
class CreationDateParser
{
public:
    // EXIF "YYYY:MM:DD HH:MM:SS" with optional SubSecTime digits and OffsetTime ("+02:00").
    [[nodiscard]] static std::optional<QDateTime> fromExif(const QString &dateTime, const QString &subSeconds = {},
                                                           const QString &offset = {});
    // ISO 8601 as XMP and QuickTime write it: "2024-05-01T12:00:00.5+02:00", "…Z", "…+0200",
    // without seconds, or a date alone (local midnight).
    static std::optional<QDateTime> fromIso8601(const QString &text);
    // The offset of an EXIF OffsetTime tag or an ISO suffix, in seconds; none when malformed.
    [[nodiscard]] static std::optional<int> parseOffset(const QString &text);
    // A local-clock reading as an instant. A reading inside a skipped hour (clocks moved forward)
    // counts with the offset in force before the change, which is what the camera's clock showed.
    [[nodiscard]] static std::optional<QDateTime> fromLocal(const QDate &date, const QTime &time);
};

} // namespace tavrino
