// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/GermanHoliday.h"
#include "library/SeasonalPickerService.h"
#include "support/AssetBuilder.h"
#include "support/FakeClock.h"
#include "support/FakePhotoLibrary.h"
#include "support/FakeScheduler.h"
#include "support/TestEnvironment.h"
#include "support/TestTimes.h"

#include <QSet>
#include <QtTest>

#include <algorithm>
#include <random>

using namespace tavrino;
using test::utc;
using namespace Qt::StringLiterals;
using test::AssetBuilder;

Q_DECLARE_METATYPE(tavrino::SeasonalRuleType)

namespace {

// Two zones with different midnights. Berlin changes its clocks in the small hours, so 00:00
// exists once on the dates used here. Santiago springs forward at midnight, so one day in
// September has no 00:00.
const QTimeZone berlin("Europe/Berlin");
const QTimeZone santiago("America/Santiago");

// A rule as the tests state it.
struct RuleCase
{
    // The type decides which list counts: fixedDays reads days, holiday reads keys. Both cases
    // also fill the list that does not count, so a picker that mixed the two would select extra
    // days and fail.
    SeasonalRuleType type;
    QList<MonthDay> days;
    QStringList keys;
};

// Any name other than "fixed days" gives the holiday rule. Both rules repeat an entry, 31 March in
// one and christmas in the other, to check that a day named twice does not return its assets
// twice. Both also cover 1 January, which the expected year range depends on.
RuleCase ruleCase(const QString &name)
{
    if (name == u"fixed days")
        // 29 February, the clock-change days of the zones, the turn of the year, a day no year has.
        return {SeasonalRuleType::fixedDays,
                {{2, 29}, {3, 31}, {10, 27}, {9, 8}, {4, 7}, {12, 31}, {1, 1}, {4, 31}, {3, 31}, {3, 8}, {11, 1}},
                {u"christmas"_s}};
    return {SeasonalRuleType::holiday,
            {{6, 1}},
            {u"christmas"_s, u"easterSunday"_s, u"unknown"_s, u"repentanceDay"_s, u"newYear"_s, u"christmas"_s,
             u"allSaintsDay"_s, u"internationalWomensDay"_s}};
}

// The local days a rule selects in the given years, computed from dates alone.
QSet<QDate> selectedDays(const RuleCase &rule, int from, int to, const QTimeZone &zone)
{
    // A set, so repeated entries and overlapping holidays collapse to one day each.
    QSet<QDate> days;
    for (int year = from; year <= to; ++year) {
        if (rule.type == SeasonalRuleType::fixedDays) {
            for (const MonthDay &day : rule.days) {
                // Drops 31 April in every year and 29 February outside leap years. From 2019 to
                // 2026 only 2020 and 2024 keep the latter.
                if (QDate::isValid(year, day.month, day.day))
                    days.insert(QDate(year, day.month, day.day));
            }
        } else {
            for (const QString &key : rule.keys) {
                // A key without a holiday yields a null pointer and adds no days.
                if (const GermanHoliday *holiday = GermanHoliday::find(key)) {
                    for (const QDateTime &start : GermanHoliday::dates(*holiday, year, zone))
                        days.insert(start.toTimeZone(zone).date());
                }
            }
        }
    }
    return days;
}

// Assets on every edge of the selected days and their neighbours, plus a random spread, some
// undated, some in a later year than the clock's.
void fillLibrary(FakePhotoLibrary &library, const QSet<QDate> &days, const QTimeZone &zone)
{
    int serial = 0;
    // The fixed seed repeats the same number sequence on each run. QSet promises no iteration
    // order, though, so do not rely on a certain asset number belonging to a certain day.
    std::mt19937 random(20240331);
    auto add = [&](const QDateTime &when) {
        const int n = serial++;
        // Padding to six digits makes text order equal to numeric order, and
        // selectionEqualsReference() rebuilds the same ids to read the assets back. Change the
        // pattern in both places.
        AssetBuilder asset(QStringLiteral("asset-%1").arg(n, 6, 10, QLatin1Char('0')));
        asset.created(when).favorite(random() % 3 == 0);
        if (random() % 4 == 0)
            asset.video();
        library.addAsset(asset);
    };
    for (const QDate &day : days) {
        // Neighbouring dates share instants: the last millisecond of one date is also the
        // millisecond before the next one starts. Several assets therefore have equal creation
        // dates and differ only in id, which exercises the tie-break in the sort order.
        for (const QDate &date : {day.addDays(-1), day, day.addDays(1)}) {
            // startOfDay() gives the first instant that exists on the date, which is 01:00 where
            // midnight is skipped.
            const QDateTime start = date.startOfDay(zone);
            add(start.addMSecs(-1));
            // Where midnight comes twice, this lies between the two.
            add(start.addSecs(-30 * 60));
            add(start);
            add(start.addSecs(30 * 60));
            // The end comes from the start of the next date, not from adding 24 hours, because a
            // day with a clock change lasts 23 or 25 hours.
            add(date.addDays(1).startOfDay(zone).addMSecs(-1));
        }
    }
    const QDateTime first = QDate(2019, 1, 1).startOfDay(zone);
    // The spread covers 8 * 366 = 2928 days from 1 January 2019, so it reaches into January 2027.
    // Assets from 2026 on lie beyond the clock's year and must not be selected.
    for (int i = 0; i < 3000; ++i)
        add(first.addSecs(qint64(random() % (8LL * 366 * 24 * 3600))));
    // These have no creation date, so they belong to no day and must not turn up in a result, even
    // when they are favorites.
    for (int i = 0; i < 20; ++i)
        library.addAsset(AssetBuilder(QStringLiteral("undated-%1").arg(i)).favorite(i % 2 == 0));
}

// The reference for the filters. Photos and videos both on or both off means no limit on the media
// type; only when the two differ does the type decide. The favorites condition applies in
// addition.
bool passes(const PhotoAsset &asset, const QuickPlaylistFilters &filters)
{
    if (filters.onlyFavorites && !asset.isFavorite)
        return false;
    if (filters.includePhotos != filters.includeVideos)
        return asset.mediaType == (filters.includePhotos ? MediaType::image : MediaType::video);
    return true;
}

} // namespace

