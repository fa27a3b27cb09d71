// SPDX-License-Identifier: GPL-3.0-or-later
// The same table of queries runs against the folder library and the fake, so the fake that other
// tests rely on answers as the real library does.
#include "FolderLibraryHarness.h"

#include "support/FakePhotoLibrary.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using namespace tavrino;
using namespace tavrino::test;

namespace {

// One photo or video that both libraries are filled with. The id serves as the relative path of
// the file in the folder tree and as the local identifier in the fake, which is why results of the
// two can be compared directly.
struct Sample
{
    QString id;
    MediaType type;
    QDateTime date;
    bool favorite;
};

// The dates are picked for their edge cases: a.jpg and f.mp4 share the same second, b.jpg lies
// exactly on midnight, and d10.jpg is an hour older than d9.jpg, so sorting by name and sorting by
// date give different results.
const QList<Sample> &samples()
{
    // Built on the first call and shared afterwards, so filling the folder, filling the fake and
    // comparing them work from the same list.
    static const QList<Sample> list{
        {QStringLiteral("Album/a.jpg"), MediaType::image, utc(2023, 7, 1, 10), true},
        {QStringLiteral("Album/b.jpg"), MediaType::image, utc(2023, 7, 2), false},
        {QStringLiteral("Album/c.mp4"), MediaType::video, utc(2023, 7, 1, 12), false},
        {QStringLiteral("Album/d10.jpg"), MediaType::image, utc(2023, 7, 3, 8), false},
        {QStringLiteral("Album/d9.jpg"), MediaType::image, utc(2023, 7, 3, 9), false},
        {QStringLiteral("Other/e.jpg"), MediaType::image, utc(2022, 1, 1), true},
        {QStringLiteral("Other/f.mp4"), MediaType::video, utc(2023, 7, 1, 10), false},
    };
    return list;
}

// What both libraries must agree on about an asset.
QString summary(const PhotoAsset &asset)
{
    // Packs the values into one line, so a mismatch shows in the test output as readable text. A
    // missing date becomes "-". The ISO form carries milliseconds and, for UTC, a trailing Z, so a
    // difference in time zone form shows up as well.
    QString text = asset.localIdentifier + QLatin1Char(' ') + QString::number(int(asset.mediaType)) + QLatin1Char(' ')
        + (asset.creationDate ? asset.creationDate->toString(Qt::ISODateWithMs) : QStringLiteral("-"))
        + (asset.isFavorite ? QStringLiteral(" fav") : QString()) + QStringLiteral(" sub=")
        + QString::number(asset.mediaSubtypes.toInt());
    // Resources are added in their given order, so the libraries must agree on that too. An
    // availability that is not known is written as -1, distinct from 0 for absent and 1 for
    // present.
    for (const PhotoResource &resource : asset.resources) {
        text += QStringLiteral(" [%1 %2 %3]")
                    .arg(int(resource.type))
                    .arg(resource.originalFilename)
                    .arg(resource.locallyAvailable ? int(*resource.locallyAvailable) : -1);
    }
    return text;
}

// Keeps the order of the assets, so comparing two lists checks sorting as well as content.
QStringList ids(const QList<PhotoAsset> &assets)
{
    QStringList list;
    for (const PhotoAsset &asset : assets)
        list.append(asset.localIdentifier);
    return list;
}

// Gives one entry per collection, such as album:Other "Other" 2, joined by "; ". Order, titles and
// counts can then be checked with one comparison.
QString describe(const QList<PhotoCollection> &collections)
{
    QStringList parts;
    for (const PhotoCollection &collection : collections) {
        parts.append(QStringLiteral("%1 \"%2\" %3")
                         .arg(collection.localIdentifier, collection.localizedTitle)
                         .arg(collection.estimatedAssetCount));
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace

// Holds the two libraries under test. initTestCase fills both from samples(), each data function
// names the implementation in its first column, and library() turns that name into the object to
// query. The tests share these two objects and just read from them. The exception is the
// cancellation test at the end, which builds libraries of its own because it swaps or destroys
// them.
class PhotoLibraryContractTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void assetsComeInOrderOfMentionOnce_data();
    void assetsComeInOrderOfMentionOnce();
    void dateRangesAreHalfOpenAndFiltered_data();
    void dateRangesAreHalfOpenAndFiltered();
    void oldestDatedAssetIsTheEarliest_data() { implementations(); }
    void oldestDatedAssetIsTheEarliest();
    void assetValuesAgree_data() { implementations(); }
    void assetValuesAgree();
    void collectionAssetsFollowFilterAndSort_data();
    void collectionAssetsFollowFilterAndSort();
    void collectionLookupFindsOnlyExistingCollections_data();
    void collectionLookupFindsOnlyExistingCollections();
    void collectionsAreListedWithTitlesAndCounts_data() { implementations(); }
    void collectionsAreListedWithTitlesAndCounts();
    void pendingRequestsEndCancelledWhenTheLibraryGoesAway_data();
    void pendingRequestsEndCancelledWhenTheLibraryGoesAway();

private:
    void implementations();
    PhotoLibrary &library(const QString &implementation);
    static void addRow(const char *name, const std::function<void(QTestData &)> &values);

    FolderLibraryHarness m_folder;
    // Must stay above m_scheduler, which is initialised from it: members are constructed in the
    // order of their declaration.
    FakeClock m_clock;
    FakeScheduler m_scheduler{m_clock};
    // Created in initTestCase with m_scheduler. Being declared after it, the fake is destroyed
    // first.
    std::unique_ptr<FakePhotoLibrary> m_fake;
};

// Qt Test runs this once before the other tests. It writes the samples as real files for the
// folder library, then enters the same values into the fake by hand.
void PhotoLibraryContractTest::initTestCase()
{
    for (const Sample &sample : samples()) {
        if (sample.type == MediaType::video) {
            m_folder.tree.clip(sample.id, {.creationTime = sample.date}, 6.0);
        } else {
            // The zero offset ties the capture time to UTC, so the date read back does not shift
            // with the time zone of the machine. A file has no favourite flag here; a rating of 5
            // stands for it, and other photos get no rating.
            m_folder.tree.photo(sample.id,
                                {.dateTimeOriginal = sample.date.toUTC(),
                                 .offsetTimeOriginalMinutes = 0,
                                 .rating = sample.favorite ? std::optional<int>(5) : std::nullopt});
        }
    }
    // An empty folder, to tell an album without content from one that does not exist.
    m_folder.tree.folder(QStringLiteral("Leer"));
    // Comes after the files are written, so that the scan finds them. The check below makes sure
    // the library is ready before a test queries it.
    m_folder.openScanned();
    QCOMPARE(m_folder.library->state(), LibraryState::ready);

    m_fake = std::make_unique<FakePhotoLibrary>(m_scheduler);
    QStringList all;
    for (const Sample &sample : samples()) {
        PhotoAsset asset;
        // No resource is set here, yet assetValuesAgree expects the fake to report the same single
        // resource as the folder library.
        asset.localIdentifier = sample.id;
        asset.mediaType = sample.type;
        asset.creationDate = sample.date;
        asset.isFavorite = sample.favorite;
        asset.pixelWidth = 160;
        asset.pixelHeight = 120;
        m_fake->addAsset(asset);
        all.append(sample.id);
    }
    // The members are given in album order, with d9 before d10, although samples() lists them the
    // other way round. This is the order the collectionOrder rows expect back.
    m_fake->addAlbum(QStringLiteral("album:Album"), QStringLiteral("Album"),
                     {QStringLiteral("Album/a.jpg"), QStringLiteral("Album/b.jpg"), QStringLiteral("Album/c.mp4"),
                      QStringLiteral("Album/d9.jpg"), QStringLiteral("Album/d10.jpg")});
    m_fake->addAlbum(QStringLiteral("album:Leer"), QStringLiteral("Leer"), {});
    m_fake->addAlbum(QStringLiteral("album:Other"), QStringLiteral("Other"),
                     {QStringLiteral("Other/e.jpg"), QStringLiteral("Other/f.mp4")});
    // The fake has to be told what was recently added. Favourites and videos are not set here; the
    // tests expect them to follow from the flag and the media type of the assets.
    m_fake->setSmartAlbumMembers(SmartAlbum::recentlyAdded, all);
}

// For tests whose data differ in nothing but the library: one row per implementation and no
// further columns.
void PhotoLibraryContractTest::implementations()
{
    QTest::addColumn<QString>("implementation");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("fake") << QStringLiteral("fake");
}

// Any name but "fake" gives the folder library. Both objects exist only after initTestCase has
// run.
PhotoLibrary &PhotoLibraryContractTest::library(const QString &implementation)
{
    if (implementation == QLatin1String("fake"))
        return *m_fake;
    return *m_folder.library;
}

// Adds the same case twice, once per implementation, with names like "empty list / fake". The
// implementation is streamed first, so it must be the first column a data function declares; the
// callback then supplies the remaining columns in their order.
void PhotoLibraryContractTest::addRow(const char *name, const std::function<void(QTestData &)> &values)
{
    for (const char *implementation : {"folder", "fake"}) {
        QTestData &row = QTest::addRow("%s / %s", name, implementation) << QString::fromLatin1(implementation);
        values(row);
    }
}

void PhotoLibraryContractTest::assetsComeInOrderOfMentionOnce_data()
{
    QTest::addColumn<QString>("implementation");
    QTest::addColumn<QStringList>("wanted");
    QTest::addColumn<QStringList>("expected");

    const QString a = QStringLiteral("Album/a.jpg");
    const QString d = QStringLiteral("Album/d9.jpg");
    const QString f = QStringLiteral("Other/f.mp4");
    addRow("order of mention", [&](QTestData &row) { row << QStringList{d, a, f} << QStringList{d, a, f}; });
    addRow("duplicates collapse", [&](QTestData &row) { row << QStringList{a, d, a} << QStringList{a, d}; });
    // Three of the four entries must be skipped without an error: a file that does not exist, a
    // path that climbs out of the library, and a folder. What remains is a.jpg.
    addRow("unknown left out", [&](QTestData &row) {
        row << QStringList{QStringLiteral("nope.jpg"), a, QStringLiteral("../Album/a.jpg"), QStringLiteral("Album/")}
            << QStringList{a};
    });
    addRow("empty list", [&](QTestData &row) { row << QStringList{} << QStringList{}; });
}

void PhotoLibraryContractTest::assetsComeInOrderOfMentionOnce()
{
    QFETCH(QString, implementation);
    QFETCH(QStringList, wanted);
    // QTEST compares with the "expected" column of the current row, so that column is not fetched
    // above.
    QTEST(ids(library(implementation).fetchAssets(wanted)), "expected");
}

void PhotoLibraryContractTest::dateRangesAreHalfOpenAndFiltered_data()
{
    QTest::addColumn<QString>("implementation");
    QTest::addColumn<QList<DateRange>>("ranges");
    QTest::addColumn<AssetFilter>("filter");
    QTest::addColumn<QStringList>("expected");

    const QString a = QStringLiteral("Album/a.jpg");
    const QString b = QStringLiteral("Album/b.jpg");
    const QString c = QStringLiteral("Album/c.mp4");
    const QString f = QStringLiteral("Other/f.mp4");
    // Runs from midnight to midnight. b.jpg is dated exactly at the end and so falls outside,
    // which leaves a and f at 10:00 and c at 12:00.
    const QList<DateRange> firstOfJuly{{utc(2023, 7, 1), utc(2023, 7, 2)}};
    // a.jpg and f.mp4 have the same date, so the identifier decides: "Album/a.jpg" sorts before
    // "Other/f.mp4".
    addRow("half-open day, ties by identifier", [&](QTestData &row) {
        row << firstOfJuly << AssetFilter{} << QStringList{a, f, c};
    });
    // The first part of the filter is the set of media types and the second asks for favourites
    // only. As the rows with AssetFilter{} show, an empty set lets both types through.
    addRow("images only", [&](QTestData &row) {
        row << firstOfJuly << AssetFilter{{MediaType::image}, false} << QStringList{a};
    });
    addRow("videos only", [&](QTestData &row) {
        row << firstOfJuly << AssetFilter{{MediaType::video}, false} << QStringList{f, c};
    });
    addRow("both media types", [&](QTestData &row) {
        row << firstOfJuly << AssetFilter{{MediaType::image, MediaType::video}, false} << QStringList{a, f, c};
    });
    addRow("favourites only", [&](QTestData &row) { row << firstOfJuly << AssetFilter{{}, true} << QStringList{a}; });
    // a and f lie in both ranges but appear once. The second range ends one second after midnight,
    // which is just enough to take in b.
    addRow("overlapping ranges give each asset once", [&](QTestData &row) {
        row << QList<DateRange>{{utc(2023, 7, 1, 9), utc(2023, 7, 1, 11)},
                                {utc(2023, 7, 1, 10), utc(2023, 7, 2, 0, 0, 1)}}
            << AssetFilter{} << QStringList{a, f, c, b};
    });
    // a and f are one second too early and c is dated exactly at the end, so nothing is left.
    addRow("end is exclusive", [&](QTestData &row) {
        row << QList<DateRange>{{utc(2023, 7, 1, 10, 0, 1), utc(2023, 7, 1, 12)}} << AssetFilter{} << QStringList{};
    });
    addRow("start is inclusive", [&](QTestData &row) {
        row << QList<DateRange>{{utc(2023, 7, 1, 12), utc(2023, 7, 1, 12, 0, 1)}} << AssetFilter{} << QStringList{c};
    });
    // 11:00 at an offset of one hour is 10:00 UTC, so the range covers 10:00 to 11:00 UTC.
    // Comparing clock times without the offset would find nothing.
    addRow("range in another zone", [&](QTestData &row) {
        const QDateTime start(QDate(2023, 7, 1), QTime(11, 0), Qt::OffsetFromUTC, 3600);
        row << QList<DateRange>{{start, start.addSecs(3600)}} << AssetFilter{} << QStringList{a, f};
    });
    addRow("inverted range", [&](QTestData &row) {
        row << QList<DateRange>{{utc(2023, 7, 2), utc(2023, 7, 1)}} << AssetFilter{} << QStringList{};
    });
    // An invalid start does not mean an open one: each sample is older than 2024, yet none is
    // returned.
    addRow("invalid bounds", [&](QTestData &row) {
        row << QList<DateRange>{{QDateTime(), utc(2024, 1, 1)}} << AssetFilter{} << QStringList{};
    });
    // No range means no assets, not the whole library.
    addRow("no ranges", [&](QTestData &row) { row << QList<DateRange>{} << AssetFilter{} << QStringList{}; });
}

void PhotoLibraryContractTest::dateRangesAreHalfOpenAndFiltered()
{
    QFETCH(QString, implementation);
    QFETCH(QList<DateRange>, ranges);
    QFETCH(AssetFilter, filter);
    QTEST(ids(library(implementation).fetchAssetsInDateRanges(ranges, filter)), "expected");
}

void PhotoLibraryContractTest::oldestDatedAssetIsTheEarliest()
{
    QFETCH(QString, implementation);
    const auto oldest = library(implementation).oldestDatedAsset();
    // The result is optional, so it is checked before it is read.
    QVERIFY(oldest);
    QCOMPARE(oldest->localIdentifier, QStringLiteral("Other/e.jpg"));
}

// Takes the folder library as the reference and compares the summaries of the samples in the same
// order. In the folder row both lists come from the same library, so the fake row is the one that
// compares the two.
void PhotoLibraryContractTest::assetValuesAgree()
{
    QFETCH(QString, implementation);
    QStringList all;
    for (const Sample &sample : samples())
        all.append(sample.id);
    QStringList fromFolder;
    for (const PhotoAsset &asset : m_folder.library->fetchAssets(all))
        fromFolder.append(summary(asset));
    QStringList fromImplementation;
    for (const PhotoAsset &asset : library(implementation).fetchAssets(all))
        fromImplementation.append(summary(asset));
    QCOMPARE(fromImplementation, fromFolder);
    QCOMPARE(library(implementation).assetResources(QStringLiteral("Album/a.jpg")).size(), 1);
    // An identifier outside the library gives an empty list rather than an error.
    QVERIFY(library(implementation).assetResources(QStringLiteral("../x")).isEmpty());
}

void PhotoLibraryContractTest::collectionAssetsFollowFilterAndSort_data()
{
    QTest::addColumn<QString>("implementation");
    QTest::addColumn<QString>("collection");
    QTest::addColumn<AssetFilter>("filter");
    QTest::addColumn<AssetSort>("sort");
    QTest::addColumn<QStringList>("expected");

    const QString a = QStringLiteral("Album/a.jpg");
    const QString b = QStringLiteral("Album/b.jpg");
    const QString c = QStringLiteral("Album/c.mp4");
    const QString d9 = QStringLiteral("Album/d9.jpg");
    const QString d10 = QStringLiteral("Album/d10.jpg");
    const QString e = QStringLiteral("Other/e.jpg");
    const QString f = QStringLiteral("Other/f.mp4");
    // Album order reads numbers in names as numbers: d9 comes before d10, where a plain string
    // comparison would put d10 first.
    addRow("album order", [&](QTestData &row) {
        row << QStringLiteral("album:Album") << AssetFilter{} << AssetSort::collectionOrder
            << QStringList{a, b, c, d9, d10};
    });
    // By date c, from noon on the first, moves ahead of b, from midnight on the second, and d10 at
    // 8:00 ahead of d9 at 9:00.
    addRow("album by date", [&](QTestData &row) {
        row << QStringLiteral("album:Album") << AssetFilter{} << AssetSort::creationDate
            << QStringList{a, c, b, d10, d9};
    });
    addRow("album videos", [&](QTestData &row) {
        row << QStringLiteral("album:Album") << AssetFilter{{MediaType::video}, false} << AssetSort::collectionOrder
            << QStringList{c};
    });
    addRow("album favourites", [&](QTestData &row) {
        row << QStringLiteral("album:Album") << AssetFilter{{}, true} << AssetSort::creationDate << QStringList{a};
    });
    // The favourites' own order is oldest first: e from 2022 precedes a from 2023, although a has
    // the smaller identifier.
    addRow("smart favourites", [&](QTestData &row) {
        row << QStringLiteral("smart:favorites") << AssetFilter{} << AssetSort::collectionOrder << QStringList{e, a};
    });
    addRow("smart videos", [&](QTestData &row) {
        row << QStringLiteral("smart:videos") << AssetFilter{} << AssetSort::creationDate << QStringList{f, c};
    });
    // The album holds the seven samples. The filter removes the two videos and the rest is sorted
    // by date.
    addRow("smart recently added, images", [&](QTestData &row) {
        row << QStringLiteral("smart:recentlyAdded") << AssetFilter{{MediaType::image}, false}
            << AssetSort::creationDate << QStringList{e, a, b, d10, d9};
    });
}

void PhotoLibraryContractTest::collectionAssetsFollowFilterAndSort()
{
    QFETCH(QString, implementation);
    QFETCH(QString, collection);
    QFETCH(AssetFilter, filter);
    QFETCH(AssetSort, sort);
    const auto assets = library(implementation).fetchCollectionAssets(collection, filter, sort);
    // An empty optional means there is no such collection. A collection without matching assets
    // would give an empty list instead.
    QVERIFY(assets);
    QTEST(ids(*assets), "expected");
}

void PhotoLibraryContractTest::collectionLookupFindsOnlyExistingCollections_data()
{
    QTest::addColumn<QString>("implementation");
    QTest::addColumn<QString>("collection");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("count");

    addRow("album", [](QTestData &row) { row << QStringLiteral("album:Album") << true << 5; });
    // An album without content still exists, unlike the one in the next row.
    addRow("empty album", [](QTestData &row) { row << QStringLiteral("album:Leer") << true << 0; });
    addRow("gone album", [](QTestData &row) { row << QStringLiteral("album:Weg") << false << 0; });
    // A known kind of smart album is found even when nothing belongs to it, whereas an unknown
    // name after "smart:" is not.
    addRow("empty smart album", [](QTestData &row) { row << QStringLiteral("smart:panoramas") << true << 0; });
    addRow("smart album", [](QTestData &row) { row << QStringLiteral("smart:videos") << true << 2; });
    addRow("unknown smart album", [](QTestData &row) { row << QStringLiteral("smart:weg") << false << 0; });
    addRow("not a collection identifier", [](QTestData &row) { row << QStringLiteral("Album/a.jpg") << false << 0; });
}

void PhotoLibraryContractTest::collectionLookupFindsOnlyExistingCollections()
{
    QFETCH(QString, implementation);
    QFETCH(QString, collection);
    QFETCH(bool, exists);
    QFETCH(int, count);
    PhotoLibrary &photos = library(implementation);
    const auto found = photos.fetchCollection(collection);
    QCOMPARE(found.has_value(), exists);
    // Both calls must agree on existence. Otherwise a caller could get a collection whose assets
    // cannot be fetched, or the reverse.
    QCOMPARE(photos.fetchCollectionAssets(collection, {}, AssetSort::creationDate).has_value(), exists);
    if (found) {
        // The count is called an estimate, but here it must be exact and equal to the number of
        // assets fetched without a filter.
        QCOMPARE(found->estimatedAssetCount, count);
        QCOMPARE(found->localIdentifier, collection);
        QCOMPARE(photos.fetchCollectionAssets(collection, {}, AssetSort::creationDate)->size(), count);
    }
}

void PhotoLibraryContractTest::collectionsAreListedWithTitlesAndCounts()
{
    QFETCH(QString, implementation);
    PhotoLibrary &photos = library(implementation);
    // The empty album Leer is left out of the list, although fetchCollection finds it by its
    // identifier.
    QCOMPARE(describe(photos.topLevelUserCollections()),
             QStringLiteral("album:Album \"Album\" 5; album:Other \"Other\" 2"));
    // Empty smart albums such as panoramas are missing here in the same way. The order is part of
    // the contract too: favourites, videos, recently added.
    QCOMPARE(describe(photos.smartAlbums()),
             QStringLiteral("smart:favorites \"Favoriten\" 2; smart:videos \"Videos\" 2; "
                            "smart:recentlyAdded \"Zuletzt hinzugefügt\" 7"));
}

void PhotoLibraryContractTest::pendingRequestsEndCancelledWhenTheLibraryGoesAway_data()
{
    QTest::addColumn<QString>("implementation");
    QTest::addColumn<bool>("destroyed");
    addRow("another folder chosen", [](QTestData &row) { row << false; });
    addRow("library destroyed", [](QTestData &row) { row << true; });
}

// The app swaps folders on the one library object; every request made before must still end,
// once, as cancelled, and a write cancelled that way leaves no file behind.
void PhotoLibraryContractTest::pendingRequestsEndCancelledWhenTheLibraryGoesAway()
{
    QFETCH(QString, implementation);
    QFETCH(bool, destroyed);

    // A harness of its own, as this test takes the library out of it and the shared m_folder is
    // needed by other tests.
    FolderLibraryHarness folder;
    QTemporaryDir elsewhere;
    QTemporaryDir output;
    std::unique_ptr<PhotoLibrary> owned;
    const QString photo = QStringLiteral("a.jpg");
    const QString video = QStringLiteral("c.mp4");
    if (implementation == QLatin1String("folder")) {
        folder.tree.photo(photo, {}, QSize(2000, 1500));
        folder.tree.clip(video, {}, 1.0);
        folder.openScanned();
        // Takes over ownership, so both implementations can be dropped through the same pointer.
        // owned is declared after the harness and is therefore destroyed before it.
        owned = std::move(folder.library);
    } else {
        auto fake = std::make_unique<FakePhotoLibrary>(m_scheduler);
        for (const QString &id : {photo, video}) {
            PhotoAsset asset;
            asset.localIdentifier = id;
            asset.mediaType = id == video ? MediaType::video : MediaType::image;
            asset.pixelWidth = 2000;
            asset.pixelHeight = 1500;
            fake->addAsset(asset);
        }
        for (const auto kind : {FakePhotoLibrary::RequestKind::image, FakePhotoLibrary::RequestKind::playerItem,
                                FakePhotoLibrary::RequestKind::video, FakePhotoLibrary::RequestKind::write}) {
            // Gives the requests five seconds, so they are still open when the library goes away.
            // Nothing in this test moves m_clock forward.
            fake->setScript(kind, {std::chrono::seconds(5)});
        }
        owned = std::move(fake);
    }
    // Fetched before the library goes away, since the requests need the assets.
    const std::optional<PhotoAsset> photoAsset = owned->fetchAsset(photo);
    const std::optional<PhotoAsset> videoAsset = owned->fetchAsset(video);
    QVERIFY(photoAsset && videoAsset);

    // Each request has its own list, so a missing answer and a double one both show in its size.
    QList<ImageResultInfo> imageResults;
    QList<bool> imageDelivered;
    QList<ImageResultInfo> playerItemResults;
    QList<ImageResultInfo> videoResults;
    QList<std::optional<PhotoError>> writeResults;
    QList<bool> videoDelivered;
    ImageRequestOptions imageOptions;
    imageOptions.deliveryMode = ImageDeliveryMode::highQualityFormat;
    imageOptions.networkAccessAllowed = true;
    owned->requestImage(*photoAsset, QSize(400, 300), ContentMode::aspectFit, imageOptions,
                        [&](const QImage &image, const ImageResultInfo &info) {
                            // Degraded images are previews that may come before the final answer,
                            // so they don't count as the end of the request.
                            if (info.degraded)
                                return;
                            imageResults.append(info);
                            imageDelivered.append(!image.isNull());
                        });
    VideoRequestOptions videoOptions;
    videoOptions.networkAccessAllowed = true;
    owned->requestPlayerItem(*videoAsset, videoOptions,
                             [&](const std::optional<VideoFile> &file, const ImageResultInfo &info) {
                                 playerItemResults.append(info);
                                 // The player item and the video request share this list, which is
                                 // why two entries are expected at the end.
                                 videoDelivered.append(file.has_value());
                             });
    owned->requestVideo(*videoAsset, videoOptions,
                        [&](const std::optional<VideoFile> &file, const ImageResultInfo &info) {
                            videoResults.append(info);
                            videoDelivered.append(file.has_value());
                        });
    const QString target = output.filePath(QStringLiteral("copy.jpg"));
    ResourceWriteOptions writeOptions;
    writeOptions.networkAccessAllowed = true;
    // Success would be reported without an error, so an empty entry in writeResults would mean
    // that the write went through.
    owned->writeResource(photoAsset->resources.first(), target, writeOptions,
                         [&](const std::optional<PhotoError> &error) { writeResults.append(error); });

    // Follows the requests directly, without returning to the event loop, so answers delivered
    // through it cannot have arrived yet.
    if (destroyed)
        owned.reset();
    else
        owned->setLibraryRoot(elsewhere.path());

    // Runs both schedulers, because the fake works on m_scheduler and the folder library on the
    // one in its harness. The sum could also reach four through a double answer; the size checks
    // below rule that out.
    const auto allAnswered = [&] {
        m_scheduler.runDue();
        folder.scheduler.runDue();
        return imageResults.size() + playerItemResults.size() + videoResults.size() + writeResults.size() >= 4;
    };
    // Handles events and repeats the check until it holds, for at most ten seconds.
    QVERIFY(QTest::qWaitFor(allAnswered, 10000));
    // Anything still on its way would arrive now.
    QTest::qWait(50);
    // Called for its side effect: it runs what became due during the wait, so a second answer to a
    // request would be recorded before the counts are checked.
    allAnswered();

    QCOMPARE(imageResults.size(), 1);
    QVERIFY(imageResults.first().cancelled);
    QVERIFY(!imageDelivered.first());
    QCOMPARE(playerItemResults.size(), 1);
    QVERIFY(playerItemResults.first().cancelled);
    QCOMPARE(videoResults.size(), 1);
    QVERIFY(videoResults.first().cancelled);
    QCOMPARE(videoDelivered, QList<bool>({false, false}));
    QCOMPARE(writeResults.size(), 1);
    // Checks that there is an error at all before its code is read in the next line.
    QVERIFY(writeResults.first());
    QCOMPARE(writeResults.first()->code, int(PhotoError::cancelled));
    // Not even a partly written copy may remain under the target name.
    QVERIFY(!QFileInfo::exists(target));
}

TAVRINO_GUI_TEST_MAIN(PhotoLibraryContractTest)
#include "tst_photolibrarycontract.moc"
