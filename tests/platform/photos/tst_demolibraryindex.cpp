// SPDX-License-Identifier: GPL-3.0-or-later
// The demo library, indexed by the real folder library, must come out as the demo describes it:
// every value below is what the demo writes, not what the index happened to record.
#include "FolderLibraryHarness.h"

#include "make-demo-library/DemoLibraryPlan.h"
#include "make-demo-library/DemoLibraryWriter.h"
#include "platform/photos/FolderPhotoLibrary.h"
#include "platform/photos/index/SmartAlbum.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace tavrino;
using namespace tavrino::test;

namespace {

// Writes the demo library into a temporary folder, scans it once, and lets the tests query the
// resulting index. The rows name files by their path below the library root, which is also the
// asset identifier, and the constants here are the shared beginnings of those paths or whole
// identifiers. The first tests look at single assets: kind, date, place, rating, size and paired
// clip. The later ones look at the folder tree and the smart albums, where the same files must
// turn up again in the right number and order.
const QString christmas = QStringLiteral("Familie/Weihnachten 2019/");
const QString newYear = QStringLiteral("Familie/Silvester 2020/");
const QString easter = QStringLiteral("Familie/Ostern/");
const QString trip = QStringLiteral("Reisen/Bodensee 2022/");
const QString alps = QStringLiteral("Reisen/Alpen 2020/");
const QString rome = QStringLiteral("Reisen/Italien 2023/Rom/");
const QString everyday = QStringLiteral("Alltag/2024/");
const QString screenshot = everyday + QStringLiteral("Bildschirmfoto 2024-06-22 um 10.15.00.png");
const QString motionPhoto = everyday + QStringLiteral("PXL_20240705_162000000.MP.jpg");

// One line per collection, indented by depth, so a wrong tree shows as a readable difference.
void flatten(const QList<PhotoCollection> &collections, int depth, QStringList &lines)
{
    // Indexed by the numeric value of the collection's kind, so the words must stand in the order
    // of that enum, and a new kind needs a new word here to keep the index inside the array.
    static const char *const kinds[] = {"album", "folder", "smart"};
    for (const PhotoCollection &collection : collections) {
        // A collection at depth 1 comes out as two spaces and then, for example, album
        // album:Alltag/2024 "2024" 4. The three strings are filled in with one call and the count
        // with a second, because the overload for several values takes strings only.
        lines << QString(depth * 2, QLatin1Char(' '))
                + QStringLiteral("%1 %2 \"%3\" %4")
                      .arg(QLatin1String(kinds[int(collection.kind)]), collection.localIdentifier,
                           collection.localizedTitle)
                      .arg(collection.estimatedAssetCount);
        // Children follow directly after their parent and keep their order, so comparing the lines
        // checks nesting and sibling order as well as content.
        flatten(collection.children, depth + 1, lines);
    }
}

// Keeps the order of the assets, so a comparison with a list of paths also checks the sorting.
QStringList identifiers(const QList<PhotoAsset> &assets)
{
    QStringList ids;
    for (const PhotoAsset &asset : assets)
        ids << asset.localIdentifier;
    return ids;
}

} // namespace

// Qt Test calls the slots in the order they are declared, and a slot ending in _data supplies the
// rows for the test of the same name. The tests share one scanned library and only read from it,
// so each can also be run alone.
class DemoLibraryIndexTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void eachFileHasItsMediaKind_data();
    void eachFileHasItsMediaKind();
    void creationDatesHonourTheirOffsets_data();
    void creationDatesHonourTheirOffsets();
    void photosCarryTheirLocations_data();
    void photosCarryTheirLocations();
    void ratedPhotosAreFavourites_data();
    void ratedPhotosAreFavourites();
    void pixelSizesAreInDisplayOrientation_data();
    void pixelSizesAreInDisplayOrientation();
    void pairedClipsAreResourcesOfTheirImages_data();
    void pairedClipsAreResourcesOfTheirImages();
    void onlyClipsOfTheirOwnAreVideoAssets();
    void albumAndFolderTreeFollowsTheDemoFolders();
    void smartAlbumsHoldTheirMembersInDateOrder_data();
    void smartAlbumsHoldTheirMembersInDateOrder();
    void smartAlbumsComeInTheirFixedOrder();

