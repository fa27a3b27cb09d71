// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/QuickPlaylistService.h"
#include "model/MediaItem.h"
#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "platform/system/Scheduler.h"
#include "support/AssetBuilder.h"
#include "support/FakePhotoLibrary.h"
#include "support/TemporaryStore.h"
#include "support/TestEnvironment.h"
#include "support/TestTimes.h"

#include <QtTest>

using namespace tavrino;
using namespace Qt::StringLiterals;
using test::AssetBuilder;
using test::berlin;
using test::localTime;
using test::santiago;
using test::utc;

namespace {

// "today", "yesterday", "7" or "30".
DateRange presetRange(const QuickPlaylistService &quick, const QString &preset)
{
    if (preset == u"today")
        return quick.todayInterval();
    if (preset == u"yesterday")
        return quick.yesterdayInterval();
    // Any text other than the three names checked here means thirty days, so a mistyped preset in
    // a row shows up only as a wrong range.
    return preset == u"7" ? quick.lastSevenDaysInterval() : quick.lastThirtyDaysInterval();
}

// Writes the items as "identifier@order" in the order items() returns them, for instance "p@0
// v@1". The tables below use the same notation for what they expect.
QString describe(const Playlist &playlist)
{
    QStringList parts;
    for (const MediaItem *item : playlist.items())
        parts << QStringLiteral("%1@%2").arg(item->localIdentifier()).arg(item->order());
    return parts.join(QLatin1Char(' '));
}

// A holiday rule with a single key and the display name that seasonal playlists take as their own
// name.
SeasonalRule christmasRule()
{
    return {SeasonalRuleType::holiday, {}, {u"christmas"_s}, u"Weihnachten"_s};
}

} // namespace

// Tests the quick playlists: date ranges, fetching by range, and creating or extending playlists
// from assets, entries, albums and seasonal rules. Each test function and each data row starts
// with a new store and an empty photo library, made in init() and dropped in cleanup(). Time comes
// from the store's fake clock, which a test sets or advances itself.
class QuickPlaylistsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rangesAreHalfOpenLocalDays_data();
    void rangesAreHalfOpenLocalDays();
    void rangesAreNamedByTheirLocalDays_data();
    void rangesAreNamedByTheirLocalDays();
    void presetsAroundMidnightChanges_data();
    void presetsAroundMidnightChanges();
    void rangeFetchIncludesStartNotEnd();
    void addingSkipsPresentAndAppendsAfterLast_data();
    void addingSkipsPresentAndAppendsAfterLast();
    void additionInTurnsHandsOverAfterItsLastSlice_data();
    void additionInTurnsHandsOverAfterItsLastSlice();
    void createFromEntriesNumbersInListOrder();
    void addAlbumLinksAlbumAndClearsRule();
    void createFromAlbumIsLinkedAndDateOrdered();
    void storingRuleClearsAlbumLink();
    void seasonalPlaylistWithoutMatchesCarriesRule();

private:
    // Builds a new service on each call, bound to the current store and library. The German locale
    // is fixed, so the names of ranges do not depend on the machine's settings.
    QuickPlaylistService service(const QTimeZone &zone = berlin) const
    {
        return QuickPlaylistService(*m_library, m_store->clock, zone, QLocale(QLocale::German, QLocale::Germany));
    }

    // Declared before the library, which is built on this store's scheduler; members are destroyed
    // in reverse order, so the library would go first here too.
    std::unique_ptr<test::TemporaryStore> m_store;
    std::unique_ptr<FakePhotoLibrary> m_library;
};

void QuickPlaylistsTest::init()
{
    m_store = std::make_unique<test::TemporaryStore>(ModelSchema::schema());
    // On this day the clocks in Berlin go forward, so even the default "today" has only 23 hours.
    m_store->clock.setNow(localTime(2024, 3, 31, 12, 0));
    m_library = std::make_unique<FakePhotoLibrary>(m_store->scheduler);
}

void QuickPlaylistsTest::cleanup()
{
    // The library goes first, because it was given the scheduler of the store.
    m_library.reset();
    m_store.reset();
}

