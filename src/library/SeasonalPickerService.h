// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/AssetEntry.h"
#include "library/QuickPlaylistFilters.h"
#include "model/MonthDay.h"
#include "model/SeasonalRule.h"
#include "model/SeasonalRuleType.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace tavrino {

class Clock;
class PhotoLibrary;

// Turns a seasonal rule into the start instants of its days in every year of the library, and
// fetches the assets created on those days. Calendar: Gregorian, days starting at their first
// instant in `zone`, days added as calendar days.
class SeasonalPickerService
{
public:
    struct YearRange
    {
        int from = 0;
        int to = 0;
        friend bool operator==(const YearRange &, const YearRange &) = default;
    };

    SeasonalPickerService(const PhotoLibrary &library, const Clock &clock,
                          QTimeZone zone = QTimeZone::systemTimeZone());

    // What a rule finds: the years it spans, whether it names any day in them, and the entries.
    struct RuleMatch
    {
        YearRange years;
        bool namesDays = false;
        QList<AssetEntry> entries;
    };

    // From the year of the oldest dated asset (at most the current year) to the current year.
    YearRange yearRange() const;
    // As yearRange, with the current year taken from `now` instead of the clock: a worker thread
    // asks this.
    YearRange yearRangeAt(const QDateTime &now) const;
    // The rule's days in the years up to that of `now`, and the entries of fetchEntriesForDays.
    // Reads only the index (never the clock), so a copy of the service may run it on a worker.
    RuleMatch matchRule(const SeasonalRule &rule, const QuickPlaylistFilters &filters, const QDateTime &now) const;
    // Holidays: by key, then year, then the holiday's own days; fixed days: by year, then list
    // order. Days a year lacks (29 February, 31 April) are skipped for that year. Neither
    // sorted nor de-duplicated.
    QList<QDateTime> dayStartsForRule(SeasonalRuleType type, const QList<MonthDay> &fixedDays,
                                      const QStringList &holidayKeys, int fromYear, int toYear) const;
    // The assets created on any of the days that contain the given instants, each once, oldest
    // first (ties by identifier), in one library query. No days: no query.
    QList<AssetEntry> fetchEntriesForDays(const QList<QDateTime> &dayStarts, const QuickPlaylistFilters &filters) const;
    static std::optional<AssetFilter> makeFilterPredicate(const QuickPlaylistFilters &filters);
    // The names of the selected holidays that found no asset in any of the years, in key order;
    // one query per known key. Empty for a fixed-day rule.
    QStringList holidaysWithoutPhotos(SeasonalRuleType type, const QStringList &holidayKeys, int fromYear, int toYear,
                                      const QuickPlaylistFilters &filters) const;
    static std::optional<QString> missingPhotosMessage(const QStringList &holidayNames);

    const QTimeZone &timeZone() const { return m_zone; }

private:
    const PhotoLibrary &m_library;
    const Clock &m_clock;
    QTimeZone m_zone;
};

} // namespace tavrino