private:
    // Looks an asset up by its path below the library root. A missing one gives a warning and a
    // default asset.
    PhotoAsset asset(const QString &identifier) const;

    // Owns the temporary folders, the clock, the scheduler and the library; created before the
    // first test and destroyed after the last.
    std::unique_ptr<FolderLibraryHarness> m_harness;
    // Borrowed from the harness. Opening the harness again would replace the library and leave
    // this pointer dangling.
    FolderPhotoLibrary *m_library = nullptr;
};

// Runs once before all tests. When a check in here fails, Qt Test runs none of the test functions,
// so they may rely on a written and scanned library.
void DemoLibraryIndexTest::initTestCase()
{
    m_harness = std::make_unique<FolderLibraryHarness>();
    QVERIFY(m_harness->libraryDir.isValid());
    // The files must be on disk before the library is opened, since the tests rely on what the
    // first scan finds.
    const demo::DemoLibraryReport report = demo::DemoLibraryWriter::write(demo::DemoLibraryPlan(),
                                                                          m_harness->libraryDir.path());
    // Stops at the writer's own error message; otherwise an incomplete demo would show up as many
    // unrelated failures further down.
    QVERIFY2(report.error.isEmpty(), qPrintable(report.error));

    // Scanned far from Berlin, so that a date read without its offset lands on a wrong instant.
    ScopedTimeZone santiago("America/Santiago");
    // Opening returns after a wait of at most sixty seconds even if no scan has finished, which is
    // why the state is checked next. The library belongs to the harness, so keeping its address is
    // enough.
    m_library = &m_harness->openScanned();
    QCOMPARE(m_library->state(), LibraryState::ready);
}

// Clears the borrowed pointer before its owner goes. Within the harness the library is declared
// after the folders, the clock and the scheduler, so it is destroyed before them.
void DemoLibraryIndexTest::cleanupTestCase()
{
    m_library = nullptr;
    m_harness.reset();
}

PhotoAsset DemoLibraryIndexTest::asset(const QString &identifier) const
{
    const std::optional<PhotoAsset> found = m_library->fetchAsset(identifier);
    // QVERIFY leaves the function with a plain return and so does not fit one that returns a
    // value. The warning names the missing file, and the caller's own checks then run against the
    // default asset.
    if (!found)
        qWarning("not indexed: %s", qPrintable(identifier));
    return found.value_or(PhotoAsset{});
}

// Expects 0.0 as the duration of every image, also of those that carry a clip.
void DemoLibraryIndexTest::eachFileHasItsMediaKind_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<MediaType>("type");
    QTest::addColumn<MediaSubtypes>("subtypes");
    QTest::addColumn<double>("duration");

    const MediaSubtypes none;
    QTest::newRow("jpeg photo") << QStringLiteral("IMG_0001.jpg") << MediaType::image << none << 0.0;
    QTest::newRow("heic photo") << rome + QStringLiteral("IMG_8004.HEIC") << MediaType::image << none << 0.0;
    QTest::newRow("png screenshot") << screenshot << MediaType::image << none << 0.0;
    // The still alone stands for the pair: it stays an image and gets the live subtype.
    QTest::newRow("live photo still") << rome + QStringLiteral("IMG_8003.HEIC") << MediaType::image
                                      << MediaSubtypes(MediaSubtype::photoLive) << 0.0;
    // Carries the same subtype as the Live Photo, though its clip sits inside the image file and
    // not beside it.
    QTest::newRow("motion photo") << motionPhoto << MediaType::image << MediaSubtypes(MediaSubtype::photoLive) << 0.0;
    // This file measures 8000 by 2000, four times as wide as it is high. The next row takes a 900
    // by 1200 photo from the same folder, so the subtype cannot come from the folder.
    QTest::newRow("panorama") << alps + QStringLiteral("PANO_0001.jpg") << MediaType::image
                              << MediaSubtypes(MediaSubtype::photoPanorama) << 0.0;
    QTest::newRow("portrait photo is no panorama")
        << alps + QStringLiteral("IMG_7001.jpg") << MediaType::image << none << 0.0;
    QTest::newRow("video") << QStringLiteral("Videos/VID_0001.mp4") << MediaType::video << none << 4.0;
    QTest::newRow("rotated video") << QStringLiteral("Videos/VID_0002.mp4") << MediaType::video << none << 3.0;
}