void QuickPlaylistsTest::rangesAreHalfOpenLocalDays_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QByteArray>("zoneId");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    // Real elapsed hours, so that a range crossing a clock change differs from a multiple of 24.
    QTest::addColumn<qint64>("hours");
    const QDateTime now = localTime(2024, 3, 31, 12, 0);
    QTest::newRow("today, 23 hours") << u"today"_s << now << QByteArray("Europe/Berlin") << localTime(2024, 3, 31)
                                     << localTime(2024, 4, 1) << qint64(23);
    QTest::newRow("yesterday") << u"yesterday"_s << now << QByteArray("Europe/Berlin") << localTime(2024, 3, 30)
                               << localTime(2024, 3, 31) << qint64(24);
    // The range holds the seven days before today and today itself: eight local days from 24 March
    // up to 1 April, less the hour lost on 31 March, so 191 hours.
    QTest::newRow("last 7 days") << u"7"_s << now << QByteArray("Europe/Berlin") << localTime(2024, 3, 24)
                                 << localTime(2024, 4, 1) << qint64(8 * 24 - 1);
    // Likewise thirty days plus today: 31 local days, less one hour, make 743.
    QTest::newRow("last 30 days") << u"30"_s << now << QByteArray("Europe/Berlin") << localTime(2024, 3, 1)
                                  << localTime(2024, 4, 1) << qint64(31 * 24 - 1);
    // Exactly 00:00 belongs to the day that begins, not to the one that ends. This day has 25
    // hours because the clocks go back.
    QTest::newRow("just after midnight") << u"today"_s << localTime(2024, 10, 27, 0, 0) << QByteArray("Europe/Berlin")
                                         << localTime(2024, 10, 27) << localTime(2024, 10, 28) << qint64(25);
    // Santiago skips 00:00 on 8 September 2024: that day starts at 01:00.
    const QDateTime skipped(QDate(2024, 9, 8), QTime(1, 0), santiago);
    QTest::newRow("skipped midnight") << u"today"_s << QDateTime(QDate(2024, 9, 8), QTime(9, 0), santiago)
                                      << QByteArray("America/Santiago") << skipped
                                      << QDateTime(QDate(2024, 9, 9), QTime(0, 0), santiago) << qint64(23);
    // Yesterday ends where today starts and must itself begin at 01:00, not at a midnight that
    // does not exist.
    QTest::newRow("day after skipped midnight")
        << u"yesterday"_s << QDateTime(QDate(2024, 9, 9), QTime(9, 0), santiago) << QByteArray("America/Santiago")
        << skipped << QDateTime(QDate(2024, 9, 9), QTime(0, 0), santiago) << qint64(23);
}

void QuickPlaylistsTest::rangesAreHalfOpenLocalDays()
{
    QFETCH(QString, preset);
    QFETCH(QDateTime, now);
    QFETCH(QByteArray, zoneId);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(qint64, hours);
    // Replaces the time set in init(); it has to happen before the intervals are asked for.
    m_store->clock.setNow(now);
    const QuickPlaylistService quick = service(QTimeZone(zoneId));
    const DateRange range = presetRange(quick, preset);
    QCOMPARE(range.start, start);
    QCOMPARE(range.end, end);
    // Counts elapsed seconds, not wall-clock time, so the hour gained or lost in a clock change
    // shows up.
    QCOMPARE(range.start.secsTo(range.end), hours * 3600);
}