// QtTest runs each private slot as a test and takes its rows from the slot of the same name ending
// in _data. Each test fills the fake library first and then builds its own picker on it, with the
// clock fixed in 2025 so that year ranges end there.
class SeasonalPickerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void selectionEqualsReference_data();
    void selectionEqualsReference();
    void yearRangeStartsAtTheOldestDatedYear_data();
    void yearRangeStartsAtTheOldestDatedYear();
    void fixedDayStartsInYearAndListOrder();
    void holidayStartsInKeyYearAndOwnOrder();
    void skippedMidnightStartsAtFirstInstant();
    void dayIncludesItsFirstAndLastMillisecond_data();
    void dayIncludesItsFirstAndLastMillisecond();
    void dayWindowsAroundMidnightChanges_data();
    void dayWindowsAroundMidnightChanges();
    void noDaysMakeNoQuery();
    void holidaysWithoutPhotosFollowTheFilterAndYears();
    void missingPhotosMessageListsTheNames_data();
    void missingPhotosMessageListsTheNames();

private:
    test::FakeClock m_clock{QDateTime(QDate(2025, 6, 1), QTime(12, 0), berlin)};
    // Members are initialised in declaration order, so the clock must stay above the scheduler
    // that refers to it.
    test::FakeScheduler m_scheduler{m_clock};
    std::unique_ptr<FakePhotoLibrary> m_library;
};

void SeasonalPickerTest::init()
{
    // QtTest calls init() before each test function and each data row, so assets and call counts
    // do not carry over from one row to the next.
    m_library = std::make_unique<FakePhotoLibrary>(m_scheduler);
}

void SeasonalPickerTest::selectionEqualsReference_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QByteArray>("zoneId");
    for (const QString &rule : {u"fixed days"_s, u"holidays"_s}) {
        // Berlin is the plain case. Santiago, Havana and the Azores change their clocks around
        // midnight, so some of their days begin at 01:00 or have 00:00 twice.
        for (const char *zone : {"Europe/Berlin", "America/Santiago", "America/Havana", "Atlantic/Azores"})
            QTest::addRow("%s in %s", qPrintable(rule), zone) << rule << QByteArray(zone);
    }
}