void DemoLibraryIndexTest::eachFileHasItsMediaKind()
{
    QFETCH(QString, identifier);
    QFETCH(MediaType, type);
    QFETCH(MediaSubtypes, subtypes);
    QFETCH(double, duration);

    const PhotoAsset found = asset(identifier);
    QCOMPARE(found.mediaType, type);
    QCOMPARE(found.mediaSubtypes, subtypes);
    // A row of 4.0 accepts 3.95 but not 4.2. The value is passed as the message because QVERIFY
    // reports only the failed expression.
    QVERIFY2(std::abs(found.duration - duration) < 0.1, qPrintable(QString::number(found.duration)));
}

void DemoLibraryIndexTest::creationDatesHonourTheirOffsets_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QDateTime>("instant");

    // 09:20 UTC is 11:20 on a clock at +02:00. Read as Santiago time, which is four hours behind
    // UTC in June, 11:20 would become 15:20 UTC and miss by six hours.
    QTest::newRow("summer, +02:00") << QStringLiteral("IMG_0001.jpg") << utc(2018, 6, 16, 9, 20);
    QTest::newRow("winter, +01:00") << christmas + QStringLiteral("IMG_1001.jpg") << utc(2019, 12, 24, 16, 30);
    // 00:00:30 on 1 January 2021 at +01:00 is 23:00:30 on 31 December 2020 in UTC, so day, month
    // and year all change with the offset.
    QTest::newRow("new year's first minute is the old year in UTC")
        << newYear + QStringLiteral("IMG_2002.jpg") << utc(2020, 12, 31, 23, 0, 30);
    // 00:30 on 1 April at +02:00 is 22:30 UTC on 31 March. Applying the winter offset of +01:00
    // would give 23:30 instead.
    QTest::newRow("00:30 +02:00, the day after clocks went forward")
        << easter + QStringLiteral("IMG_3004.jpg") << utc(2024, 3, 31, 22, 30);
    // The opposite case: 00:30 on 30 October at +01:00 is 23:30 UTC on the 29th, and the summer
    // offset would give 22:30.
    QTest::newRow("00:30 +01:00, the day after clocks went back")
        << QStringLiteral("Familie/IMG_3101.jpg") << utc(2023, 10, 29, 23, 30);
    QTest::newRow("heic") << rome + QStringLiteral("IMG_8003.HEIC") << utc(2023, 5, 19, 17, 30);
    QTest::newRow("motion photo") << motionPhoto << utc(2024, 7, 5, 16, 20);
    // Here the time is UTC already, so it must come through without any shift, while the scan runs
    // in another zone.
    QTest::newRow("video creation time is UTC") << QStringLiteral("Videos/VID_0001.mp4") << utc(2022, 7, 14, 14, 0);
    QTest::newRow("rotated video") << QStringLiteral("Videos/VID_0002.mp4") << utc(2024, 6, 21, 17, 5);
}

void DemoLibraryIndexTest::creationDatesHonourTheirOffsets()
{
    QFETCH(QString, identifier);
    QFETCH(QDateTime, instant);

    const PhotoAsset found = asset(identifier);
    // The date is optional and is read through the pointer operator below, so its presence has to
    // be checked first.
    QVERIFY(found.creationDate);
    // Converted to UTC first, so that only the instant counts and not the zone in which the index
    // hands it out.
    QCOMPARE(found.creationDate->toUTC(), instant);
}

// In every row latitude and longitude lie many degrees apart, so a swapped pair fails by far more
// than the tolerance.
void DemoLibraryIndexTest::photosCarryTheirLocations_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");

    QTest::newRow("Berlin") << QStringLiteral("IMG_0001.jpg") << 52.5200 << 13.4050;
    QTest::newRow("Hamburg") << christmas + QStringLiteral("IMG_1001.jpg") << 53.5511 << 9.9937;
    QTest::newRow("Munich") << newYear + QStringLiteral("IMG_2001.jpg") << 48.1374 << 11.5755;
    QTest::newRow("Vienna") << QStringLiteral("Reisen/IMG_8501.jpg") << 48.2082 << 16.3738;
    QTest::newRow("Paris, east of Greenwich") << QStringLiteral("Reisen/IMG_8502.jpg") << 48.8566 << 2.3522;
    QTest::newRow("Zugspitze panorama") << alps + QStringLiteral("PANO_0001.jpg") << 47.4211 << 10.9853;
    QTest::newRow("Konstanz") << trip + QStringLiteral("IMG_6001.jpg") << 47.6603 << 9.1758;
    QTest::newRow("Friedrichshafen") << trip + QStringLiteral("IMG_6005.jpg") << 47.6505 << 9.4797;
    QTest::newRow("Rome, heic") << rome + QStringLiteral("IMG_8003.HEIC") << 41.9028 << 12.4964;
    // The videos carry their place in the container and not in EXIF data, so these two rows cover
    // a separate way of reading it.
    QTest::newRow("Meersburg, video") << QStringLiteral("Videos/VID_0001.mp4") << 47.6929 << 9.2707;
    QTest::newRow("Berlin, video") << QStringLiteral("Videos/VID_0002.mp4") << 52.5200 << 13.4050;
}