void QuickPlaylistsTest::rangesAreNamedByTheirLocalDays_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QString>("name");
    // The end is exclusive: a range up to 00:00 on 1 April names only 31 March.
    QTest::newRow("today") << localTime(2024, 3, 31) << localTime(2024, 4, 1) << u"31.03.2024"_s;
    QTest::newRow("yesterday") << localTime(2024, 3, 30) << localTime(2024, 3, 31) << u"30.03.2024"_s;
    // The second date is the last day inside the range, not the day its end falls on.
    QTest::newRow("last 7 days") << localTime(2024, 3, 24) << localTime(2024, 4, 1) << u"24.03.2024 – 31.03.2024"_s;
    QTest::newRow("last day and today") << localTime(2024, 3, 30) << localTime(2024, 4, 1)
                                        << u"30.03.2024 – 31.03.2024"_s;
    // A range need not cover whole days; one that stays within a day gets that day's date alone.
    QTest::newRow("hours within a day") << localTime(2024, 3, 31, 8) << localTime(2024, 3, 31, 20) << u"31.03.2024"_s;
    // 25 hours long, yet one local day, so there is one date and no dash.
    QTest::newRow("long day of the change back")
        << localTime(2024, 10, 27) << localTime(2024, 10, 28) << u"27.10.2024"_s;
}

void QuickPlaylistsTest::rangesAreNamedByTheirLocalDays()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QString, name);
    QCOMPARE(service().playlistNameForInterval({start, end}), name);
}