// Compares the picker with a simple reference: the picker goes from a rule to day starts to
// entries, while the reference takes each asset's local date and looks it up in a set of days. The
// library covers days up to 2026, one year more than the picker may select.
void SeasonalPickerTest::selectionEqualsReference()
{
    QFETCH(QString, rule);
    QFETCH(QByteArray, zoneId);
    const QTimeZone zone(zoneId);
    const RuleCase rules = ruleCase(rule);
    const QSet<QDate> days = selectedDays(rules, 2019, 2026, zone);
    fillLibrary(*m_library, days, zone);
    const SeasonalPickerService picker(*m_library, m_clock, zone);
    const SeasonalPickerService::YearRange years = picker.yearRange();
    // Both rules select 1 January 2019, and fillLibrary() also adds the day before and the
    // millisecond ahead of that. The oldest asset is therefore from 30 December 2018, which makes
    // 2018 the first year.
    QCOMPARE(years, (SeasonalPickerService::YearRange{2018, 2025}));
    const QSet<QDate> wanted = selectedDays(rules, years.from, years.to, zone);
    const QList<QDateTime> starts = picker.dayStartsForRule(rules.type, rules.days, rules.keys, years.from, years.to);

    QList<PhotoAsset> all = m_library->fetchAssets([&] {
        QStringList ids;
        // The bound only has to exceed the number of assets added. Undated assets use another
        // prefix and stay out, which matters because the sort below dereferences creationDate.
        for (int i = 0; i < 100000; ++i)
            ids << QStringLiteral("asset-%1").arg(i, 6, 10, QLatin1Char('0'));
        return ids;
    }());
    std::sort(all.begin(), all.end(), [](const PhotoAsset &a, const PhotoAsset &b) {
        // Sets the order the picker must return: by creation date, then by id, however the list of
        // starts is ordered or repeated.
        return std::pair(*a.creationDate, a.localIdentifier) < std::pair(*b.creationDate, b.localIdentifier);
    });
    for (int mask = 0; mask < 8; ++mask) {
        // The three bits run through all eight on/off combinations of the filter flags.
        const QuickPlaylistFilters filters{bool(mask & 1), bool(mask & 2), bool(mask & 4)};
        QStringList expected;
        for (const PhotoAsset &asset : std::as_const(all)) {
            if (wanted.contains(asset.creationDate->toTimeZone(zone).date()) && passes(asset, filters))
                expected << asset.localIdentifier;
        }
        QStringList actual;
        for (const AssetEntry &entry : picker.fetchEntriesForDays(starts, filters))
            actual << entry.localIdentifier;
        // The lists are compared element by element, so equal counts in the message mean that the
        // ids or their order differ.
        QVERIFY2(
            actual == expected,
            qPrintable(
                QStringLiteral("filters %1: %2 found, %3 expected").arg(mask).arg(actual.size()).arg(expected.size())));
        // Without this, a combination that matches nothing would pass with two empty lists.
        QVERIFY(!expected.isEmpty());
    }
}

void SeasonalPickerTest::yearRangeStartsAtTheOldestDatedYear_data()
{
    QTest::addColumn<QDateTime>("oldest");
    QTest::addColumn<bool>("undatedOnly");
    QTest::addColumn<int>("from");
    QTest::newRow("oldest in 2012") << QDateTime(QDate(2012, 7, 1), QTime(9, 0), berlin) << false << 2012;
    // The first year is capped at the clock's year, so an oldest asset from 2027 gives 2025 to
    // 2025 and not a reversed range.
    QTest::newRow("oldest after now") << QDateTime(QDate(2027, 1, 1), QTime(9, 0), berlin) << false << 2025;
    QTest::newRow("empty library") << QDateTime() << false << 2025;
    QTest::newRow("undated assets only") << QDateTime() << true << 2025;
    // 31 December 23:30 in Berlin is already the next year in UTC.
    QTest::newRow("new year's eve late") << QDateTime(QDate(2015, 12, 31), QTime(23, 30), berlin) << false << 2015;
}

void SeasonalPickerTest::yearRangeStartsAtTheOldestDatedYear()
{
    QFETCH(QDateTime, oldest);
    QFETCH(bool, undatedOnly);
    QFETCH(int, from);
    if (oldest.isValid())
        m_library->addAsset(AssetBuilder(u"oldest"_s).created(oldest));
    if (undatedOnly)
        m_library->addAsset(AssetBuilder(u"undated"_s));
    // Present in every row, to show that an asset without a date does not influence the range.
    m_library->addAsset(AssetBuilder(u"undated first"_s));
    // Reset before the picker is built, so a query made in its constructor would count towards the
    // single one allowed below.
    m_library->resetCallCounts();
    const SeasonalPickerService picker(*m_library, m_clock, berlin);
    QCOMPARE(picker.yearRange(), (SeasonalPickerService::YearRange{from, 2025}));
    QCOMPARE(m_library->callCount(FakePhotoLibrary::Call::oldestDatedAsset), 1);
}