void DemoLibraryIndexTest::photosCarryTheirLocations()
{
    QFETCH(QString, identifier);
    QFETCH(double, latitude);
    QFETCH(double, longitude);

    const PhotoAsset found = asset(identifier);
    QVERIFY(found.location);
    // Some ten metres: what EXIF rationals and ISO 6709 text keep of the written degrees.
    const double tolerance = 0.0005;
    // 0.0005 degrees of latitude are about 55 metres; for longitude the same tolerance shrinks to
    // about 34 metres at Berlin's 52.52 degrees north. Both values are checked separately so that
    // the message shows the one that is off.
    QVERIFY2(std::abs(found.location->latitude - latitude) < tolerance,
             qPrintable(QString::number(found.location->latitude)));
    QVERIFY2(std::abs(found.location->longitude - longitude) < tolerance,
             qPrintable(QString::number(found.location->longitude)));
}

void DemoLibraryIndexTest::ratedPhotosAreFavourites_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<bool>("favourite");

    QTest::newRow("rated 5") << QStringLiteral("IMG_0002.jpg") << true;
    QTest::newRow("unrated") << QStringLiteral("IMG_0001.jpg") << false;
    QTest::newRow("rated panorama") << alps + QStringLiteral("PANO_0001.jpg") << true;
    QTest::newRow("rated trip stop") << trip + QStringLiteral("IMG_6003.jpg") << true;
    // Lies in the same folder as the rated stop above, so a rating must stay with its own file.
    QTest::newRow("unrated neighbour") << trip + QStringLiteral("IMG_6004.jpg") << false;
    // The image file itself holds no rating, so this row passes only if the index also reads the
    // sidecar that belongs to it.
    QTest::newRow("rated only in its sidecar") << everyday + QStringLiteral("IMG_9003.jpg") << true;
    QTest::newRow("unrated live photo") << rome + QStringLiteral("IMG_8003.HEIC") << false;
}

void DemoLibraryIndexTest::ratedPhotosAreFavourites()
{
    QFETCH(QString, identifier);
    QFETCH(bool, favourite);

    QCOMPARE(asset(identifier).isFavorite, favourite);
}

void DemoLibraryIndexTest::pixelSizesAreInDisplayOrientation_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QSize>("size");

    QTest::newRow("landscape") << QStringLiteral("IMG_0001.jpg") << QSize(1200, 900);
    // Orientation 6 means the picture is shown turned by a quarter, so 1200 by 900 stored pixels
    // are reported as 900 by 1200.
    QTest::newRow("orientation 6 swaps") << christmas + QStringLiteral("IMG_1004.jpg") << QSize(900, 1200);
    // The same size as the row above but without a turn: swapping the sides here would wrongly
    // give 1200 by 900.
    QTest::newRow("portrait stored upright") << alps + QStringLiteral("IMG_7001.jpg") << QSize(900, 1200);
    QTest::newRow("panorama") << alps + QStringLiteral("PANO_0001.jpg") << QSize(8000, 2000);
    QTest::newRow("heic") << rome + QStringLiteral("IMG_8003.HEIC") << QSize(1200, 900);
    QTest::newRow("heic orientation 6 swaps") << rome + QStringLiteral("IMG_8004.HEIC") << QSize(900, 1200);
    QTest::newRow("png") << screenshot << QSize(1280, 800);
    QTest::newRow("motion photo") << motionPhoto << QSize(1200, 900);
    QTest::newRow("video") << QStringLiteral("Videos/VID_0001.mp4") << QSize(640, 360);
    // The frames are stored as 640 by 360, and the quarter turn noted in the file makes them 360
    // by 640 on screen.
    QTest::newRow("video turned 90 degrees swaps") << QStringLiteral("Videos/VID_0002.mp4") << QSize(360, 640);
}