void QuickPlaylistsTest::presetsAroundMidnightChanges_data()
{
    QTest::addColumn<QByteArray>("zoneId");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QString>("name");
    const QByteArray berlinId("Europe/Berlin");
    // Noon in Berlin on the day the clocks go forward. Today starts at UTC+1, hence 23:00 UTC the
    // evening before, and ends at UTC+2, hence 22:00 UTC.
    const QDateTime berlinNow = utc("2024-03-31T10:00:00Z");
    QTest::newRow("Berlin, today") << berlinId << berlinNow << u"today"_s << utc("2024-03-30T23:00:00Z")
                                   << utc("2024-03-31T22:00:00Z") << u"31.03.2024"_s;
    QTest::newRow("Berlin, last 7 days") << berlinId << berlinNow << u"7"_s << utc("2024-03-23T23:00:00Z")
                                         << utc("2024-03-31T22:00:00Z") << u"24.03.2024 – 31.03.2024"_s;

    // Santiago skips 00:00 on 8 September 2024: that day runs from 01:00 to the next midnight.
    const QByteArray santiagoId("America/Santiago");
    // 10:00 in Santiago, which is at UTC-3 once the clock has jumped.
    const QDateTime skipDay = utc("2024-09-08T13:00:00Z");
    // The jump happens at 04:00 UTC, where 00:00 at UTC-4 becomes 01:00 at UTC-3. The next
    // midnight is at 03:00 UTC, 23 hours later.
    QTest::newRow("Santiago, today") << santiagoId << skipDay << u"today"_s << utc("2024-09-08T04:00:00Z")
                                     << utc("2024-09-09T03:00:00Z") << u"08.09.2024"_s;
    // The end is the same instant as the start of the row above, so the two days neither overlap
    // nor leave a gap.
    QTest::newRow("Santiago, yesterday") << santiagoId << skipDay << u"yesterday"_s << utc("2024-09-07T04:00:00Z")
                                         << utc("2024-09-08T04:00:00Z") << u"07.09.2024"_s;
    // The start is still at UTC-4 and the end already at UTC-3, so the days must be counted on the
    // calendar and not as multiples of 24 hours.
    QTest::newRow("Santiago, last 7 days") << santiagoId << skipDay << u"7"_s << utc("2024-09-01T04:00:00Z")
                                           << utc("2024-09-09T03:00:00Z") << u"01.09.2024 – 08.09.2024"_s;
    // Thirty days before 8 September is 9 August; today comes on top.
    QTest::newRow("Santiago, last 30 days") << santiagoId << skipDay << u"30"_s << utc("2024-08-09T04:00:00Z")
                                            << utc("2024-09-09T03:00:00Z") << u"09.08.2024 – 08.09.2024"_s;
    // The shortened day seen from the next morning: its start stays at 01:00 local time and its
    // name still shows 8 September.
    QTest::newRow("Santiago, the day after")
        << santiagoId << utc("2024-09-09T13:00:00Z") << u"yesterday"_s << utc("2024-09-08T04:00:00Z")
        << utc("2024-09-09T03:00:00Z") << u"08.09.2024"_s;

    // Havana turns 01:00 back to 00:00 on 1 November 2015: the day begins at the first midnight.
    const QByteArray havanaId("America/Havana");
    // Noon in Havana, after the clock has been turned back.
    const QDateTime repeatDay = utc("2015-11-01T17:00:00Z");
    // The day runs from the first midnight at UTC-4 to the next day's at UTC-5, which makes 25
    // hours.
    QTest::newRow("Havana, today") << havanaId << repeatDay << u"today"_s << utc("2015-11-01T04:00:00Z")
                                   << utc("2015-11-02T05:00:00Z") << u"01.11.2015"_s;
    // It is 00:30 for the first time, half an hour before the clock goes back. The range must be
    // the same as at noon.
    QTest::newRow("Havana, between the midnights")
        << havanaId << utc("2015-11-01T04:30:00Z") << u"today"_s << utc("2015-11-01T04:00:00Z")
        << utc("2015-11-02T05:00:00Z") << u"01.11.2015"_s;
    // Yesterday must stop at the first midnight; stopping at the second would take an hour from
    // today.
    QTest::newRow("Havana, yesterday") << havanaId << repeatDay << u"yesterday"_s << utc("2015-10-31T04:00:00Z")
                                       << utc("2015-11-01T04:00:00Z") << u"31.10.2015"_s;
    QTest::newRow("Havana, last 7 days") << havanaId << repeatDay << u"7"_s << utc("2015-10-25T04:00:00Z")
                                         << utc("2015-11-02T05:00:00Z") << u"25.10.2015 – 01.11.2015"_s;
    // The 25-hour day seen from the next noon: both midnights lie within yesterday.
    QTest::newRow("Havana, the day after")
        << havanaId << utc("2015-11-02T17:00:00Z") << u"yesterday"_s << utc("2015-11-01T04:00:00Z")
        << utc("2015-11-02T05:00:00Z") << u"01.11.2015"_s;
    // At 05:00 UTC the clock goes from 00:00 to 01:00, so the day starts there and lasts 23 hours.
    QTest::newRow("Havana, midnight skipped")
        << havanaId << utc("2015-03-08T17:00:00Z") << u"today"_s << utc("2015-03-08T05:00:00Z")
        << utc("2015-03-09T04:00:00Z") << u"08.03.2015"_s;

    // The Azores change between UTC-1 and UTC+0 at 01:00 UTC. In autumn the clock falls back from
    // 01:00 to 00:00, in spring it jumps from 00:00 to 01:00, so both changes touch midnight.
    const QByteArray azoresId("Atlantic/Azores");
    // Starts at the first midnight, still at UTC+0, and ends at one at UTC-1: 25 hours.
    QTest::newRow("Azores, midnight repeated")
        << azoresId << utc("2024-10-27T13:00:00Z") << u"today"_s << utc("2024-10-27T00:00:00Z")
        << utc("2024-10-28T01:00:00Z") << u"27.10.2024"_s;
    QTest::newRow("Azores, last 7 days") << azoresId << utc("2024-10-27T13:00:00Z") << u"7"_s
                                         << utc("2024-10-20T00:00:00Z") << utc("2024-10-28T01:00:00Z")
                                         << u"20.10.2024 – 27.10.2024"_s;
    // Starts at 01:00 local time, right after the gap, and ends at a midnight at UTC+0: 23 hours.
    QTest::newRow("Azores, midnight skipped")
        << azoresId << utc("2024-03-31T12:00:00Z") << u"today"_s << utc("2024-03-31T01:00:00Z")
        << utc("2024-04-01T00:00:00Z") << u"31.03.2024"_s;
    // A normal day of 24 hours whose end is not a midnight but the instant of the jump. Its name
    // must still be 30 March alone.
    QTest::newRow("Azores, before the gap")
        << azoresId << utc("2024-03-31T12:00:00Z") << u"yesterday"_s << utc("2024-03-30T01:00:00Z")
        << utc("2024-03-31T01:00:00Z") << u"30.03.2024"_s;
}

