// SPDX-License-Identifier: GPL-3.0-or-later
// The seasonal selection over a synthetic index of 100,000 assets spread over 26 years: a
// three-day holiday rule and a 30-day fixed-day rule, each with the favourites filter (targets:
// under 20 ms each), and the missing-holiday hint for all 21 holidays (target: under 50 ms).
#include "IndexBackedLibrary.h"
#include "MedianTime.h"
#include "SyntheticIndex.h"

#include "library/GermanHoliday.h"
#include "library/SeasonalPickerService.h"
#include "platform/system/Clock.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace tavrino;

namespace {

// Builds one synthetic index in a temporary folder and times SeasonalPickerService over it, with a
// clock that stands still so the date of the run does not matter. A timed selection goes the whole
// way from yearRange through dayStartsForRule to fetchEntriesForDays. The library query is then
// timed alone, on day ranges prepared beforehand. `found` carries the last call's count out of
// medianMs into the printed lines.
class FixedClock final : public Clock
{
public:
    // Stands at zero, so a duration taken from this clock is zero; the figures come from
    // QElapsedTimer in medianMs.
    std::chrono::nanoseconds monotonicNow() const override { return {}; }
    QDateTime now() const override { return QDateTime(QDate(2025, 6, 1), QTime(12, 0), QTimeZone("Europe/Berlin")); }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Declared before the library, so it is destroyed after it: the index is released before its
    // folder is deleted.
    QTemporaryDir folder;
    constexpr int assetCount = 100000;
    std::unique_ptr<PhotoIndex> index = bench::syntheticIndex(folder.path(), assetCount);
    if (!index) {
        std::fprintf(stderr, "bench_seasonal: the synthetic index could not be written\n");
        return 1;
    }
    // The library owns the index from here on, and `index` is null.
    bench::IndexBackedLibrary library(std::move(index));
    FixedClock clock;
    const SeasonalPickerService picker(library, clock, QTimeZone("Europe/Berlin"));
    const QuickPlaylistFilters favourites{true, true, true};

    QList<MonthDay> june;
    for (int day = 1; day <= 30; ++day)
        june.append({6, day});
    // Returns the job instead of running it, so medianMs can repeat it. The rule's type, days and
    // keys are copied in because `type` ends with this call; picker and favourites outlive the
    // jobs and are held by reference.
    auto selection = [&](SeasonalRuleType type, const QList<MonthDay> &days, const QStringList &keys) {
        return [&picker, &favourites, type, days, keys] {
            const SeasonalPickerService::YearRange years = picker.yearRange();
            const QList<QDateTime> starts = picker.dayStartsForRule(type, days, keys, years.from, years.to);
            return int(picker.fetchEntriesForDays(starts, favourites).size());
        };
    };
    QStringList allKeys;
    for (const GermanHoliday &holiday : GermanHoliday::all())
        allKeys.append(holiday.key);

    int found = 0;
    const double holidayMs = bench::medianMs(
        21, selection(SeasonalRuleType::holiday, {}, {QStringLiteral("christmas")}), found);
    std::printf("%s\n",
                qPrintable(QString::asprintf(
                    "holiday rule, 3 days x 26 years, favourites: %.2f ms median (%d assets; target < 20 ms)",
                    holidayMs, found)));
    const double fixedMs = bench::medianMs(21, selection(SeasonalRuleType::fixedDays, june, {}), found);
    std::printf("%s\n",
                qPrintable(QString::asprintf(
                    "fixed-day rule, 30 days x 26 years, favourites: %.2f ms median (%d assets; target < 20 ms)",
                    fixedMs, found)));
    // The library query alone, to tell the index's share from the service's.
    const SeasonalPickerService::YearRange years = picker.yearRange();
    const QList<QDateTime> juneStarts = picker.dayStartsForRule(SeasonalRuleType::fixedDays, june, {}, years.from,
                                                                years.to);
    QList<DateRange> juneRanges;
    // addDays moves to the same local time on the next day instead of adding 24 hours, so a range
    // follows the calendar day.
    for (const QDateTime &start : juneStarts)
        juneRanges.append({start, start.addDays(1)});
    // The day starts are already computed, which leaves the index query, the conversion to assets
    // and the building of the filter in this figure.
    const double queryMs = bench::medianMs(
        21, [&] { return int(library.fetchAssetsInDateRanges(juneRanges, *favourites.predicate()).size()); }, found);
    std::printf(
        "%s\n",
        qPrintable(QString::asprintf("  of which the library query of the fixed-day rule: %.2f ms median", queryMs)));
    // Eleven runs still have a true middle: medianMs takes element 11 / 2 = 5, the sixth of the
    // sorted times. The years 2000 to 2025, both included, are the 26 in the printed line.
    const double missingMs = bench::medianMs(
        11,
        [&] {
            return int(picker.holidaysWithoutPhotos(SeasonalRuleType::holiday, allKeys, 2000, 2025, favourites).size());
        },
        found);
    std::printf("%s\n",
                qPrintable(QString::asprintf(
                    "holidaysWithoutPhotos, 21 keys x 26 years: %.2f ms median (%d without; target < 50 ms)", missingMs,
                    found)));
    std::printf("%s\n", qPrintable(QString::asprintf("index: %d synthetic assets", assetCount)));
    return 0;
}