void DemoLibraryIndexTest::pixelSizesAreInDisplayOrientation()
{
    QFETCH(QString, identifier);
    QFETCH(QSize, size);

    const PhotoAsset found = asset(identifier);
    // Both sides go into one QSize so that a failure shows the whole size, which makes a missed
    // swap easy to recognise.
    QCOMPARE(QSize(found.pixelWidth, found.pixelHeight), size);
}

void DemoLibraryIndexTest::pairedClipsAreResourcesOfTheirImages_data()
{
    QTest::addColumn<QString>("identifier");
    // The clip's own file beside the still; empty when the clip is embedded in the image file.
    QTest::addColumn<QString>("clipFile");

    QTest::newRow("live photo") << rome + QStringLiteral("IMG_8003.HEIC") << rome + QStringLiteral("IMG_8003.MOV");
    QTest::newRow("motion photo") << motionPhoto << QString();
}

void DemoLibraryIndexTest::pairedClipsAreResourcesOfTheirImages()
{
    QFETCH(QString, identifier);
    QFETCH(QString, clipFile);

    const PhotoAsset found = asset(identifier);
    // Exactly two resources, the still first and the clip last; the checks below rely on this when
    // they take the first and the last entry.
    QCOMPARE(found.resources.size(), 2);
    QCOMPARE(found.resources.first().type, ResourceType::photo);
    // The resource carries the bare file name, while the identifier includes the folders.
    QCOMPARE(found.resources.first().originalFilename, QFileInfo(identifier).fileName());
    QCOMPARE(found.resources.last().type, ResourceType::pairedVideo);
    // Asking for the resources alone must give the same list, in the same order, as the one inside
    // the fetched asset.
    QCOMPARE(m_library->assetResources(identifier), found.resources);

    // The resolver is a callable that turns an identifier into the files behind it. It gives no
    // value when it cannot, so the result is checked before use.
    const std::optional<AssetFiles> files = m_library->fileResolver()(identifier);
    QVERIFY(files);
    // An embedded clip has no path of its own; a length above zero shows that the index found it
    // inside the image file.
    if (clipFile.isEmpty()) {
        QVERIFY(files->pairedVideoPath.isEmpty());
        QVERIFY(files->embeddedVideoLength > 0);
    } else {
        QCOMPARE(found.resources.last().originalFilename, QFileInfo(clipFile).fileName());
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link, and the same file could then be spelt in two ways.
        QCOMPARE(QFileInfo(files->pairedVideoPath).canonicalFilePath(),
                 QFileInfo(m_harness->libraryDir.filePath(clipFile)).canonicalFilePath());
        // The clip must exist only as part of its still and not a second time as an asset under
        // its own path.
        QVERIFY(!m_library->assetExists(clipFile));
    }
}

void DemoLibraryIndexTest::onlyClipsOfTheirOwnAreVideoAssets()
{
    // Wide enough to take in every date in the demo, so that the media type is the only filter
    // that matters.
    const DateRange everything{utc(1970, 1, 1), utc(2100, 1, 1)};
    const QList<PhotoAsset> videos = m_library->fetchAssetsInDateRanges({everything},
                                                                        {.mediaTypes = {MediaType::video}});
    // Neither the Live Photo's MOV file nor the motion photo's embedded clip may appear here. The
    // extra parentheses are needed because the preprocessor would otherwise split the braced list
    // at its comma.
    QCOMPARE(identifiers(videos),
             (QStringList{QStringLiteral("Videos/VID_0001.mp4"), QStringLiteral("Videos/VID_0002.mp4")}));
}