// The presets and the names of their ranges, where a day begins after a skipped midnight or at
// the first of two.
void QuickPlaylistsTest::presetsAroundMidnightChanges()
{
    QFETCH(QByteArray, zoneId);
    QFETCH(QDateTime, now);
    QFETCH(QString, preset);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QString, name);
    m_store->clock.setNow(now);
    const QuickPlaylistService quick = service(QTimeZone(zoneId));
    const DateRange range = presetRange(quick, preset);
    QCOMPARE(range.start.toUTC(), start);
    QCOMPARE(range.end.toUTC(), end);
    // Names the very range the preset returned, so a day starting at 01:00 still has to get its
    // own date.
    QCOMPARE(quick.playlistNameForInterval(range), name);
}

void QuickPlaylistsTest::rangeFetchIncludesStartNotEnd()
{
    // One millisecond before the start is out, and so is the asset exactly at the end; the one
    // exactly at the start is in.
    m_library->addAsset(AssetBuilder(u"before"_s).created(localTime(2024, 3, 31).addMSecs(-1)));
    m_library->addAsset(AssetBuilder(u"end"_s).created(localTime(2024, 4, 1)));
    m_library->addAsset(AssetBuilder(u"late"_s).video().created(localTime(2024, 3, 31, 23, 59)));
    m_library->addAsset(AssetBuilder(u"start"_s).created(localTime(2024, 3, 31)).favorite());
    const QuickPlaylistService quick = service();
    QStringList ids;
    for (const PhotoAsset &asset : quick.fetchAssetsInInterval(quick.todayInterval(), {true, true, false}))
        ids << asset.localIdentifier;
    // The result is sorted by creation date, oldest first: "late" was added to the library before
    // "start" but comes after it.
    QCOMPARE(ids, (QStringList{u"start"_s, u"late"_s}));
    // Videos only leaves "late".
    QCOMPARE(quick.fetchAssetsInInterval(quick.todayInterval(), {false, true, false}).size(), 1);
    // Favourites without a chosen type leaves "start".
    QCOMPARE(quick.fetchAssetsInInterval(quick.todayInterval(), {false, false, true}).size(), 1);
}

void QuickPlaylistsTest::addingSkipsPresentAndAppendsAfterLast_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<QStringList>("assets");
    // The first number counts the assets added, the second those skipped because the playlist
    // already had them.
    QTest::addColumn<AddCounts>("counts");
    QTest::addColumn<QString>("result");
    const QString five = u"a@0 b@1 c@2 d@3 e@4"_s;
    QTest::newRow("all present") << five << QStringList{u"c"_s, u"a"_s} << AddCounts{0, 2} << five;
    // The skipped asset takes no number, so x and y get 5 and 6 without a gap, and a keeps its
    // place.
    QTest::newRow("after five") << five << QStringList{u"x"_s, u"a"_s, u"y"_s} << AddCounts{2, 1}
                                << five + u" x@5 y@6"_s;
    // Numbering goes on from the highest order, 9, and not from the number of items, 2.
    QTest::newRow("after a large order") << u"a@0 b@9"_s << QStringList{u"x"_s} << AddCounts{1, 0} << u"a@0 b@9 x@10"_s;
    // Here the number of items wins: the highest order plus one would be 1, but three items are
    // present, so x gets 3.
    QTest::newRow("after repeated orders")
        << u"a@0 b@0 c@0"_s << QStringList{u"x"_s} << AddCounts{1, 0} << u"a@0 b@0 c@0 x@3"_s;
    // Duplicates within one call count as well: the first x is added, the second is skipped as
    // present.
    QTest::newRow("twice in one call") << QString() << QStringList{u"x"_s, u"x"_s} << AddCounts{1, 1} << u"x@0"_s;
    QTest::newRow("nothing") << u"a@0"_s << QStringList() << AddCounts{0, 0} << u"a@0"_s;
}

