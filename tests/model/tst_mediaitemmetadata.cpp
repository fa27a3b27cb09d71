// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/MediaItem.h"
#include "model/MediaItemMetadata.h"
#include "platform/photos/FolderLibraryHarness.h"
#include "support/AssetBuilder.h"
#include "support/FakeClock.h"
#include "support/FakePhotoLibrary.h"
#include "support/FakeScheduler.h"
#include "support/TestEnvironment.h"
#include "support/TestTimes.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace tavrino;
using namespace Qt::StringLiterals;
using test::AssetBuilder;
using test::berlin;
using test::localTime;
using test::santiago;

// Checks the facts read about media items from a photo library: duration text, creation dates,
// favourite and location flags, and the text of a date range. Most tests ask a fake library that
// is rebuilt with the same four assets before each run, and its call counter shows that a whole
// list costs one query. The text tests need no library at all. The last test repeats the main
// reads on a folder of generated files, to show that the results hold for a real scan too.
class MediaItemMetadataTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void durationTextRoundsAndShowsOnlyPlausibleDurations_data();
    void durationTextRoundsAndShowsOnlyPlausibleDurations();
    void loadReadsTheAsset_data();
    void loadReadsTheAsset();
    void creationDatesComeFromOneQuery();
    void creationDateRangeSpansTheDatedItems_data();
    void creationDateRangeSpansTheDatedItems();
    void listsWithoutIdentifiersAskNothing();
    void dateRangeTextUsesTheDaysOfTheZone_data();
    void dateRangeTextUsesTheDaysOfTheZone();
    void readsTheFolderLibrary();

private:
    // The order of these members matters: the scheduler is built on the clock and the library on
    // the scheduler, and they are destroyed in reverse, so none outlives what it refers to.
    test::FakeClock m_clock;
    test::FakeScheduler m_scheduler{m_clock};
    std::unique_ptr<FakePhotoLibrary> m_library;
};

// Qt Test calls this before each test and each data row, so assets and call counts never carry
// over from one to the next.
void MediaItemMetadataTest::init()
{
    m_library = std::make_unique<FakePhotoLibrary>(m_scheduler);
    // On this day Berlin's clocks jump from 02:00 to 03:00, so 03:30 lies just behind the gap and
    // an error in zone handling would show as a shifted hour.
    m_library->addAsset(
        AssetBuilder(u"dated.jpg"_s).created(localTime(2024, 3, 31, 3, 30)).favorite().located(52.5, 13.4));
    m_library->addAsset(AssetBuilder(u"undated.jpg"_s));
    m_library->addAsset(AssetBuilder(u"clip.mp4"_s).video(61.5).created(localTime(2023, 12, 31, 23, 59)));
    m_library->addAsset(AssetBuilder(u"late.jpg"_s).created(localTime(2024, 7, 1, 8, 0)));
}

void MediaItemMetadataTest::durationTextRoundsAndShowsOnlyPlausibleDurations_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<QString>("text");
    // A null string stands for "no text at all", which the test tells apart by isNull().
    const QString none;
    QTest::newRow("zero") << 0.0 << none;
    QTest::newRow("negative") << -3.0 << none;
    QTest::newRow("not a number") << std::nan("") << none;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << none;
    // The limit itself is still shown, as the last row proves; only values above it are dropped.
    QTest::newRow("beyond 10^7 s") << 1e7 + 1 << none;
    // Such a value fits no integer type, so the range has to be checked before the conversion,
    // which would otherwise be undefined.
    QTest::newRow("too large for a count") << 1e300 << none;
    // Zero gives no text but 0.4 gives 0:00, so the check for a positive duration is made on the
    // value before rounding.
    QTest::newRow("rounds to zero") << 0.4 << u"0:00"_s;
    // Rounding comes before the split into minutes and seconds: 59.5 becomes 60 and then 1:00,
    // where the other order could give 0:60.
    QTest::newRow("half rounds up") << 59.5 << u"1:00"_s;
    QTest::newRow("last minute text") << 3599.4 << u"59:59"_s;
    QTest::newRow("an hour") << 3600.0 << u"1:00:00"_s;
    // The form with hours is also chosen after rounding: 3599.5 becomes 3600, while 3599.4 above
    // stays at 3599, which is 59:59.
    QTest::newRow("rounds into the hour") << 3599.5 << u"1:00:00"_s;
    QTest::newRow("ten hours") << 36000.0 << u"10:00:00"_s;
    // 10,000,000 s are 2777 hours (9,997,200 s) with 2800 s left, which are 46 minutes and 40
    // seconds. Hours are not folded into days.
    QTest::newRow("longest shown") << 1e7 << u"2777:46:40"_s;
}

void MediaItemMetadataTest::durationTextRoundsAndShowsOnlyPlausibleDurations()
{
    QFETCH(double, duration);
    QFETCH(QString, text);
    MediaItemMetadata metadata;
    metadata.duration = duration;
    const std::optional<QString> formatted = metadata.formattedDuration();
    // Presence is compared first, so that the text is read only when there is one.
    QCOMPARE(formatted.has_value(), !text.isNull());
    if (formatted)
        QCOMPARE(*formatted, text);
}

