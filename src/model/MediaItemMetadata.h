// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <utility>

namespace tavrino {

class MediaItem;
class PhotoLibrary;
struct PhotoAsset;

// What the interface shows about one asset beyond its identifier, read from the library on every
// call (nothing is cached per asset), and the texts for durations and dates.
struct MediaItemMetadata
{
    std::optional<QDateTime> creationDate;
    double duration = 0.0;
    bool isFavorite = false;
    bool hasLocation = false;

    enum class DateStyle { none, shortStyle, medium, longStyle, full };

    // "m:ss" below an hour, else "h:mm:ss", from the duration rounded to whole seconds (halves
    // away from zero). None for a duration that is not positive, not finite or beyond 10^7 s.
    std::optional<QString> formattedDuration() const;

    static MediaItemMetadata of(const PhotoAsset &asset);
    // None when no asset has that identifier.
    static std::optional<MediaItemMetadata> load(const PhotoLibrary &library, const QString &localIdentifier);
    // One library query for the whole list; undated and unknown assets are absent.
    static QHash<QString, QDateTime> creationDatesByIdentifier(const PhotoLibrary &library,
                                                               const QStringList &localIdentifiers);
    // The earliest and latest creation date of the items' assets, from one query; none unless
    // at least one asset is dated.
    static std::optional<std::pair<QDateTime, QDateTime>> creationDateRange(const PhotoLibrary &library,
                                                                            const QList<MediaItem *> &items);

    // The long date of start, or of start and end joined by " – " when they fall on different
    // days in `zone`.
    static QString dateRangeText(const QDateTime &start, const QDateTime &end, const QLocale &locale = QLocale(),
                                 const QTimeZone &zone = QTimeZone::systemTimeZone());
    // Medium date and short time, as the media rows show a creation date.
    static QString dateTimeText(const QDateTime &dateTime, const QLocale &locale = QLocale(),
                                const QTimeZone &zone = QTimeZone::systemTimeZone());
    // The locale's own date and time styles (ICU), in the Gregorian calendar, in `zone`.
    static QString formatDate(const QDateTime &dateTime, DateStyle dateStyle, DateStyle timeStyle,
                              const QLocale &locale, const QTimeZone &zone);
};

} // namespace tavrino
