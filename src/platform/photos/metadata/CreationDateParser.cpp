// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/metadata/CreationDateParser.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace tavrino {

namespace {

// Turns EXIF and ISO 8601 date texts into UTC instants. Both text parsers match an anchored
// pattern, split the text into date, time and optional offset, and pass these to withOffset, which
// applies the offset or hands the reading to fromLocal. Each instant returned has gone through
// inRange, so it is in UTC and within the years 1 to 9999; a text that fails on the way gives
// nullopt.
constexpr int maximumOffsetSeconds = 14 * 3600;

bool plausibleDate(const QDate &date)
{
    // The year check is needed besides isValid(), since QDate also accepts negative years and
    // years beyond 9999.
    return date.isValid() && date.year() >= 1 && date.year() <= 9999;
}

// The instant itself must lie in the years we keep: an offset can push 9999-12-31 into year 10000.
std::optional<QDateTime> inRange(const QDateTime &instant)
{
    if (!instant.isValid())
        return std::nullopt;
    const QDateTime utc = instant.toUTC();
    if (!plausibleDate(utc.date()))
        return std::nullopt;
    return utc;
}

std::optional<QDateTime> withOffset(const QDate &date, const QTime &time, std::optional<int> offset)
{
    if (!plausibleDate(date) || !time.isValid())
        return std::nullopt;
    if (!offset)
        return CreationDateParser::fromLocal(date, time);
    return inRange(QDateTime(date, time, Qt::OffsetFromUTC, *offset));
}

int fractionMilliseconds(QStringView digits)
{
    // "5" is half a second, "123456" is 123 ms: only the first three digits count.
    QString padded = digits.left(3).toString();
    // The digits are a decimal fraction, so zeros go on the right: "05" becomes "050", which is 50
    // ms, not 5.
    while (padded.size() < 3)
        padded.append(QLatin1Char('0'));
    return padded.toInt();
}

} // namespace

std::optional<int> CreationDateParser::parseOffset(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([+-])(\\d{2}):?(\\d{2})$"));
    const QString trimmed = text.trimmed();
    if (trimmed == QLatin1String("Z"))
        return 0;
    const QRegularExpressionMatch match = pattern.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    const int hours = match.captured(2).toInt();
    const int minutes = match.captured(3).toInt();
    if (minutes >= 60)
        return std::nullopt;
    const int seconds = hours * 3600 + minutes * 60;
    // The minutes count towards the limit: "+14:00" gives 50400 and passes, "+14:30" gives 52200
    // and is refused.
    if (seconds > maximumOffsetSeconds)
        return std::nullopt;
    return match.captured(1) == QLatin1String("-") ? -seconds : seconds;
}

std::optional<QDateTime> CreationDateParser::fromLocal(const QDate &date, const QTime &time)
{
    if (!plausibleDate(date) || !time.isValid())
        return std::nullopt;
    QDateTime local(date, time, Qt::LocalTime);
    // A skipped reading can come out invalid or moved to another hour, so the result is compared
    // with the date and time asked for.
    if (local.isValid() && local.time() == time && local.date() == date)
        return inRange(local);
    // Inside a gap: read the clock with the offset it had just before the jump.
    const QDateTime before = QDateTime(date, time, Qt::UTC).addSecs(-12 * 3600);
    const int offset = QTimeZone::systemTimeZone().offsetFromUtc(before);
    return inRange(QDateTime(date, time, Qt::OffsetFromUTC, offset));
}

std::optional<QDateTime> CreationDateParser::fromExif(const QString &dateTime, const QString &subSeconds,
                                                      const QString &offset)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})[:-](\\d{2})[:-](\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(dateTime.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern checks digits only. A month 13 or an hour 25 yields an invalid QDate or QTime
    // here, which withOffset turns into nullopt.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    const QString sub = subSeconds.trimmed();
    // Sub-second text that is not all digits is ignored and the date kept. At most 999 ms are
    // added to a whole second, so the time cannot wrap past midnight.
    if (!sub.isEmpty() && time.isValid()) {
        static const QRegularExpression digits(QStringLiteral("^\\d+$"));
        if (digits.match(sub).hasMatch())
            time = time.addMSecs(fractionMilliseconds(sub));
    }
    // A malformed offset ends up like a missing one: the reading counts as local time instead of
    // being lost.
    return withOffset(date, time, offset.trimmed().isEmpty() ? std::nullopt : parseOffset(offset));
}

std::optional<QDateTime> CreationDateParser::fromIso8601(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?)?"
                       "(Z|[+-]\\d{2}:?\\d{2})?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // Midnight stands when the text has no time, also with an offset: "2024-05-01+02:00" becomes
    // 2024-04-30 22:00 UTC.
    QTime time(0, 0);
    if (match.capturedLength(4) > 0) {
        time = QTime(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.capturedLength(6) > 0 ? match.captured(6).toInt() : 0);
        if (time.isValid() && match.capturedLength(7) > 0)
            time = time.addMSecs(fractionMilliseconds(match.capturedView(7)));
    }
    std::optional<int> offset;
    if (match.capturedLength(8) > 0) {
        // The pattern lets "+25:00" through but parseOffset does not. Unlike in fromExif, the
        // whole text is then refused.
        offset = parseOffset(match.captured(8));
        if (!offset)
            return std::nullopt;
    }
    return withOffset(date, time, offset);
}

} // namespace tavrino