// Years form the outer loop and the list the inner one, so the result is not sorted by date: 29
// February 2024 follows 24 December 2024. It is missing in 2025 and 2026, which leaves 3 + 2 + 2 =
// 7 starts, and the holiday key adds none.
void SeasonalPickerTest::fixedDayStartsInYearAndListOrder()
{
    const SeasonalPickerService picker(*m_library, m_clock, berlin);
    const QList<QDateTime> starts = picker.dayStartsForRule(SeasonalRuleType::fixedDays, {{1, 1}, {12, 24}, {2, 29}},
                                                            {u"easterSunday"_s}, 2024, 2026);
    QList<QDateTime> expected;
    for (const QDate &date : {QDate(2024, 1, 1), QDate(2024, 12, 24), QDate(2024, 2, 29), QDate(2025, 1, 1),
                              QDate(2025, 12, 24), QDate(2026, 1, 1), QDate(2026, 12, 24)})
        expected << QDateTime(date, QTime(0, 0), berlin);
    QCOMPARE(starts, expected);
}

// Here the keys form the outer loop, then the years, then the holiday's own days. Christmas gives
// 3 days in each of 2 years, bogus gives none, and newYear given twice repeats its 2 starts, 10 in
// all. Repeats are kept at this stage; 5 May is ignored.
void SeasonalPickerTest::holidayStartsInKeyYearAndOwnOrder()
{
    const SeasonalPickerService picker(*m_library, m_clock, berlin);
    const QList<QDateTime> starts = picker.dayStartsForRule(
        SeasonalRuleType::holiday, {{5, 5}}, {u"christmas"_s, u"bogus"_s, u"newYear"_s, u"newYear"_s}, 2024, 2025);
    QList<QDateTime> expected;
    for (const QDate &date :
         {QDate(2024, 12, 24), QDate(2024, 12, 25), QDate(2024, 12, 26), QDate(2025, 12, 24), QDate(2025, 12, 25),
          QDate(2025, 12, 26), QDate(2024, 1, 1), QDate(2025, 1, 1), QDate(2024, 1, 1), QDate(2025, 1, 1)})
        expected << QDateTime(date, QTime(0, 0), berlin);
    QCOMPARE(starts, expected);
}

void SeasonalPickerTest::skippedMidnightStartsAtFirstInstant()
{
    const SeasonalPickerService picker(*m_library, m_clock, santiago);
    const QList<QDateTime> starts = picker.dayStartsForRule(SeasonalRuleType::fixedDays, {{9, 8}}, {}, 2024, 2024);
    // On 8 September 2024 the clocks in Santiago go from 00:00 straight to 01:00, so the day
    // starts there.
    QCOMPARE(starts, (QList<QDateTime>{QDateTime(QDate(2024, 9, 8), QTime(1, 0), santiago)}));
}

void SeasonalPickerTest::dayIncludesItsFirstAndLastMillisecond_data()
{
    QTest::addColumn<QDateTime>("created");
    QTest::addColumn<bool>("included");
    // This day has only 23 hours in Berlin. A window of 24 hours from midnight would run until
    // 01:00 on 1 April and wrongly take in the "next midnight" row.
    const QDate day(2024, 3, 31);
    QTest::newRow("last millisecond before") << QDateTime(day.addDays(-1), QTime(23, 59, 59, 999), berlin) << false;
    QTest::newRow("midnight") << QDateTime(day, QTime(0, 0), berlin) << true;
    QTest::newRow("after the clock change") << QDateTime(day, QTime(3, 0), berlin) << true;
    QTest::newRow("last millisecond") << QDateTime(day, QTime(23, 59, 59, 999), berlin) << true;
    QTest::newRow("next midnight") << QDateTime(day.addDays(1), QTime(0, 0), berlin) << false;
}

void SeasonalPickerTest::dayIncludesItsFirstAndLastMillisecond()
{
    QFETCH(QDateTime, created);
    QFETCH(bool, included);
    m_library->addAsset(AssetBuilder(u"a"_s).created(created));
    const SeasonalPickerService picker(*m_library, m_clock, berlin);
    // A day start given at noon still selects the whole day that contains it.
    const QList<AssetEntry> entries = picker.fetchEntriesForDays(
        {QDateTime(QDate(2024, 3, 31), QTime(12, 0), berlin), QDateTime(QDate(2024, 3, 31), QTime(0, 0), berlin)},
        {true, true, false});
    // Both starts passed above fall on the same day, so a size of 1 also shows that the asset is
    // not returned twice.
    QCOMPARE(entries.size(), included ? 1 : 0);
}