void QuickPlaylistsTest::addingSkipsPresentAndAppendsAfterLast()
{
    QFETCH(QString, items);
    QFETCH(QStringList, assets);
    QFETCH(AddCounts, counts);
    QFETCH(QString, result);
    auto *playlist = new Playlist(u"Liste"_s, {}, m_store->clock);
    // Without SkipEmptyParts an empty column would yield one empty part, and fields[1] below would
    // be out of range.
    for (const QString &item : items.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList fields = item.split(QLatin1Char('@'));
        (new MediaItem(QUuid::createUuid(), fields[0], MediaKind::photo, fields[1].toLongLong()))
            ->setPlaylist(playlist);
    }
    m_store->context().insert(playlist);
    QList<PhotoAsset> photos;
    for (const QString &asset : assets)
        photos << AssetBuilder(asset);
    // Remembered before the clock moves, so that a changed time stamp would show.
    const QDateTime updatedAt = playlist->updatedAt();
    m_store->clock.advance(std::chrono::minutes(1));
    QCOMPARE(service().addAssetsToPlaylist(photos, *playlist, m_store->context()), counts);
    QCOMPARE(describe(*playlist), result);
    // Adding assets leaves updatedAt untouched.
    QCOMPARE(playlist->updatedAt(), updatedAt);
    // The store holds just this playlist, so equal counts show that the new items reached the
    // context and none were left over.
    QCOMPARE(m_store->context().fetch<MediaItem>().size(), playlist->items().size());
}

void QuickPlaylistsTest::additionInTurnsHandsOverAfterItsLastSlice_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("doneAtOnce");
    // The sizes are given in terms of the constant, so the rows keep covering the limits if it
    // changes.
    const qsizetype slice = QuickPlaylistService::entriesPerTurn;
    // Up to one full slice the task finishes within the call itself; a single entry more needs a
    // further turn.
    QTest::newRow("nothing") << qsizetype(0) << true;
    QTest::newRow("one slice") << slice << true;
    QTest::newRow("one slice and one") << slice + 1 << false;
    QTest::newRow("two slices") << slice * 2 << false;
}

void QuickPlaylistsTest::additionInTurnsHandsOverAfterItsLastSlice()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, doneAtOnce);
    auto *playlist = new Playlist(u"Liste"_s, {}, m_store->clock);
    m_store->context().insert(playlist);
    // Identifiers and expected orders run together from 0, so a slice added twice, lost or out of
    // order changes the description.
    QList<AssetEntry> entries;
    QStringList expected;
    for (qsizetype i = 0; i < size; ++i) {
        entries.append({u"IMG_%1"_s.arg(i), MediaKind::photo});
        expected << u"IMG_%1@%2"_s.arg(i).arg(i);
    }
    QCoro::Task<std::optional<AddCounts>> adding = QuickPlaylistService::addEntriesInTurns(
        entries, playlist, &m_store->context(), m_store->scheduler);
    // The task runs at once up to its first suspension, so this shows whether it had to suspend at
    // all.
    QCOMPARE(adding.isReady(), doneAtOnce);
    // Each turn of the event loop is a zero-delay timer: a probe that schedules itself again runs
    // between two of the addition's. The caller goes on in a turn after the last slice's.
    bool sawAllItemsBeforeTheEnd = false;
    // A std::function, because the lambda has to pass itself on. It captures locals by reference,
    // so no call of it may be left pending when the function returns; it therefore stops
    // scheduling itself once the task is ready.
    std::function<void()> probe = [&] {
        if (adding.isReady())
            return;
        // Once true it stays true: at some point the playlist was complete while the task had not
        // yet finished.
        sawAllItemsBeforeTheEnd = sawAllItemsBeforeTheEnd || playlist->items().size() == size;
        m_store->scheduler.singleShot(Duration::zero(), playlist, probe);
    };
    probe();
    // The turns are timers without delay, so they are due without moving the clock.
    m_store->scheduler.runDue();
    QVERIFY(adding.isReady());
    // With one slice or less the probe finds the task ready on its first call and the flag stays
    // false. Otherwise the complete playlist must be visible before the task ends, which proves
    // the separate last turn.
    QCOMPARE(sawAllItemsBeforeTheEnd, !doneAtOnce);
    // Moves the task away, so nothing may use "adding" after this line. It is ready already, so
    // there is nothing left to wait for.
    const std::optional<AddCounts> counts = QCoro::waitFor(std::move(adding));
    QCOMPARE(counts, std::optional(AddCounts{int(size), 0}));
    QCOMPARE(describe(*playlist), expected.join(QLatin1Char(' ')));
    // Every item has an id of its own, a random one by RFC 4122.
    QSet<QUuid> ids;
    for (const MediaItem *item : playlist->items()) {
        QCOMPARE(item->id().version(), QUuid::Random);
        QCOMPARE(item->id().variant(), QUuid::DCE);
        ids.insert(item->id());
    }
    // The set drops duplicates, so an equal size means that no id occurs twice.
    QCOMPARE(ids.size(), size);
}