void DemoLibraryIndexTest::albumAndFolderTreeFollowsTheDemoFolders()
{
    // Loose root files form the album named after the root; "Familie" and "Reisen" hold files of
    // their own beside their sub-albums; "Italien 2023" holds only a folder; the Live Photo's clip
    // is no asset of "Rom"; the empty "Archiv/Leer" is left out.
    const QString root = QFileInfo(m_harness->libraryDir.path()).fileName();
    // The root's album comes first, then the names in alphabetical order, and a folder with files
    // of its own lists them first, in an album of the same name. Folders count 0 because only
    // albums hold assets. The album counts add up to 33, which is also the number of files in the
    // recently added row below, so a change to the demo's files touches both. The root's title is
    // filled in at run time, as the temporary folder's name differs from run to run.
    const QStringList expected{
        QStringLiteral("album album:. \"%1\" 2").arg(root),
        QStringLiteral("folder folder:Alltag \"Alltag\" 0"),
        QStringLiteral("  album album:Alltag/2024 \"2024\" 4"),
        QStringLiteral("folder folder:Familie \"Familie\" 0"),
        QStringLiteral("  album album:Familie \"Familie\" 1"),
        QStringLiteral("  album album:Familie/Ostern \"Ostern\" 4"),
        QStringLiteral("  album album:Familie/Silvester 2020 \"Silvester 2020\" 3"),
        QStringLiteral("  album album:Familie/Weihnachten 2019 \"Weihnachten 2019\" 4"),
        QStringLiteral("folder folder:Reisen \"Reisen\" 0"),
        QStringLiteral("  album album:Reisen \"Reisen\" 2"),
        QStringLiteral("  album album:Reisen/Alpen 2020 \"Alpen 2020\" 2"),
        QStringLiteral("  album album:Reisen/Bodensee 2022 \"Bodensee 2022\" 5"),
        QStringLiteral("  folder folder:Reisen/Italien 2023 \"Italien 2023\" 0"),
        QStringLiteral("    album album:Reisen/Italien 2023/Rom \"Rom\" 4"),
        QStringLiteral("album album:Videos \"Videos\" 2"),
    };
    QStringList lines;
    flatten(m_library->topLevelUserCollections(), 0, lines);
    // On a mismatch Qt Test names the first differing index and prints both lines, which points
    // straight at the wrong collection.
    QCOMPARE(lines, expected);
}

void DemoLibraryIndexTest::smartAlbumsHoldTheirMembersInDateOrder_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("title");
    // In creation-date order.
    QTest::addColumn<QStringList>("members");

    // The order goes by date and not by path: IMG_3003 comes after the Rome photo although Familie
    // sorts before Reisen. IMG_9003 is the one rated only in its sidecar.
    QTest::newRow("favourites") << SmartAlbums::identifier(SmartAlbum::favorites) << QStringLiteral("Favoriten")
                                << QStringList{QStringLiteral("IMG_0002.jpg"),
                                               christmas + QStringLiteral("IMG_1002.jpg"),
                                               alps + QStringLiteral("PANO_0001.jpg"),
                                               newYear + QStringLiteral("IMG_2002.jpg"),
                                               trip + QStringLiteral("IMG_6003.jpg"),
                                               rome + QStringLiteral("IMG_8002.jpg"),
                                               easter + QStringLiteral("IMG_3003.jpg"),
                                               everyday + QStringLiteral("IMG_9003.jpg")};
    // Shares its title with the album of the Videos folder; only the identifiers, smart:videos and
    // album:Videos, tell the two apart.
    QTest::newRow("videos") << SmartAlbums::identifier(SmartAlbum::videos) << QStringLiteral("Videos")
                            << QStringList{QStringLiteral("Videos/VID_0001.mp4"),
                                           QStringLiteral("Videos/VID_0002.mp4")};
    // Both forms belong here, the still with a clip beside it and the photo with a clip inside.
    QTest::newRow("live photos") << SmartAlbums::identifier(SmartAlbum::livePhotos) << QStringLiteral("Live Photos")
                                 << QStringList{rome + QStringLiteral("IMG_8003.HEIC"), motionPhoto};
    QTest::newRow("panoramas") << SmartAlbums::identifier(SmartAlbum::panoramas) << QStringLiteral("Panoramen")
                               << QStringList{alps + QStringLiteral("PANO_0001.jpg")};
    // The demo's files are written after the harness clock's reading, so the first scan counts
    // every one of them as just added. The screenshot carries no date and sorts by its file time.
    QTest::newRow("recently added") << SmartAlbums::identifier(SmartAlbum::recentlyAdded)
                                    << QStringLiteral("Zuletzt hinzugefügt")
                                    << QStringList{QStringLiteral("IMG_0001.jpg"),
                                                   QStringLiteral("IMG_0002.jpg"),
                                                   christmas + QStringLiteral("IMG_1001.jpg"),
                                                   christmas + QStringLiteral("IMG_1002.jpg"),
                                                   christmas + QStringLiteral("IMG_1003.jpg"),
                                                   christmas + QStringLiteral("IMG_1004.jpg"),
                                                   alps + QStringLiteral("IMG_7001.jpg"),
                                                   alps + QStringLiteral("PANO_0001.jpg"),
                                                   newYear + QStringLiteral("IMG_2001.jpg"),
                                                   newYear + QStringLiteral("IMG_2002.jpg"),
                                                   newYear + QStringLiteral("IMG_2003.jpg"),
                                                   easter + QStringLiteral("IMG_3001.jpg"),
                                                   easter + QStringLiteral("IMG_3002.jpg"),
                                                   trip + QStringLiteral("IMG_6001.jpg"),
                                                   trip + QStringLiteral("IMG_6002.jpg"),
                                                   trip + QStringLiteral("IMG_6003.jpg"),
                                                   trip + QStringLiteral("IMG_6004.jpg"),
                                                   QStringLiteral("Videos/VID_0001.mp4"),
                                                   trip + QStringLiteral("IMG_6005.jpg"),
                                                   QStringLiteral("Reisen/IMG_8501.jpg"),
                                                   QStringLiteral("Reisen/IMG_8502.jpg"),
                                                   rome + QStringLiteral("IMG_8001.jpg"),
                                                   rome + QStringLiteral("IMG_8002.jpg"),
                                                   rome + QStringLiteral("IMG_8003.HEIC"),
                                                   rome + QStringLiteral("IMG_8004.HEIC"),
                                                   QStringLiteral("Familie/IMG_3101.jpg"),
                                                   easter + QStringLiteral("IMG_3003.jpg"),
                                                   easter + QStringLiteral("IMG_3004.jpg"),
                                                   everyday + QStringLiteral("IMG_9001.jpg"),
                                                   QStringLiteral("Videos/VID_0002.mp4"),
                                                   motionPhoto,
                                                   everyday + QStringLiteral("IMG_9003.jpg"),
                                                   screenshot};
    QTest::newRow("screenshots") << SmartAlbums::identifier(SmartAlbum::screenshots)
                                 << QStringLiteral("Bildschirmfotos") << QStringList{screenshot};
    QTest::newRow("selfies") << SmartAlbums::identifier(SmartAlbum::selfies) << QStringLiteral("Selfies")
                             << QStringList{everyday + QStringLiteral("IMG_9001.jpg")};
}