void SeasonalPickerTest::dayWindowsAroundMidnightChanges_data()
{
    QTest::addColumn<QByteArray>("zoneId");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("created");
    QTest::addColumn<bool>("included");
    const QByteArray havana("America/Havana");
    const QDate allSaints(2015, 11, 1);
    // The first midnight, at UTC-4. At 01:00 the clocks go back to 00:00 at UTC-5, so the day
    // lasts 25 hours, until 05:00 UTC on 2 November.
    const QDateTime havanaStart = utc("2015-11-01T04:00:00Z");
    QTest::newRow("Havana, before the first midnight")
        << havana << allSaints << havanaStart << utc("2015-11-01T03:59:59.999Z") << false;
    QTest::newRow("Havana, first midnight") << havana << allSaints << havanaStart << havanaStart << true;
    QTest::newRow("Havana, between the midnights")
        << havana << allSaints << havanaStart << utc("2015-11-01T04:30:00Z") << true;
    QTest::newRow("Havana, last millisecond")
        << havana << allSaints << havanaStart << utc("2015-11-02T04:59:59.999Z") << true;
    QTest::newRow("Havana, next midnight")
        << havana << allSaints << havanaStart << utc("2015-11-02T05:00:00Z") << false;
    const QByteArray azores("Atlantic/Azores");
    const QDate changeBack(2024, 10, 27);
    // Midnight at UTC+0. One hour later the clocks return to 00:00 at UTC-1, and the day ends at
    // 01:00 UTC on 28 October. The "last hour" row is 23:30 local time, which a 24-hour window
    // would miss.
    const QDateTime azoresStart = utc("2024-10-27T00:00:00Z");
    QTest::newRow("Azores, between the midnights")
        << azores << changeBack << azoresStart << utc("2024-10-27T00:30:00Z") << true;
    QTest::newRow("Azores, last hour") << azores << changeBack << azoresStart << utc("2024-10-28T00:30:00Z") << true;
    QTest::newRow("Azores, next midnight")
        << azores << changeBack << azoresStart << utc("2024-10-28T01:00:00Z") << false;
    const QByteArray chile("America/Santiago");
    const QDate skipped(2024, 9, 8);
    // Midnight at UTC-4 would fall here, but the clocks jump to 01:00 at UTC-3. The day lasts 23
    // hours, until 03:00 UTC on 9 September.
    const QDateTime chileStart = utc("2024-09-08T04:00:00Z");
    QTest::newRow("Santiago, the day before")
        << chile << skipped << chileStart << utc("2024-09-08T03:59:59.999Z") << false;
    QTest::newRow("Santiago, 01:00 after the gap") << chile << skipped << chileStart << chileStart << true;
    QTest::newRow("Santiago, next midnight") << chile << skipped << chileStart << utc("2024-09-09T03:00:00Z") << false;
}

void SeasonalPickerTest::dayWindowsAroundMidnightChanges()
{
    QFETCH(QByteArray, zoneId);
    QFETCH(QDate, day);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, created);
    QFETCH(bool, included);
    const QTimeZone zone(zoneId);
    m_library->addAsset(AssetBuilder(u"a"_s).created(created));
    const SeasonalPickerService picker(*m_library, m_clock, zone);
    const QList<QDateTime> starts = picker.dayStartsForRule(SeasonalRuleType::fixedDays, {{day.month(), day.day()}}, {},
                                                            day.year(), day.year());
    QCOMPARE(starts.size(), 1);
    // Checked in UTC because both midnights read 00:00 in local time; only the UTC value tells
    // 04:00 from 05:00 in Havana.
    QCOMPARE(starts.first().toUTC(), start);
    // Feeds the computed starts back in, so the test covers both steps together: finding the day's
    // start and deriving its end.
    QCOMPARE(picker.fetchEntriesForDays(starts, {true, true, false}).size(), included ? 1 : 0);
}