void MediaItemMetadataTest::loadReadsTheAsset_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QDateTime>("creationDate");
    QTest::addColumn<double>("duration");
    QTest::addColumn<bool>("favorite");
    QTest::addColumn<bool>("location");
    QTest::newRow("dated favourite with place")
        << u"dated.jpg"_s << true << localTime(2024, 3, 31, 3, 30) << 0.0 << true << true;
    QTest::newRow("undated") << u"undated.jpg"_s << true << QDateTime() << 0.0 << false << false;
    QTest::newRow("video") << u"clip.mp4"_s << true << localTime(2023, 12, 31, 23, 59) << 61.5 << false << false;
    QTest::newRow("gone") << u"gone.jpg"_s << false << QDateTime() << 0.0 << false << false;
}

void MediaItemMetadataTest::loadReadsTheAsset()
{
    QFETCH(QString, identifier);
    QFETCH(bool, found);
    QFETCH(QDateTime, creationDate);
    QFETCH(double, duration);
    QFETCH(bool, favorite);
    QFETCH(bool, location);
    const std::optional<MediaItemMetadata> metadata = MediaItemMetadata::load(*m_library, identifier);
    QCOMPARE(metadata.has_value(), found);
    if (!metadata)
        return;
    // A missing date is turned into an invalid QDateTime, and invalid ones compare equal, so
    // undated rows need no branch of their own.
    QCOMPARE(metadata->creationDate.value_or(QDateTime()), creationDate);
    QCOMPARE(metadata->duration, duration);
    QCOMPARE(metadata->isFavorite, favorite);
    QCOMPARE(metadata->hasLocation, location);
}

void MediaItemMetadataTest::creationDatesComeFromOneQuery()
{
    m_library->resetCallCounts();
    // Five identifiers go in and two entries come out: the duplicate collapses, and the undated
    // and the missing asset get no entry rather than an invalid date.
    const QHash<QString, QDateTime> dates = MediaItemMetadata::creationDatesByIdentifier(
        *m_library, {u"dated.jpg"_s, u"undated.jpg"_s, u"gone.jpg"_s, u"dated.jpg"_s, u"clip.mp4"_s});
    QCOMPARE(m_library->callCount(FakePhotoLibrary::Call::fetchAssets), 1);
    const QHash<QString, QDateTime> expected{{u"dated.jpg"_s, localTime(2024, 3, 31, 3, 30)},
                                             {u"clip.mp4"_s, localTime(2023, 12, 31, 23, 59)}};
    QCOMPARE(dates, expected);
}

void MediaItemMetadataTest::creationDateRangeSpansTheDatedItems_data()
{
    QTest::addColumn<QStringList>("identifiers");
    QTest::addColumn<QDateTime>("earliest");
    QTest::addColumn<QDateTime>("latest");
    // Invalid dates in the expected columns mean that no range may be returned.
    QTest::newRow("all undated or gone") << QStringList{u"undated.jpg"_s, u"gone.jpg"_s} << QDateTime() << QDateTime();
    QTest::newRow("one dated") << QStringList{u"undated.jpg"_s, u"dated.jpg"_s} << localTime(2024, 3, 31, 3, 30)
                               << localTime(2024, 3, 31, 3, 30);
    // The earliest date stands third and the latest second, so taking the ends of the list would
    // fail.
    QTest::newRow("unsorted list") << QStringList{u"dated.jpg"_s, u"late.jpg"_s, u"clip.mp4"_s, u"undated.jpg"_s}
                                   << localTime(2023, 12, 31, 23, 59) << localTime(2024, 7, 1, 8, 0);
}

void MediaItemMetadataTest::creationDateRangeSpansTheDatedItems()
{
    QFETCH(QStringList, identifiers);
    QFETCH(QDateTime, earliest);
    QFETCH(QDateTime, latest);
    QList<MediaItem *> items;
    // These items belong to no context, so the test owns them here; the list of raw pointers only
    // borrows them and is valid as long as this vector.
    std::vector<std::unique_ptr<MediaItem>> owned;
    for (const QString &identifier : identifiers) {
        // The item is given no date, only an identifier to look one up by. That is why clip.mp4
        // can pass as a photo here.
        owned.push_back(std::make_unique<MediaItem>(QUuid::createUuid(), identifier, MediaKind::photo, 0));
        items.append(owned.back().get());
    }
    m_library->resetCallCounts();
    const auto range = MediaItemMetadata::creationDateRange(*m_library, items);
    QCOMPARE(m_library->callCount(FakePhotoLibrary::Call::fetchAssets), 1);
    QCOMPARE(range.has_value(), earliest.isValid());
    if (range) {
        QCOMPARE(range->first, earliest);
        QCOMPARE(range->second, latest);
    }
}

