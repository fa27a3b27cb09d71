// SPDX-License-Identifier: GPL-3.0-or-later
#include "RowFixture.h"
#include "playlists/rows/MediaItemRowModel.h"

#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <limits>
#include <optional>

using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::test;

// Builds a MediaItemRowModel for a single playlist item and checks the texts, symbols and flags it
// offers. Each test fills a RowFixture with a fake library, geocoder and availability store, then
// makes the row with makeRow. Where library metadata matters, it calls load() and pumps the
// fixture through waitLoaded until loading ends. Tests that skip load() see only what the row
// derives from the item and the store. The expected strings are German and rest on the default
// locale set in initTestCase.
Q_DECLARE_METATYPE(std::optional<tavrino::PhotoAsset>)
Q_DECLARE_METATYPE(tavrino::MediaKind)

namespace {

// The trailing Z makes this 16:30 UTC. Berlin is two hours ahead in July, hence 18:30 in
// takenAtText; change the two constants together.
const QDateTime takenAt = QDateTime::fromString(u"2024-07-14T16:30:00Z"_s, Qt::ISODate);
// How the rows show `takenAt` in German in Berlin: medium date, short time.
const QString takenAtText = u"14.07.2024, 18:30"_s;
const GeoCoordinate berlin{52.52, 13.405};

// Only wires the row up; the caller starts the lookup with load(). The row receives pointers into
// the fixture, so tests declare the fixture first and the row is destroyed before it.
std::unique_ptr<MediaItemRowModel> makeRow(RowFixture &f, MediaItem *item)
{
    auto row = std::make_unique<MediaItemRowModel>();
    row->setItem(item);
    row->setAvailabilityStore(&f.availabilityStore);
    row->setServices(&f.services);
    return row;
}

void waitLoaded(RowFixture &f, const MediaItemRowModel &row)
{
    // The macro evaluates its expression again on each try, so the comma operator pumps the
    // fixture before every look at isLoading().
    QTRY_VERIFY((f.pump(), !row.isLoading()));
}

} // namespace

class MediaItemRowModelTest : public QObject
{
    Q_OBJECT

private slots:
    // Applies to QLocale objects constructed by default afterwards, so it has to run before a test
    // creates a row.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void showsWhatTheLibraryKnows_data()
    {
        QTest::addColumn<MediaKind>("kind");
        QTest::addColumn<std::optional<PhotoAsset>>("asset");
        QTest::addColumn<QString>("placeName");
        QTest::addColumn<QStringList>("expected"); // name, placeholder, badge, date, duration, place
        QTest::addColumn<bool>("favorite");
        QTest::addColumn<bool>("located");
        QTest::addColumn<QString>("accessibleText");
        QTest::addColumn<int>("placeLookups");

        // Marks a text that the row leaves empty; a null QString compares equal to an empty one.
        const QString none;
        // 75 seconds read as 1:15. This row also fixes the order of the spoken parts: kind, date,
        // duration, favourite, place, position.
        QTest::newRow("located favourite video of 75 s")
            << MediaKind::video
            << std::optional<PhotoAsset>(AssetBuilder(u"v"_s)
                                             .video(75)
                                             .favorite()
                                             .located(berlin.latitude, berlin.longitude)
                                             .created(takenAt))
            << u"Berlin, Berlin"_s
            << QStringList{u"Video"_s, u"video"_s, u"play.fill"_s, takenAtText, u"1:15"_s, u"Berlin, Berlin"_s} << true
            << true << u"Video, "_s + takenAtText + u", 1:15, Favorit, Aufnahmeort: Berlin, Berlin, Position 3"_s << 1;
        // A duration of 0 must leave the duration text empty instead of showing 0:00.
        QTest::newRow("photo with a duration of 0")
            << MediaKind::photo << std::optional<PhotoAsset>(AssetBuilder(u"v"_s).duration(0).created(takenAt)) << none
            << QStringList{u"Foto"_s, u"photo"_s, none, takenAtText, none, none} << false << false
            << u"Foto, "_s + takenAtText + u", Position 3"_s << 0;
        QTest::newRow("undated panorama")
            << MediaKind::panorama
            << std::optional<PhotoAsset>(AssetBuilder(u"v"_s).subtypes(MediaSubtype::photoPanorama).undated()) << none
            << QStringList{u"Panoramafoto"_s, u"pano"_s, none, none, none, none} << false << false
            << u"Panoramafoto, Position 3"_s << 0;
        // The empty place name makes the geocoder answer notFound. The lookup still counts as one
        // call, and the accessible text falls back from the place name to "Mit Standort".
        QTest::newRow("located Live Photo whose place has no name")
            << MediaKind::livePhoto
            << std::optional<PhotoAsset>(
                   AssetBuilder(u"v"_s).subtypes(MediaSubtype::photoLive).located(48.1, 11.6).created(takenAt))
            << none << QStringList{u"Live Photo"_s, u"livephoto"_s, u"livephoto"_s, takenAtText, none, none} << false
            << true << u"Live Photo, "_s + takenAtText + u", Mit Standort, Position 3"_s << 1;
        // No latitude reaches 200, so the geocoder must not be asked, yet the row still reports
        // that the asset has a location.
        QTest::newRow("location outside the globe")
            << MediaKind::photo << std::optional<PhotoAsset>(AssetBuilder(u"v"_s).located(200, 0).undated()) << none
            << QStringList{u"Foto"_s, u"photo"_s, none, none, none, none} << false << true
            << u"Foto, Mit Standort, Position 3"_s << 0;
        // Without an asset the kind texts and symbols still come from the item. The place name
        // given here goes unused, because answers are registered only for an existing asset.
        QTest::newRow("asset gone from the library")
            << MediaKind::video << std::optional<PhotoAsset>() << u"Berlin, Berlin"_s
            << QStringList{u"Video"_s, u"video"_s, u"play.fill"_s, none, none, none} << false << false
            << u"Video, Position 3"_s << 0;
    }