void QuickPlaylistsTest::createFromEntriesNumbersInListOrder()
{
    Playlist *playlist = service().createPlaylistFromEntries(
        u"Neu"_s, {{u"b"_s, MediaKind::video}, {u"a"_s, MediaKind::panorama}}, m_store->context());
    // The list order counts, not the identifiers: b comes first and gets 0.
    QCOMPARE(describe(*playlist), u"b@0 a@1"_s);
    QCOMPARE(playlist->items().at(0)->kind(), MediaKind::video);
    QCOMPARE(playlist->createdAt(), m_store->clock.now());
    QCOMPARE(playlist->updatedAt(), m_store->clock.now());
    // A playlist made from loose entries has neither an album link nor a seasonal rule.
    QVERIFY(!playlist->referencedAlbumLocalIdentifier());
    QVERIFY(!playlist->seasonalRuleJSON());
    QCOMPARE(m_store->context().fetch<Playlist>(), QList<Playlist *>{playlist});
    // The new playlist is inserted but not saved, so saving is left to the caller.
    QVERIFY(m_store->context().hasChanges());
}

void QuickPlaylistsTest::addAlbumLinksAlbumAndClearsRule()
{
    // The album lists v before p, but p is a day older; the result at the end shows which order
    // counts.
    m_library->addAsset(AssetBuilder(u"v"_s).video().created(localTime(2024, 1, 2)));
    m_library->addAsset(AssetBuilder(u"p"_s).created(localTime(2024, 1, 1)));
    // The title is left empty on purpose, for the fallback checked below.
    m_library->addAlbum(u"album:Ski"_s, QString(), {u"v"_s, u"p"_s});
    auto *playlist = new Playlist(u"Liste"_s, {}, m_store->clock);
    playlist->setSeasonalRule(christmasRule());
    m_store->context().insert(playlist);
    // Moves time on after creation, so that a renewed updatedAt can be told from the old one.
    m_store->clock.advance(std::chrono::minutes(1));

    const PhotoCollection album = *m_library->fetchCollection(u"album:Ski"_s);
    // Photos only of an album with none still links it.
    QCOMPARE(service().addAlbumToPlaylist(album, {false, false, true}, *playlist, m_store->context()),
             (AddCounts{0, 0}));
    // Neither asset is a favourite, so nothing was added, yet the link is set.
    QCOMPARE(playlist->referencedAlbumLocalIdentifier(), std::optional(u"album:Ski"_s));
    // An album without a title is stored under the name "Album".
    QCOMPARE(playlist->referencedAlbumTitle(), std::optional(u"Album"_s));
    // An album link and a seasonal rule exclude each other: linking removes both the rule and its
    // display name.
    QVERIFY(!playlist->seasonalRuleJSON());
    QVERIFY(!playlist->seasonalRuleDisplayName());
    // Unlike adding loose assets, adding an album renews updatedAt.
    QCOMPARE(playlist->updatedAt(), m_store->clock.now());
    // The call saves the context itself, so no changes are pending.
    QVERIFY(!m_store->context().hasChanges());
    // Linking the same album again is allowed, and the assets are numbered by creation date, not
    // in album order.
    QCOMPARE(service().addAlbumToPlaylist(album, {true, true, false}, *playlist, m_store->context()),
             (AddCounts{2, 0}));
    QCOMPARE(describe(*playlist), u"p@0 v@1"_s);
}

