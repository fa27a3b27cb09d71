// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/MediaItemMetadata.h"

#include "model/MediaItem.h"
#include "platform/photos/PhotoLibrary.h"

#include <unicode/udat.h>

#include <cmath>
#include <memory>

namespace tavrino {

namespace {

// Longer durations are taken for broken metadata rather than shown.
constexpr double longestShownDuration = 1e7;

// The switch has no default, so a compiler can warn when a style is added without a mapping; the
// last return covers only values outside the enum.
UDateFormatStyle icuStyle(MediaItemMetadata::DateStyle style)
{
    switch (style) {
    case MediaItemMetadata::DateStyle::none:
        return UDAT_NONE;
    case MediaItemMetadata::DateStyle::shortStyle:
        return UDAT_SHORT;
    case MediaItemMetadata::DateStyle::medium:
        return UDAT_MEDIUM;
    case MediaItemMetadata::DateStyle::longStyle:
        return UDAT_LONG;
    case MediaItemMetadata::DateStyle::full:
        return UDAT_FULL;
    }
    return UDAT_NONE;
}

// Lets the smart pointers release ICU's C handle through udat_close instead of delete.
struct FormatCloser
{
    void operator()(UDateFormat *format) const { udat_close(format); }
};
using FormatHandle = std::unique_ptr<UDateFormat, FormatCloser>;

// ICU formatters are costly to open and not thread-safe, so each thread keeps its own, one per
// combination of styles, locale and zone.
UDateFormat *formatterFor(MediaItemMetadata::DateStyle dateStyle, MediaItemMetadata::DateStyle timeStyle,
                          const QLocale &locale, const QTimeZone &zone)
{
    // The map owns the formatters and nothing removes them, so a returned pointer stays valid
    // until its thread ends; it must not be handed to another thread. shared_ptr is used because
    // QHash needs copyable values.
    thread_local QHash<QString, std::shared_ptr<UDateFormat>> formatters;
    // The keyword overrides a locale's own default calendar: "th_TH@calendar=gregorian" counts
    // Gregorian years where Thai would otherwise use Buddhist ones.
    const QByteArray localeId = locale.name().toUtf8() + "@calendar=gregorian";
    const QString zoneId = QString::fromUtf8(zone.isValid() ? zone.id() : QByteArray("UTC"));
    // A long date without time in German at Berlin gives
    // "3|0|de_DE@calendar=gregorian|Europe/Berlin". The two texts go into one arg call, so neither
    // is searched for further place markers.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(int(dateStyle))
                            .arg(int(timeStyle))
                            .arg(QString::fromUtf8(localeId), zoneId);
    if (auto found = formatters.constFind(key); found != formatters.constEnd())
        return found->get();
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes the time style before the date style, the reverse of this function's parameters.
    // The zone length counts UTF-16 units, which is what both QString::size and UChar use.
    UDateFormat *format = udat_open(icuStyle(timeStyle), icuStyle(dateStyle), localeId.constData(),
                                    reinterpret_cast<const UChar *>(zoneId.utf16()), int32_t(zoneId.size()), nullptr, 0,
                                    &status);
    // Warnings, such as ICU falling back to a default locale, are not failures and pass. A failed
    // open is not stored, so the next call tries again.
    if (U_FAILURE(status)) {
        if (format)
            udat_close(format);
        return nullptr;
    }
    formatters.insert(key, std::shared_ptr<UDateFormat>(format, FormatCloser()));
    return format;
}

} // namespace

std::optional<QString> MediaItemMetadata::formattedDuration() const
{
    if (!std::isfinite(duration) || !(duration > 0.0) || duration > longestShownDuration)
        return std::nullopt;
    // Rounding comes before the choice of form: 3599.6 becomes 3600 and reads "1:00:00", never
    // "59:60". A duration of 0.4 passes the check above and reads "0:00".
    const auto total = static_cast<long long>(std::llround(duration));
    if (total < 3600)
        return QString::asprintf("%lld:%02lld", total / 60, total % 60);
    // For 3725 seconds this gives 1 hour, 125 / 60 = 2 minutes and 5 seconds, "1:02:05".
    return QString::asprintf("%lld:%02lld:%02lld", total / 3600, (total % 3600) / 60, total % 60);
}

MediaItemMetadata MediaItemMetadata::of(const PhotoAsset &asset)
{
    // Filled by position, so the values must follow the field order in the struct. Of the location
    // only its presence is kept.
    return MediaItemMetadata{asset.creationDate, asset.duration, asset.isFavorite, asset.location.has_value()};
}

std::optional<MediaItemMetadata> MediaItemMetadata::load(const PhotoLibrary &library, const QString &localIdentifier)
{
    const std::optional<PhotoAsset> asset = library.fetchAsset(localIdentifier);
    if (!asset)
        return std::nullopt;
    return of(*asset);
}

QHash<QString, QDateTime> MediaItemMetadata::creationDatesByIdentifier(const PhotoLibrary &library,
                                                                       const QStringList &localIdentifiers)
{
    QHash<QString, QDateTime> dates;
    // An empty list is answered without asking the library.
    if (localIdentifiers.isEmpty())
        return dates;
    const QList<PhotoAsset> assets = library.fetchAssets(localIdentifiers);
    dates.reserve(assets.size());
    for (const PhotoAsset &asset : assets) {
        if (asset.creationDate)
            dates.insert(asset.localIdentifier, *asset.creationDate);
    }
    return dates;
}

std::optional<std::pair<QDateTime, QDateTime>> MediaItemMetadata::creationDateRange(const PhotoLibrary &library,
                                                                                    const QList<MediaItem *> &items)
{
    if (items.isEmpty())
        return std::nullopt;
    QStringList identifiers;
    identifiers.reserve(items.size());
    // Each pointer is dereferenced unchecked, so the list must not hold null.
    for (const MediaItem *item : items)
        identifiers.append(item->localIdentifier());
    std::optional<QDateTime> earliest;
    std::optional<QDateTime> latest;
    for (const PhotoAsset &asset : library.fetchAssets(identifiers)) {
        if (!asset.creationDate)
            continue;
        // The first dated asset sets both ends, so a single one yields a range whose start equals
        // its end.
        if (!earliest || *asset.creationDate < *earliest)
            earliest = asset.creationDate;
        if (!latest || *asset.creationDate > *latest)
            latest = asset.creationDate;
    }
    if (!earliest || !latest)
        return std::nullopt;
    return std::pair(*earliest, *latest);
}

QString MediaItemMetadata::dateRangeText(const QDateTime &start, const QDateTime &end, const QLocale &locale,
                                         const QTimeZone &zone)
{
    const QString first = formatDate(start, DateStyle::longStyle, DateStyle::none, locale, zone);
    // Days are compared in the display zone: 23:30 UTC on 1 May and 00:30 UTC on 2 May are both 1
    // May in New York and give one date.
    if (start.toTimeZone(zone).date() == end.toTimeZone(zone).date())
        return first;
    return first + QStringLiteral(" – ") + formatDate(end, DateStyle::longStyle, DateStyle::none, locale, zone);
}

QString MediaItemMetadata::dateTimeText(const QDateTime &dateTime, const QLocale &locale, const QTimeZone &zone)
{
    return formatDate(dateTime, DateStyle::medium, DateStyle::shortStyle, locale, zone);
}

QString MediaItemMetadata::formatDate(const QDateTime &dateTime, DateStyle dateStyle, DateStyle timeStyle,
                                      const QLocale &locale, const QTimeZone &zone)
{
    if (!dateTime.isValid())
        return {};
    UDateFormat *format = formatterFor(dateStyle, timeStyle, locale, zone);
    // This fallback ignores the requested styles and shows both date and time.
    if (!format)
        return locale.toString(dateTime.toTimeZone(zone), QLocale::ShortFormat);
    UChar buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    // UDate is milliseconds since the epoch in UTC, just as Qt counts them; the formatter applies
    // the zone itself.
    const int32_t length = udat_format(format, UDate(dateTime.toMSecsSinceEpoch()), buffer, int32_t(std::size(buffer)),
                                       nullptr, &status);
    // Must precede the use of length: a text over 256 units fails here, while length holds the
    // size it would have needed.
    if (U_FAILURE(status))
        return locale.toString(dateTime.toTimeZone(zone), QLocale::ShortFormat);
    return QString(reinterpret_cast<const QChar *>(buffer), length);
}

} // namespace tavrino