    void showsWhatTheLibraryKnows()
    {
        QFETCH(MediaKind, kind);
        QFETCH(std::optional<PhotoAsset>, asset);
        QFETCH(QString, placeName);
        QFETCH(QStringList, expected);
        QFETCH(bool, favorite);
        QFETCH(bool, located);
        QFETCH(QString, accessibleText);
        QFETCH(int, placeLookups);

        RowFixture f;
        if (asset) {
            f.library.addAsset(*asset);
            QImage picture(320, 240, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            f.library.setImage(asset->localIdentifier, picture);
            if (asset->location)
                f.geocoder.setAnswer(*asset->location,
                                     placeName.isEmpty() ? ReverseGeocoding::Result::notFound()
                                                         : ReverseGeocoding::Result::found(placeName));
        }
        // The last argument is the zero-based order: 2 shows as position 3.
        auto row = makeRow(f, f.item(u"v"_s, kind, 2));
        // Before load() the accessible text holds just the kind and the position.
        QCOMPARE(row->accessibleText(), expected.first() + u", Position 3"_s);

        row->load();
        waitLoaded(f, *row);

        QCOMPARE(row->kindName(), expected[0]);
        QCOMPARE(row->placeholderSymbol(), expected[1]);
        QCOMPARE(row->kindBadgeSymbol(), expected[2]);
        QCOMPARE(row->hasMetadata(), asset.has_value());
        QCOMPARE(row->hasThumbnail(), asset.has_value());
        QCOMPARE(row->dateText(), expected[3]);
        QCOMPARE(row->durationText(), expected[4]);
        QCOMPARE(row->locationNameText(), expected[5]);
        QCOMPARE(row->isFavorite(), favorite);
        QCOMPARE(row->hasLocation(), located);
        QCOMPARE(row->positionText(), u"#3"_s);
        QCOMPARE(row->accessibleText(), accessibleText);
        // Counts the requests that reached the geocoder, which shows that unlocated or impossible
        // coordinates cost none.
        QCOMPARE(f.geocoder.calls().size(), placeLookups);
    }

    void unknownKindTextReadsAsPhoto()
    {
        RowFixture f;
        MediaItem *item = f.item(u"v"_s, MediaKind::video);
        // The stored text is matched by exact case: "Video" is unknown and falls back to photo,
        // while followsItemAndStoreWithoutReloading sets "video" and gets a video.
        item->setKindRawValue(u"Video"_s);
        auto row = makeRow(f, item);
        QCOMPARE(row->kindName(), u"Foto"_s);
        QCOMPARE(row->placeholderSymbol(), u"photo"_s);
        QCOMPARE(row->kindBadgeSymbol(), QString());
    }

    // Reordering, a new kind text and the store's answers reach the row without a new lookup.
    void followsItemAndStoreWithoutReloading()
    {
        RowFixture f;
        f.library.addAsset(AssetBuilder(u"a"_s).created(takenAt));
        MediaItem *item = f.item(u"a"_s, MediaKind::photo, 0);
        auto row = makeRow(f, item);
        row->load();
        waitLoaded(f, *row);
        QCOMPARE(row->position(), 1);
        // The counters are cleared and the spy is created after the first load, so the zeros
        // checked at the end cover only the changes made below.
        f.library.resetCallCounts();
        QSignalSpy metadataLoads(row.get(), &MediaItemRowModel::metadataChanged);

        item->setOrder(5);
        QCOMPARE(row->position(), 6);
        QCOMPARE(row->positionText(), u"#6"_s);
        QCOMPARE(row->accessibleText(), u"Foto, "_s + takenAtText + u", Position 6"_s);

        f.setLocal(u"a"_s, false);
        QVERIFY(!row->isLocallyAvailable());
        // A change for another identifier must leave this row's state alone.
        f.setLocal(u"other"_s, true);
        QVERIFY(!row->isLocallyAvailable());
        f.setLocal(u"a"_s, true);
        QVERIFY(row->isLocallyAvailable());
        QCOMPARE(row->accessibleText(), u"Foto, "_s + takenAtText + u", Lokal verfügbar, Position 6"_s);

        item->setKindRawValue(u"video"_s);
        QCOMPARE(row->kindName(), u"Video"_s);
        QCOMPARE(row->accessibleText(), u"Video, "_s + takenAtText + u", Lokal verfügbar, Position 6"_s);

        QCOMPARE(metadataLoads.count(), 0);
        QCOMPARE(f.library.callCount(FakePhotoLibrary::Call::fetchAssets), 0);
    }

    // The store is filled before the row exists and no change follows, so the row has to read the
    // current state when it is given the store.
    void availabilityKnownBeforeTheRowAppears()
    {
        RowFixture f;
        f.setLocal(u"a"_s, true);
        auto row = makeRow(f, f.item(u"a"_s, MediaKind::photo));
        QVERIFY(row->isLocallyAvailable());
        QCOMPARE(row->accessibleText(), u"Foto, Lokal verfügbar, Position 1"_s);
    }

    void positionOfExtremeOrders_data()
    {
        QTest::addColumn<qint64>("order");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");

        constexpr qint64 largest = std::numeric_limits<qint64>::max();
        QTest::newRow("first") << qint64(0) << 1 << u"#1"_s;
        // 5000000000 + 1 does not fit an int, so position() stops at the largest int while the
        // text keeps the full number.
        QTest::newRow("beyond int") << qint64(5'000'000'000) << std::numeric_limits<int>::max() << u"#5000000001"_s;
        // Adding 1 to the largest qint64 would overflow, so the text stays at that value.
        QTest::newRow("largest") << largest << std::numeric_limits<int>::max() << u"#9223372036854775807"_s;
        // Negative orders are not clamped to the first position: -3 + 1 gives -2.
        QTest::newRow("negative") << qint64(-3) << -2 << u"#-2"_s;
    }

    void positionOfExtremeOrders()
    {
        QFETCH(qint64, order);
        QFETCH(int, position);
        QFETCH(QString, text);
        RowFixture f;
        auto row = makeRow(f, f.item(u"a"_s, MediaKind::photo, order));
        QCOMPARE(row->position(), position);
        QCOMPARE(row->positionText(), text);
        // mid(1) drops the leading "#", since the accessible text says "Position" instead.
        QVERIFY(row->accessibleText().endsWith(u"Position "_s + text.mid(1)));
    }

    // A row that leaves the screen while its thumbnail loads asks for no place; one that leaves
    // while its place is queued withdraws that lookup.
    void leavingMidLoadCancels_data()
    {
        QTest::addColumn<bool>("duringPlaceLookup");
        QTest::newRow("while loading the thumbnail") << false;
        QTest::newRow("while the place lookup waits") << true;
    }

    void leavingMidLoadCancels()
    {
        QFETCH(bool, duringPlaceLookup);
        RowFixture f;
        f.library.addAsset(AssetBuilder(u"a"_s).located(berlin.latitude, berlin.longitude).created(takenAt));
        // An answer takes a second of scheduler time, so a lookup stays open until the test
        // advances the clock.
        f.geocoder.setLatency(std::chrono::seconds(1));
        f.geocoder.setDefaultAnswer(ReverseGeocoding::Result::found(u"Berlin, Berlin"_s));
        // Another window's lookup keeps the service busy, so the row's waits in the queue.
        std::optional<std::optional<QString>> otherAnswer;
        // The coroutine outlives the temporary lambda, which is why it captures nothing and takes
        // what it needs as parameters. The references point to objects declared earlier that
        // outlive the task. The outer optional records that an answer came, the inner one whether
        // it held a name.
        QCoro::Task<> other = [](LocationNameService &names, auto &answer) -> QCoro::Task<> {
            answer = co_await names.placeName(10.0, 10.0, &answer);
        }(f.placeNames, otherAnswer);

        auto row = makeRow(f, f.item(u"a"_s, MediaKind::photo));
        QSignalSpy metadata(row.get(), &MediaItemRowModel::metadataChanged);
        row->load();
        // Only what is due now runs: the other lookup keeps the service busy meanwhile.
        if (duringPlaceLookup)
            QTRY_COMPARE((f.scheduler.runDue(), metadata.count()), 1);
        // Destroying the row stands for scrolling it off the screen in the middle of its load.
        row.reset();
        // Lets work in the thread pool finish and delivers its events while the row is already
        // gone, before the clock moves.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        // Five seconds cover the other window's one-second lookup and leave time for a lookup of
        // the row to show up if it had not been withdrawn.
        f.scheduler.advance(std::chrono::seconds(5));
        QCoreApplication::processEvents();

        QVERIFY(otherAnswer.has_value());
        QCOMPARE(f.geocoder.calls().size(), 1);
        QCOMPARE(f.geocoder.calls().first().coordinate, (GeoCoordinate{10.0, 10.0}));
    }
};

QTEST_MAIN(MediaItemRowModelTest)
#include "tst_mediaitemrowmodel.moc"