// Empty input has to return before the library is asked: the results are empty and the fetch count
// stays at zero.
void MediaItemMetadataTest::listsWithoutIdentifiersAskNothing()
{
    m_library->resetCallCounts();
    QVERIFY(MediaItemMetadata::creationDatesByIdentifier(*m_library, {}).isEmpty());
    QVERIFY(!MediaItemMetadata::creationDateRange(*m_library, {}));
    QCOMPARE(m_library->callCount(FakePhotoLibrary::Call::fetchAssets), 0);
}

void MediaItemMetadataTest::dateRangeTextUsesTheDaysOfTheZone_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QTimeZone>("zone");
    QTest::addColumn<QString>("text");
    // Both ends fall on one day, so the date is written once instead of as a range.
    QTest::newRow("same day") << localTime(2024, 3, 31, 8, 0) << localTime(2024, 3, 31, 20, 0) << berlin
                              << u"31. März 2024"_s;
    QTest::newRow("turn of the year") << localTime(2023, 12, 31, 12, 0) << localTime(2024, 1, 1, 12, 0) << berlin
                                      << u"31. Dezember 2023 – 1. Januar 2024"_s;
    // 23:30 in Berlin is already the next day in UTC: the zone decides the day, not UTC.
    QTest::newRow("late evening") << localTime(2024, 8, 1, 0, 10) << localTime(2024, 8, 1, 23, 30) << berlin
                                  << u"1. August 2024"_s;
    // Santiago's clocks jump from 00:00 to 01:00 on 8 September 2024.
    QTest::newRow("skipped midnight") << localTime(2024, 9, 7, 23, 0, santiago) << localTime(2024, 9, 8, 1, 0, santiago)
                                      << santiago << u"7. September 2024 – 8. September 2024"_s;
}

void MediaItemMetadataTest::dateRangeTextUsesTheDaysOfTheZone()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QTimeZone, zone);
    QFETCH(QString, text);
    // The locale is fixed, so the month names and the order of the date do not depend on the
    // machine running the test.
    QCOMPARE(MediaItemMetadata::dateRangeText(start, end, QLocale(QLocale::German, QLocale::Germany), zone), text);
}

void MediaItemMetadataTest::readsTheFolderLibrary()
{
    test::FolderLibraryHarness harness;
    // The time is given in UTC and the files below state an offset of 0 minutes, so the time read
    // back must be this very moment.
    const QDateTime taken(QDate(2023, 5, 14), QTime(9, 41), Qt::UTC);
    // The rating of 5 is what makes this photo a favourite below, and the position is what gives
    // it a location.
    harness.tree.photo(u"Urlaub/IMG_0001.jpg"_s,
                       {.dateTimeOriginal = taken,
                        .offsetTimeOriginalMinutes = 0,
                        .gps = media::GeoPosition{48.1, 11.6},
                        .rating = 5});
    harness.tree.photo(u"Urlaub/IMG_0002.jpg"_s,
                       {.dateTimeOriginal = taken.addDays(2), .offsetTimeOriginalMinutes = 0});
    harness.tree.clip(u"Urlaub/CLIP.mp4"_s, {.creationTime = taken.addDays(1)}, 2.0);
    // The files are written before the library is opened and scanned, so that the scan finds them.
    FolderPhotoLibrary &library = harness.openScanned();
    QCOMPARE(library.state(), LibraryState::ready);

    const auto photo = MediaItemMetadata::load(library, u"Urlaub/IMG_0001.jpg"_s);
    // QVERIFY leaves the test on failure, so the optional is not dereferenced when empty.
    QVERIFY(photo);
    QCOMPARE(photo->creationDate.value_or(QDateTime()), taken);
    QVERIFY(photo->isFavorite);
    QVERIFY(photo->hasLocation);
    const auto clip = MediaItemMetadata::load(library, u"Urlaub/CLIP.mp4"_s);
    QVERIFY(clip);
    QCOMPARE(clip->formattedDuration(), std::optional<QString>(u"0:02"_s));
    // On disk this path leads to the same photo, but an identifier has to match as it is written;
    // paths with detours find nothing.
    QVERIFY(!MediaItemMetadata::load(library, u"Urlaub/../Urlaub/IMG_0001.jpg"_s));

    // Four identifiers name two existing photos: one is missing and one is repeated.
    const QHash<QString, QDateTime> dates = MediaItemMetadata::creationDatesByIdentifier(
        library, {u"Urlaub/IMG_0002.jpg"_s, u"Urlaub/IMG_0001.jpg"_s, u"missing.jpg"_s, u"Urlaub/IMG_0001.jpg"_s});
    QCOMPARE(dates.size(), 2);
    QCOMPARE(dates.value(u"Urlaub/IMG_0002.jpg"_s), taken.addDays(2));
}

TAVRINO_TEST_MAIN(MediaItemMetadataTest)
#include "tst_mediaitemmetadata.moc"