void DemoLibraryIndexTest::smartAlbumsHoldTheirMembersInDateOrder()
{
    QFETCH(QString, identifier);
    QFETCH(QString, title);
    QFETCH(QStringList, members);

    const QList<PhotoCollection> listed = m_library->smartAlbums();
    // Found by identifier, because the title is text for display, here in German, and is itself
    // one of the things to check.
    const auto album = std::find_if(listed.cbegin(), listed.cend(), [&](const PhotoCollection &collection) {
        return collection.localIdentifier == identifier;
    });
    QVERIFY(album != listed.cend());
    QCOMPARE(album->localizedTitle, title);
    QCOMPARE(album->kind, CollectionKind::smartAlbum);
    // Called an estimate, but for these albums it must match the number of members exactly.
    QCOMPARE(album->estimatedAssetCount, members.size());

    // Empty options add no filter, and collection order asks for the album's own sorting.
    const std::optional<QList<PhotoAsset>> assets = m_library->fetchCollectionAssets(identifier, {},
                                                                                     AssetSort::collectionOrder);
    // Tells a library that gives no answer for this identifier apart from one that answers with an
    // empty album.
    QVERIFY(assets);
    QCOMPARE(identifiers(*assets), members);
}

// The identifiers are written out here, while the rows above obtain them from SmartAlbums, so a
// changed identifier is noticed in this test only. Every one of the seven has at least one member
// in the demo.
void DemoLibraryIndexTest::smartAlbumsComeInTheirFixedOrder()
{
    QStringList listed;
    for (const PhotoCollection &album : m_library->smartAlbums())
        listed << album.localIdentifier;
    QCOMPARE(listed,
             (QStringList{QStringLiteral("smart:favorites"), QStringLiteral("smart:videos"),
                          QStringLiteral("smart:livePhotos"), QStringLiteral("smart:panoramas"),
                          QStringLiteral("smart:recentlyAdded"), QStringLiteral("smart:screenshots"),
                          QStringLiteral("smart:selfies")}));
}

TAVRINO_GUI_TEST_MAIN(DemoLibraryIndexTest)
#include "tst_demolibraryindex.moc"