void SeasonalPickerTest::noDaysMakeNoQuery()
{
    const SeasonalPickerService picker(*m_library, m_clock, berlin);
    QVERIFY(picker.fetchEntriesForDays({}, {true, true, false}).isEmpty());
    // An invalid start names no day, so a list holding nothing else must behave like an empty one
    // and not reach the library.
    QVERIFY(picker.fetchEntriesForDays({QDateTime()}, {true, true, false}).isEmpty());
    QCOMPARE(m_library->callCount(FakePhotoLibrary::Call::fetchAssetsInDateRanges), 0);
    // Neither rule falls back on the other's list: 1 January does not rescue an unknown holiday
    // key, and christmas does not rescue days that no year has.
    QVERIFY(picker.dayStartsForRule(SeasonalRuleType::holiday, {{1, 1}}, {u"bogus"_s}, 2020, 2025).isEmpty());
    QVERIFY(picker.dayStartsForRule(SeasonalRuleType::fixedDays, {{4, 31}, {2, 30}}, {u"christmas"_s}, 2020, 2025)
                .isEmpty());
}

void SeasonalPickerTest::holidaysWithoutPhotosFollowTheFilterAndYears()
{
    // 26 December is the last of the three Christmas days. One photo on any of a holiday's days,
    // in any year of the range, is enough for the holiday to count as found.
    m_library->addAsset(AssetBuilder(u"xmas"_s).created(QDateTime(QDate(2021, 12, 26), QTime(18, 0), berlin)));
    m_library->addAsset(AssetBuilder(u"easter"_s).video().created(QDateTime(QDate(2024, 3, 31), QTime(10, 0), berlin)));
    const SeasonalPickerService picker(*m_library, m_clock, berlin);
    const QStringList keys{u"newYear"_s, u"easterSunday"_s, u"bogus"_s, u"christmas"_s, u"newYearsEve"_s};
    // Names come back in the order of the keys, and the unknown key contributes none.
    QCOMPARE(picker.holidaysWithoutPhotos(SeasonalRuleType::holiday, keys, 2020, 2025, {true, true, false}),
             (QStringList{u"Neujahr"_s, u"Silvester"_s}));
    // With videos switched off, the only Easter asset no longer counts, so Ostersonntag joins the
    // list.
    QCOMPARE(picker.holidaysWithoutPhotos(SeasonalRuleType::holiday, keys, 2020, 2025, {true, false, false}),
             (QStringList{u"Neujahr"_s, u"Ostersonntag"_s, u"Silvester"_s}));
    // Starting in 2022 leaves out the photo from 2021, so Weihnachten is now missing, while the
    // Easter video from 2024 still counts.
    QCOMPARE(picker.holidaysWithoutPhotos(SeasonalRuleType::holiday, keys, 2022, 2025, {true, true, false}),
             (QStringList{u"Neujahr"_s, u"Weihnachten"_s, u"Silvester"_s}));
    m_library->resetCallCounts();
    // Only holiday rules report names. A fixed-day rule or an empty key list must return at once,
    // without a query.
    QVERIFY(picker.holidaysWithoutPhotos(SeasonalRuleType::fixedDays, keys, 2020, 2025, {true, true, false}).isEmpty());
    QVERIFY(picker.holidaysWithoutPhotos(SeasonalRuleType::holiday, {}, 2020, 2025, {true, true, false}).isEmpty());
    QCOMPARE(m_library->callCount(FakePhotoLibrary::Call::fetchAssetsInDateRanges), 0);
}

void SeasonalPickerTest::missingPhotosMessageListsTheNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("message");
    // The null string stands for "no message", as opposed to an empty one.
    QTest::newRow("none") << QStringList() << QString();
    QTest::newRow("one") << QStringList{u"Neujahr"_s} << u"Keine Fotos für Neujahr gefunden."_s;
    QTest::newRow("two") << QStringList{u"Neujahr"_s, u"Buß- und Bettag"_s}
                         << u"Keine Fotos für Neujahr, Buß- und Bettag gefunden."_s;
}

void SeasonalPickerTest::missingPhotosMessageListsTheNames()
{
    QFETCH(QStringList, names);
    QFETCH(QString, message);
    QCOMPARE(SeasonalPickerService::missingPhotosMessage(names).value_or(QString()), message);
    // The comparison above cannot tell a missing message from an empty one, since null and empty
    // strings compare equal. This one can.
    QCOMPARE(SeasonalPickerService::missingPhotosMessage(names).has_value(), !message.isNull());
}

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// below, after the class definition.
TAVRINO_TEST_MAIN(SeasonalPickerTest)
#include "tst_seasonalpicker.moc"
