// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/SeasonalPickerService.h"

#include "library/GermanHoliday.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/system/CalendarDay.h"
#include "platform/system/Clock.h"

#include <QSet>

#include <algorithm>

namespace tavrino {

// Works in two stages: a rule is expanded into the first instants of its calendar days for a span
// of years, and those instants are then turned into date ranges for one library query. Both
// stages, and the span itself, read dates in the same time zone, so a photo taken near midnight is
// counted on the day it has in that zone. The object keeps references to the library and the
// clock, which must outlive it and its copies, and changes no state of its own after construction.
SeasonalPickerService::SeasonalPickerService(const PhotoLibrary &library, const Clock &clock, QTimeZone zone)
    : m_library(library), m_clock(clock), m_zone(std::move(zone))
{
}

SeasonalPickerService::YearRange SeasonalPickerService::yearRange() const
{
    return yearRangeAt(m_clock.now());
}

SeasonalPickerService::YearRange SeasonalPickerService::yearRangeAt(const QDateTime &now) const
{
    // The year depends on the zone: 2024-12-31 23:30 UTC is already 2025 in Berlin.
    const int currentYear = now.toTimeZone(m_zone).date().year();
    const std::optional<PhotoAsset> oldest = m_library.oldestDatedAsset();
    if (!oldest || !oldest->creationDate || !oldest->creationDate->isValid())
        return {currentYear, currentYear};
    const int oldestYear = oldest->creationDate->toTimeZone(m_zone).date().year();
    // An asset dated in the future must not turn the range around: with an oldest year of 2031 and
    // a current year of 2025 this gives 2025 to 2025, so loops over the years still run once.
    return {std::min(currentYear, oldestYear), currentYear};
}

QList<QDateTime> SeasonalPickerService::dayStartsForRule(SeasonalRuleType type, const QList<MonthDay> &fixedDays,
                                                         const QStringList &holidayKeys, int fromYear, int toYear) const
{
    QList<QDateTime> starts;
    if (type == SeasonalRuleType::holiday) {
        for (const QString &key : holidayKeys) {
            const GermanHoliday *holiday = GermanHoliday::find(key);
            if (!holiday)
                continue;
            for (int year = fromYear; year <= toYear; ++year)
                starts.append(GermanHoliday::dates(*holiday, year, m_zone));
        }
        return starts;
    }
    for (int year = fromYear; year <= toYear; ++year) {
        for (const MonthDay &monthDay : fixedDays) {
            const QDateTime start = CalendarDay::start(QDate(year, monthDay.month, monthDay.day), m_zone);
            if (start.isValid())
                starts.append(start);
        }
    }
    return starts;
}

SeasonalPickerService::RuleMatch SeasonalPickerService::matchRule(const SeasonalRule &rule,
                                                                  const QuickPlaylistFilters &filters,
                                                                  const QDateTime &now) const
{
    RuleMatch match;
    match.years = yearRangeAt(now);
    const QList<QDateTime> days = dayStartsForRule(rule.type, rule.fixedDays, rule.holidayKeys, match.years.from,
                                                   match.years.to);
    // Taken from the days, not from the entries, so a caller can tell a rule without days from one
    // whose days have no photos.
    match.namesDays = !days.isEmpty();
    match.entries = fetchEntriesForDays(days, filters);
    return match;
}

QList<AssetEntry> SeasonalPickerService::fetchEntriesForDays(const QList<QDateTime> &dayStarts,
                                                             const QuickPlaylistFilters &filters) const
{
    QList<DateRange> ranges;
    QSet<QDate> days;
    ranges.reserve(dayStarts.size());
    for (const QDateTime &instant : dayStarts) {
        if (!instant.isValid())
            continue;
        // Instants are reduced to their day, so 08:00 and 20:00 on one date, or two holidays that
        // fall together, give a single range.
        const QDate day = instant.toTimeZone(m_zone).date();
        if (days.contains(day))
            continue;
        const QDateTime start = CalendarDay::start(day, m_zone);
        const QDateTime end = CalendarDay::end(day, m_zone);
        if (!start.isValid() || !end.isValid())
            continue;
        days.insert(day);
        ranges.append({start, end});
    }
    if (ranges.isEmpty())
        return {};
    return AssetEntry::fromAssets(m_library.fetchAssetsInDateRanges(ranges, filters.filter()));
}

std::optional<AssetFilter> SeasonalPickerService::makeFilterPredicate(const QuickPlaylistFilters &filters)
{
    return filters.predicate();
}

QStringList SeasonalPickerService::holidaysWithoutPhotos(SeasonalRuleType type, const QStringList &holidayKeys,
                                                         int fromYear, int toYear,
                                                         const QuickPlaylistFilters &filters) const
{
    QStringList names;
    if (type != SeasonalRuleType::holiday)
        return names;
    for (const QString &key : holidayKeys) {
        const GermanHoliday *holiday = GermanHoliday::find(key);
        if (!holiday)
            continue;
        // Asking for one key at a time ties an empty result to its holiday. A known holiday
        // without a day in these years is reported too, because no days also yield no entries.
        const QList<QDateTime> days = dayStartsForRule(SeasonalRuleType::holiday, {}, {key}, fromYear, toYear);
        if (fetchEntriesForDays(days, filters).isEmpty())
            names.append(holiday->name);
    }
    return names;
}

std::optional<QString> SeasonalPickerService::missingPhotosMessage(const QStringList &holidayNames)
{
    // No names means no message at all rather than an empty text; Ostern and Pfingsten give "Keine
    // Fotos für Ostern, Pfingsten gefunden."
    if (holidayNames.isEmpty())
        return std::nullopt;
    return QStringLiteral("Keine Fotos für ") + holidayNames.join(QStringLiteral(", ")) + QStringLiteral(" gefunden.");
}

} // namespace tavrino