void QuickPlaylistsTest::createFromAlbumIsLinkedAndDateOrdered()
{
    m_library->addAsset(AssetBuilder(u"v"_s).video().created(localTime(2024, 1, 2)));
    m_library->addAsset(AssetBuilder(u"p"_s).created(localTime(2024, 1, 1)));
    m_library->addAlbum(u"album:Ski"_s, u"Ski 2024"_s, {u"v"_s, u"p"_s});
    const PhotoCollection album = *m_library->fetchCollection(u"album:Ski"_s);
    Playlist *all = service().createPlaylistFromAlbum(album, {true, true, false}, m_store->context());
    // The playlist takes the album's title as its name.
    QCOMPARE(all->name(), u"Ski 2024"_s);
    QCOMPARE(describe(*all), u"p@0 v@1"_s);
    QCOMPARE(all->referencedAlbumLocalIdentifier(), std::optional(u"album:Ski"_s));
    QCOMPARE(all->referencedAlbumTitle(), std::optional(u"Ski 2024"_s));
    // A filter that nothing passes still creates the playlist, empty but linked.
    Playlist *none = service().createPlaylistFromAlbum(album, {false, false, true}, m_store->context());
    QVERIFY(none->items().isEmpty());
    QCOMPARE(none->referencedAlbumLocalIdentifier(), std::optional(u"album:Ski"_s));
}

void QuickPlaylistsTest::storingRuleClearsAlbumLink()
{
    auto *playlist = new Playlist(u"Liste"_s, {}, m_store->clock);
    playlist->setReferencedAlbumLocalIdentifier(u"album:Ski"_s);
    playlist->setReferencedAlbumTitle(u"Ski"_s);
    m_store->context().insert(playlist);
    // Saved first, so the rule is stored into a playlist that already exists with its link.
    QVERIFY(m_store->context().save().succeeded());
    const QDateTime updatedAt = playlist->updatedAt();
    m_store->clock.advance(std::chrono::minutes(1));
    QuickPlaylistService::storeSeasonalRule(christmasRule(), *playlist);
    // The reverse of linking an album: storing a rule removes both the link and the album title.
    QVERIFY(!playlist->referencedAlbumLocalIdentifier());
    QVERIFY(!playlist->referencedAlbumTitle());
    QCOMPARE(playlist->seasonalRuleDisplayName(), std::optional(u"Weihnachten"_s));
    QCOMPARE(playlist->seasonalRule()->holidayKeys, QStringList{u"christmas"_s});
    // Storing a rule does not renew updatedAt, although the clock has moved on a minute.
    QCOMPARE(playlist->updatedAt(), updatedAt);
}

void QuickPlaylistsTest::seasonalPlaylistWithoutMatchesCarriesRule()
{
    // Two photos and no video, so the videos-only filter below finds nothing.
    m_library->addAsset(AssetBuilder(u"summer"_s).created(localTime(2019, 7, 1, 12)));
    m_library->addAsset(AssetBuilder(u"xmas"_s).created(localTime(2020, 12, 25, 23, 30)));
    Playlist *empty = service().createSeasonalPlaylist(christmasRule(), {false, true, false}, m_store->context());
    // The name comes from the rule's display name, and the rule is stored even though no item
    // matched.
    QCOMPARE(empty->name(), u"Weihnachten"_s);
    QVERIFY(empty->items().isEmpty());
    QCOMPARE(empty->seasonalRuleDisplayName(), std::optional(u"Weihnachten"_s));
    QVERIFY(!empty->referencedAlbumLocalIdentifier());
    Playlist *found = service().createSeasonalPlaylist(christmasRule(), {true, true, false}, m_store->context());
    // The rule matches across years: the clock stands in 2024 and the photo is from 25 December
    // 2020. The summer photo stays out.
    QCOMPARE(describe(*found), u"xmas@0"_s);
}

TAVRINO_TEST_MAIN(QuickPlaylistsTest)
#include "tst_quickplaylists.moc"
