// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderLibraryHarness.h"

#include "platform/photos/FolderPhotoLibrary.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>

using namespace tavrino;
using namespace tavrino::test;

// Runs FolderPhotoLibrary over real folders of generated photos and clips and checks its records,
// albums, change reports and access states. A test writes files through harness.tree, then calls
// openScanned(), or open() when the state before the first scan matters. Later edits reach the
// index through harness.rescan(), which returns the change, or through the file system watch. Time
// comes from the harness clock and scheduler, so delays pass only when a test advances them,
// whereas scans and image requests finish on the real event loop and have to be waited for.
class FolderPhotoLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void imageRecordsComeFromMetadata_data();
    void imageRecordsComeFromMetadata();
    void videoRecordsComeFromTheContainer();
    void heicSizeIsTurnedOnce_data();
    void heicSizeIsTurnedOnce();
    void livePhotosPairShortSameStemClips_data();
    void livePhotosPairShortSameStemClips();
    void motionPhotoClipIsAResourceNotAnAsset();
    void sidecarRatingMakesAFavourite();
    void brokenInputIsSkippedOrIndexedWithoutTheBrokenField();
    void specialFilesAndLinksAreSkipped();
    void unreadableFolderIsSkipped();
    void identifiersResolveOnlyThroughTheIndex_data();
    void identifiersResolveOnlyThroughTheIndex();
    void rescanReportsOnlyWhatChanged();
    void placeholderFilesAreNotLocal();
    void fileSystemChangesTriggerARescan();
    void recentlyAddedCountsFromWhenFilesAppeared();
    void albumTreeAndSmartAlbumsFollowTheFolders();
    void authorisationFollowsTheChosenFolder();
    void missingFolderIsToldFromUnreadable_data();
    void missingFolderIsToldFromUnreadable();
    void runFolderStandsInUntilOneIsChosen();
    void anotherFolderReplacesTheLibrary();
    void vanishedFolderIsReportedAndComesBack();
    void libraryIsNeverWritten();
};

// The column "stored" is the pixel size written to the file, "shown" the size the record must
// report after orientation. Dates are expected in UTC.
void FolderPhotoLibraryTest::imageRecordsComeFromMetadata_data()
{
    QTest::addColumn<media::JpegTags>("tags");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<bool>("hasLocation");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<bool>("favorite");
    QTest::addColumn<bool>("panorama");

    // Has no offset of its own; how 18:30:05 is read depends on the tags that go with it in each
    // row.
    const QDateTime taken(QDate(2023, 7, 14), QTime(18, 30, 5));
    // 18:30:05 at 120 minutes ahead of UTC is 16:30:05 UTC.
    QTest::newRow("offset honoured") << media::JpegTags{.dateTimeOriginal = taken, .offsetTimeOriginalMinutes = 120}
                                     << QSize(160, 120) << utc(2023, 7, 14, 16, 30, 5) << false << QSize(160, 120)
                                     << false << false;
    // Gives the same instant as the row above because Berlin is two hours ahead in July, so the
    // row relies on the tests running in that time zone.
    QTest::newRow("no offset is local time (Berlin summer)")
        << media::JpegTags{.dateTimeOriginal = taken} << QSize(160, 120) << utc(2023, 7, 14, 16, 30, 5) << false
        << QSize(160, 120) << false << false;
    // The sub-second tag holds the digits after the decimal point: "25" means 0.25 s, so 250 ms
    // and not 25. The offset of 0 keeps the hour at 18.
    QTest::newRow("sub-seconds kept") << media::JpegTags{.dateTimeOriginal = taken,
                                                         .subSecTimeOriginal = QStringLiteral("25"),
                                                         .offsetTimeOriginalMinutes = 0}
                                      << QSize(160, 120) << utc(2023, 7, 14, 18, 30, 5).addMSecs(250) << false
                                      << QSize(160, 120) << false << false;
    QTest::newRow("DateTime when no original")
        << media::JpegTags{.dateTime = taken} << QSize(160, 120) << utc(2023, 7, 14, 16, 30, 5) << false
        << QSize(160, 120) << false << false;
    // 03:04:05 at one hour behind UTC is 04:04:05 UTC. The two tags lie years apart, so the result
    // shows which one was taken.
    QTest::newRow("xmp date before DateTime")
        << media::JpegTags{.dateTime = taken,
                           .xmpCreateDate = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, -3600)}
        << QSize(160, 120) << utc(2020, 1, 2, 4, 4, 5) << false << QSize(160, 120) << false << false;
    // EXIF stores coordinates without a sign and puts the hemisphere in a separate tag. Both
    // values are negative here, so ignoring the S or W reference would put the place on the wrong
    // side.
    QTest::newRow("gps with refs") << media::JpegTags{.dateTimeOriginal = taken,
                                                      .gps = media::GeoPosition{-33.8568, -70.6483}}
                                   << QSize(160, 120) << utc(2023, 7, 14, 16, 30, 5) << true << QSize(160, 120) << false
                                   << false;
    // Orientation 6 is a quarter turn, which exchanges width and height.
    QTest::newRow("orientation 6 swaps") << media::JpegTags{.dateTimeOriginal = taken, .orientation = 6}
                                         << QSize(160, 120) << utc(2023, 7, 14, 16, 30, 5) << false << QSize(120, 160)
                                         << false << false;
    // Orientation 3 is a half turn, so the size stays as stored.
    QTest::newRow("orientation 3 keeps") << media::JpegTags{.dateTimeOriginal = taken, .orientation = 3}
                                         << QSize(160, 120) << utc(2023, 7, 14, 16, 30, 5) << false << QSize(160, 120)
                                         << false << false;
    QTest::newRow("rating 5 is a favourite")
        << media::JpegTags{.dateTimeOriginal = taken, .rating = 5} << QSize(160, 120) << utc(2023, 7, 14, 16, 30, 5)
        << false << QSize(160, 120) << true << false;
    // Together with the row above this sets the limit: only 5 counts among the two highest
    // ratings.
    QTest::newRow("rating 4 is not") << media::JpegTags{.dateTimeOriginal = taken, .rating = 4} << QSize(160, 120)
                                     << utc(2023, 7, 14, 16, 30, 5) << false << QSize(160, 120) << false << false;
    // 400 x 200 is 2:1. The other rows use 160 x 120, or 1.33:1, which must not count as wide.
    QTest::newRow("wide is a panorama") << media::JpegTags{.dateTimeOriginal = taken} << QSize(400, 200)
                                        << utc(2023, 7, 14, 16, 30, 5) << false << QSize(400, 200) << false << true;
    // The projection tag decides by itself here, since the picture has the ordinary 4:3 shape.
    QTest::newRow("GPano tag is a panorama")
        << media::JpegTags{.dateTimeOriginal = taken, .panoramaProjection = QStringLiteral("equirectangular")}
        << QSize(160, 120) << utc(2023, 7, 14, 16, 30, 5) << false << QSize(160, 120) << false << true;
    // Month 0 and day 0 make this no valid date. It is written as a raw tag because a QDateTime
    // could not carry it.
    QTest::newRow("year 0 falls back to DateTime")
        << media::JpegTags{.dateTime = taken,
                           .raw = {{QStringLiteral("Exif.Photo.DateTimeOriginal"),
                                    QStringLiteral("0000:00:00 00:00:00")}}}
        << QSize(160, 120) << utc(2023, 7, 14, 16, 30, 5) << false << QSize(160, 120) << false << false;
    // The last second of 9999 at 14 hours behind UTC is 13:59:59 on 1 January 10000 in UTC. The
    // local time is valid by itself, so the range has to be checked after the offset is applied.
    QTest::newRow("date pushed out of range by its offset falls back to DateTime")
        << media::JpegTags{.dateTime = taken,
                           .raw = {{QStringLiteral("Exif.Photo.DateTimeOriginal"),
                                    QStringLiteral("9999:12:31 23:59:59")},
                                   {QStringLiteral("Exif.Photo.OffsetTimeOriginal"), QStringLiteral("-14:00")}}}
        << QSize(160, 120) << utc(2023, 7, 14, 16, 30, 5) << false << QSize(160, 120) << false << false;
    // The latitude starts with the fraction 1/0, which is not a finite number. The longitude of 13
    // degrees is valid, so one bad coordinate is enough to drop the location.
    QTest::newRow("non-finite gps is no location")
        << media::JpegTags{.dateTimeOriginal = taken,
                           .raw = {{QStringLiteral("Exif.GPSInfo.GPSLatitudeRef"), QStringLiteral("N")},
                                   {QStringLiteral("Exif.GPSInfo.GPSLatitude"), QStringLiteral("1/0 0/1 0/1")},
                                   {QStringLiteral("Exif.GPSInfo.GPSLongitudeRef"), QStringLiteral("E")},
                                   {QStringLiteral("Exif.GPSInfo.GPSLongitude"), QStringLiteral("13/1 0/1 0/1")}}}
        << QSize(160, 120) << utc(2023, 7, 14, 16, 30, 5) << false << QSize(160, 120) << false << false;
    // Latitude ends at 90 degrees, so 95 cannot be a place.
    QTest::newRow("latitude out of range is no location")
        << media::JpegTags{.dateTimeOriginal = taken, .gps = media::GeoPosition{95.0, 13.0}} << QSize(160, 120)
        << utc(2023, 7, 14, 16, 30, 5) << false << QSize(160, 120) << false << false;
}

void FolderPhotoLibraryTest::imageRecordsComeFromMetadata()
{
    QFETCH(media::JpegTags, tags);
    QFETCH(QSize, stored);
    FolderLibraryHarness harness;
    harness.tree.photo(QStringLiteral("a.jpg"), tags, stored);
    FolderPhotoLibrary &library = harness.openScanned();

    const std::optional<PhotoAsset> asset = library.fetchAsset(QStringLiteral("a.jpg"));
    QVERIFY(asset);
    QCOMPARE(asset->mediaType, MediaType::image);
    // QTEST compares with the column of that name in the current row, which is why only the tags
    // and the stored size are fetched above.
    QTEST(*asset->creationDate, "date");
    QTEST(asset->location.has_value(), "hasLocation");
    QTEST(QSize(asset->pixelWidth, asset->pixelHeight), "shown");
    QTEST(asset->isFavorite, "favorite");
    QTEST(asset->isPanorama(), "panorama");
    QCOMPARE(asset->duration, 0.0);
    QCOMPARE(asset->resources.size(), 1);
    QCOMPARE(asset->resources.first().type, ResourceType::photo);
    QCOMPARE(asset->resources.first().originalFilename, QStringLiteral("a.jpg"));
    // The value is an optional, so this asks for a definite yes; an unset value, meaning not
    // known, would fail.
    QCOMPARE(asset->resources.first().locallyAvailable, std::optional<bool>(true));
    if (asset->location) {
        // EXIF keeps an angle as fractions of degrees, minutes and seconds, so it comes back
        // slightly rounded. Reading tags.gps is valid here because the row that expects a location
        // is one that set it.
        QVERIFY(std::abs(asset->location->latitude - tags.gps->latitude) < 1e-4);
        QVERIFY(std::abs(asset->location->longitude - tags.gps->longitude) < 1e-4);
    }
}

void FolderPhotoLibraryTest::videoRecordsComeFromTheContainer()
{
    FolderLibraryHarness harness;
    // The quarter turn makes 160 x 96 into 96 x 160, and 09:00 at 7200 seconds ahead of UTC is
    // 07:00 UTC. The rotation, the date and the place must all come from the container.
    harness.tree.clip(QStringLiteral("turned.mp4"),
                      {.rotation = 90,
                       .quickTimeCreationDate = QDateTime(QDate(2022, 5, 1), QTime(9, 0), Qt::OffsetFromUTC, 7200),
                       .location = media::GeoPosition{52.52, 13.405}},
                      2.0, QSize(160, 96));
    // Without a QuickTime date the container's creation time is used, which is already in UTC and
    // must not be shifted.
    harness.tree.clip(QStringLiteral("utc.mp4"), {.creationTime = utc(2021, 1, 1, 8)}, 1.0);
    // Named like a still: the content decides.
    harness.tree.clip(QStringLiteral("movie.mp4"), {.creationTime = utc(2021, 1, 2)}, 1.0);
    // Renamed only after writing, so the file has the bytes of an MP4 under the name of a JPEG.
    QVERIFY(
        QFile::rename(harness.tree.path(QStringLiteral("movie.mp4")), harness.tree.path(QStringLiteral("movie.jpg"))));
    FolderPhotoLibrary &library = harness.openScanned();

    const auto turned = library.fetchAsset(QStringLiteral("turned.mp4"));
    QVERIFY(turned);
    QCOMPARE(turned->mediaType, MediaType::video);
    QCOMPARE(QSize(turned->pixelWidth, turned->pixelHeight), QSize(96, 160));
    // The length is a whole number of frames or samples, so it can be slightly off the 2.0 seconds
    // asked for.
    QVERIFY(std::abs(turned->duration - 2.0) < 0.2);
    QCOMPARE(*turned->creationDate, utc(2022, 5, 1, 7));
    QVERIFY(turned->location);
    QVERIFY(std::abs(turned->location->latitude - 52.52) < 1e-3);
    QCOMPARE(turned->resources.first().type, ResourceType::video);

    QCOMPARE(*library.fetchAsset(QStringLiteral("utc.mp4"))->creationDate, utc(2021, 1, 1, 8));
    QCOMPARE(library.fetchAsset(QStringLiteral("movie.jpg"))->mediaType, MediaType::video);
}

void FolderPhotoLibraryTest::heicSizeIsTurnedOnce_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("upright") << 1 << QSize(160, 120);
    // A turned file must read 120 x 160. A second quarter turn would bring back 160 x 120, so the
    // row fails when the turn is left out as well as when it is applied twice.
    QTest::newRow("turned") << 6 << QSize(120, 160);
}

void FolderPhotoLibraryTest::heicSizeIsTurnedOnce()
{
    QFETCH(int, orientation);
    FolderLibraryHarness harness;
    harness.tree.heic(QStringLiteral("a.heic"),
                      {.dateTimeOriginal = QDateTime(QDate(2023, 1, 1), QTime(10, 0)),
                       .offsetTimeOriginalMinutes = 60,
                       .orientation = orientation,
                       .make = QStringLiteral("Apple")},
                      QSize(160, 120));
    FolderPhotoLibrary &library = harness.openScanned();
    const auto asset = library.fetchAsset(QStringLiteral("a.heic"));
    QVERIFY(asset);
    QCOMPARE(asset->mediaType, MediaType::image);
    QTEST(QSize(asset->pixelWidth, asset->pixelHeight), "shown");
    // 10:00 at 60 minutes ahead of UTC is 09:00 UTC.
    QCOMPARE(*asset->creationDate, utc(2023, 1, 1, 9));
}

// The still is IMG_1234.HEIC in all rows; only the name and the length of the clip vary. From the
// values used, the longest length that still pairs lies somewhere between 1.5 and 7 seconds.
void FolderPhotoLibraryTest::livePhotosPairShortSameStemClips_data()
{
    QTest::addColumn<QString>("clipName");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("paired");

    QTest::newRow("same stem, short") << QStringLiteral("IMG_1234.MOV") << 1.5 << true;
    // Stem and extension are both in lower case, so the names have to be compared without regard
    // to case.
    QTest::newRow("same stem, other case") << QStringLiteral("img_1234.mov") << 1.5 << true;
    QTest::newRow("same stem, too long") << QStringLiteral("IMG_1234.MOV") << 7.0 << false;
    QTest::newRow("other stem") << QStringLiteral("IMG_1235.MOV") << 1.5 << false;
}

// A clip that pairs with the still stops being an asset and becomes the still's second resource.
// One that does not pair has to stay in the library as a video, so that no file disappears from
// view.
void FolderPhotoLibraryTest::livePhotosPairShortSameStemClips()
{
    QFETCH(QString, clipName);
    QFETCH(double, seconds);
    QFETCH(bool, paired);
    FolderLibraryHarness harness;
    harness.tree.heic(QStringLiteral("Live/IMG_1234.HEIC"),
                      {.dateTimeOriginal = QDateTime(QDate(2023, 1, 1), QTime(10, 0))});
    harness.tree.clip(QStringLiteral("Live/") + clipName, {}, seconds);
    FolderPhotoLibrary &library = harness.openScanned();

    const auto still = library.fetchAsset(QStringLiteral("Live/IMG_1234.HEIC"));
    QVERIFY(still);
    QCOMPARE(still->isLivePhoto(), paired);
    QCOMPARE(library.assetExists(QStringLiteral("Live/") + clipName), !paired);
    QCOMPARE(still->resources.size(), paired ? 2 : 1);
    if (paired) {
        QCOMPARE(still->resources.last().type, ResourceType::pairedVideo);
        // The resource keeps the clip's name as it is on disk, also when its case differs from the
        // still's.
        QCOMPARE(still->resources.last().originalFilename, clipName);
    }
    // The album counts assets and not files: the pair is 1, while a still and a separate clip are
    // 2.
    QCOMPARE(library.fetchCollection(QStringLiteral("album:Live"))->estimatedAssetCount, paired ? 1 : 2);
}

// A motion photo is one file, a JPEG with a video appended to it. It yields one asset with two
// resources, and the second is described by an offset and a length inside the same file.
void FolderPhotoLibraryTest::motionPhotoClipIsAResourceNotAnAsset()
{
    FolderLibraryHarness harness;
    const QString path = harness.tree.motionPhoto(QStringLiteral("PXL_1.MP.jpg"),
                                                  {.dateTimeOriginal = QDateTime(QDate(2023, 1, 1), QTime(10, 0))});
    FolderPhotoLibrary &library = harness.openScanned();

    const auto asset = library.fetchAsset(QStringLiteral("PXL_1.MP.jpg"));
    QVERIFY(asset);
    QVERIFY(asset->isLivePhoto());
    QCOMPARE(asset->resources.size(), 2);
    QCOMPARE(asset->resources.last().type, ResourceType::pairedVideo);
    const std::optional<AssetFiles> files = library.fileResolver()(QStringLiteral("PXL_1.MP.jpg"));
    QVERIFY(files);
    QVERIFY(files->embeddedVideoLength > 0);
    // The clip is the tail of the file, so offset plus length has to reach exactly to its end.
    QCOMPARE(files->embeddedVideoOffset + files->embeddedVideoLength, QFileInfo(path).size());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.seek(files->embeddedVideoOffset));
    // An MP4 begins with four bytes of box size followed by the type "ftyp". Finding the type at
    // byte 4 shows that the offset points at the first byte of the clip.
    QCOMPARE(file.read(8).mid(4), QByteArray("ftyp"));
}

// Covers both ways of naming a sidecar, the full file name plus .xmp and the stem plus .xmp. The
// third photo has none at first and shows that the rating does not spill over to its neighbours.
void FolderPhotoLibraryTest::sidecarRatingMakesAFavourite()
{
    FolderLibraryHarness harness;
    harness.tree.photo(QStringLiteral("a.jpg"), {.dateTimeOriginal = QDateTime(QDate(2023, 1, 1), QTime(10, 0))});
    harness.tree.sidecar(QStringLiteral("a.jpg.xmp"), {.rating = 5});
    harness.tree.photo(QStringLiteral("b.jpg"), {.dateTimeOriginal = QDateTime(QDate(2023, 1, 1), QTime(10, 0))});
    harness.tree.sidecar(QStringLiteral("b.xmp"), {.rating = 5});
    harness.tree.photo(QStringLiteral("c.jpg"), {.dateTimeOriginal = QDateTime(QDate(2023, 1, 1), QTime(10, 0))});
    FolderPhotoLibrary &library = harness.openScanned();

    QVERIFY(library.fetchAsset(QStringLiteral("a.jpg"))->isFavorite);
    QVERIFY(library.fetchAsset(QStringLiteral("b.jpg"))->isFavorite);
    QVERIFY(!library.fetchAsset(QStringLiteral("c.jpg"))->isFavorite);
    // The sidecar is read for the photo's sake and must not appear in the library itself.
    QVERIFY(!library.assetExists(QStringLiteral("a.jpg.xmp")));

    // Editing only the sidecar is a change of the photo.
    harness.tree.sidecar(QStringLiteral("c.xmp"), {.rating = 5});
    const PhotoLibraryChange change = harness.rescan();
    // The photo's own file was not touched, so the rescan has to look at the sidecar too. The
    // other two photos must stay out of the list.
    QCOMPARE(change.modified, QStringList{QStringLiteral("c.jpg")});
    QVERIFY(library.fetchAsset(QStringLiteral("c.jpg"))->isFavorite);
}

// One folder mixes a good photo with files that fail at different depths: no image at all, a
// plausible start with nothing behind it, no bytes, or a picture cut in half. None of them may
// stop the scan.
void FolderPhotoLibraryTest::brokenInputIsSkippedOrIndexedWithoutTheBrokenField()
{
    FolderLibraryHarness harness;
    harness.tree.photo(QStringLiteral("good.jpg"), {.dateTimeOriginal = QDateTime(QDate(2023, 1, 1), QTime(10, 0))});
    harness.tree.garbage(QStringLiteral("corrupt.jpg"));
    // The signature is right, but what follows is filler, so a check of the first bytes alone
    // would accept the file. The length 12 is passed because the text contains zero bytes. The
    // literal is split after \x18, since the f of "ftyp" would otherwise be read as another hex
    // digit.
    harness.tree.file(QStringLiteral("fake.heic"),
                      QByteArray("\0\0\0\x18"
                                 "ftypheic",
                                 12)
                          + QByteArray(500, 'x'));
    harness.tree.file(QStringLiteral("fake.mp4"),
                      QByteArray("\0\0\0\x18"
                                 "ftypisom",
                                 12)
                          + QByteArray(500, 'x'));
    harness.tree.file(QStringLiteral("notes.txt"), "not a photo");
    harness.tree.truncatedPhoto(QStringLiteral("half.jpg"), 0.5);
    harness.tree.file(QStringLiteral("empty.jpg"), QByteArray());
    FolderPhotoLibrary &library = harness.openScanned();

    QCOMPARE(library.state(), LibraryState::ready);
    QVERIFY(library.assetExists(QStringLiteral("good.jpg")));
    // The name is passed as the failure message, so a failing pass of the loop says which file was
    // let in.
    for (const char *skipped : {"corrupt.jpg", "fake.heic", "fake.mp4", "notes.txt", "empty.jpg"})
        QVERIFY2(!library.assetExists(QString::fromLatin1(skipped)), skipped);
    // A cut-off photo whose header is intact is listed; decoding it is what fails later.
    if (const auto half = library.fetchAsset(QStringLiteral("half.jpg")))
        QCOMPARE(half->mediaType, MediaType::image);

    // Rejected files are not read again while unchanged, and nothing is announced for them.
    const PhotoLibraryChange change = harness.rescan();
    // A rejected file must not turn up as added, modified or removed in later scans.
    QVERIFY(change.isEmpty());
}

void FolderPhotoLibraryTest::specialFilesAndLinksAreSkipped()
{
    FolderLibraryHarness harness;
    harness.tree.photo(QStringLiteral("Album/a.jpg"));
    const QString root = harness.libraryDir.path();
    // This link points back to the library root. A scan that followed it would find Album inside
    // Album without end.
    QVERIFY(QFile::link(root, root + QStringLiteral("/Album/loop")));
    QVERIFY(QFile::link(root + QStringLiteral("/Album/a.jpg"), root + QStringLiteral("/linked.jpg")));
    // Opening a pipe for reading blocks until something writes to it, so the scan has to recognise
    // it by its type before opening it, in spite of the .jpg name.
    QCOMPARE(mkfifo(QFile::encodeName(root + QStringLiteral("/pipe.jpg")).constData(), 0644), 0);
    // The bytes ff and fe cannot occur in UTF-8, so this name cannot make the trip through QString
    // and back.
    const QByteArray badName = QFile::encodeName(root) + "/bad\xff\xfe.jpg";
    QVERIFY(QFile::copy(root + QStringLiteral("/Album/a.jpg"), QStringLiteral("/tmp/tavrino-photos-copy.jpg"))
            || QFile::exists(QStringLiteral("/tmp/tavrino-photos-copy.jpg")));
    // Calls the C function with raw bytes, because Qt's file classes take a QString and could not
    // express the target name.
    QCOMPARE(
        ::rename(QFile::encodeName(QStringLiteral("/tmp/tavrino-photos-copy.jpg")).constData(), badName.constData()),
        0);

    FolderPhotoLibrary &library = harness.openScanned();
    QCOMPARE(library.state(), LibraryState::ready);
    const QList<PhotoCollection> tree = library.topLevelUserCollections();
    // Linked photo, pipe and badly named file all sit directly in the root. Had one of them been
    // indexed, the root would show up as a second album.
    QCOMPARE(tree.size(), 1);
    QCOMPARE(tree.first().localIdentifier, QStringLiteral("album:Album"));
    QCOMPARE(tree.first().estimatedAssetCount, 1);
    QVERIFY(!library.assetExists(QStringLiteral("linked.jpg")));
    QVERIFY(!library.assetExists(QStringLiteral("pipe.jpg")));
    // QDir cannot name a file whose name is not UTF-8, so the temporary folder could not go.
    QCOMPARE(::unlink(badName.constData()), 0);
}

void FolderPhotoLibraryTest::unreadableFolderIsSkipped()
{
    // Root may list any folder whatever its mode bits say, so the case cannot be set up.
    if (geteuid() == 0)
        QSKIP("Running as root: mode bits do not make a folder unreadable");
    FolderLibraryHarness harness;
    harness.tree.photo(QStringLiteral("Open/a.jpg"));
    harness.tree.photo(QStringLiteral("Closed/b.jpg"));
    const QString closed = harness.tree.path(QStringLiteral("Closed"));
    // An empty set of permissions is mode 0: the folder can be neither listed nor entered.
    QVERIFY(QFile::setPermissions(closed, QFileDevice::Permissions()));
    FolderPhotoLibrary &library = harness.openScanned();
    // Restored before the checks, because a failing check leaves the function at once and the
    // folder has to be removable afterwards.
    QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(library.assetExists(QStringLiteral("Open/a.jpg")));
    QVERIFY(!library.assetExists(QStringLiteral("Closed/b.jpg")));
    // One closed folder costs only its own photos; the library as a whole still counts as ready.
    QCOMPARE(library.state(), LibraryState::ready);
}

// Identifiers are keys of the index and not paths to be opened. Several of these rows name
// something that really exists on disk and must be refused all the same.
void FolderPhotoLibraryTest::identifiersResolveOnlyThroughTheIndex_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::newRow("parent escape") << QStringLiteral("../outside.jpg");
    QTest::newRow("inner escape") << QStringLiteral("Album/../../outside.jpg");
    QTest::newRow("absolute") << QStringLiteral("/etc/passwd");
    // The temporary folder is not known while the rows are built, so the test puts its path in
    // place of %ROOT%.
    QTest::newRow("absolute into library") << QStringLiteral("%ROOT%/Album/a.jpg");
    // As a path this leads to the indexed photo, but as a key it differs from "Album/a.jpg" and
    // must not match.
    QTest::newRow("dot segment") << QStringLiteral("./Album/a.jpg");
    QTest::newRow("empty") << QString();
    QTest::newRow("folder") << QStringLiteral("Album");
}

void FolderPhotoLibraryTest::identifiersResolveOnlyThroughTheIndex()
{
    QFETCH(QString, identifier);
    FolderLibraryHarness harness;
    harness.tree.photo(QStringLiteral("Album/a.jpg"));
    QDir(harness.libraryDir.path()).mkpath(QStringLiteral(".."));
    FolderPhotoLibrary &library = harness.openScanned();
    identifier.replace(QStringLiteral("%ROOT%"), harness.libraryDir.path());

    // Records, file paths and resources are asked for separately, since each of these calls takes
    // an identifier and has to turn a foreign one away.
    QVERIFY(library.fetchAssets({identifier}).isEmpty());
    QVERIFY(!library.fileResolver()(identifier));
    QVERIFY(library.assetResources(identifier).isEmpty());
    // Counter-check: the folder was indexed, so the empty answers above are not due to an empty
    // library.
    QVERIFY(library.assetExists(QStringLiteral("Album/a.jpg")));
}

// Four photos meet four fates in one rescan: kept, edited, dropped and new. Each change has to
// appear in its own list, and the kept photo in none.
void FolderPhotoLibraryTest::rescanReportsOnlyWhatChanged()
{
    FolderLibraryHarness harness;
    harness.tree.photo(QStringLiteral("keep.jpg"), {.dateTimeOriginal = QDateTime(QDate(2023, 1, 1), QTime(10, 0))});
    harness.tree.photo(QStringLiteral("edit.jpg"), {.dateTimeOriginal = QDateTime(QDate(2023, 1, 1), QTime(10, 0))});
    harness.tree.photo(QStringLiteral("drop.jpg"));
    FolderPhotoLibrary &library = harness.openScanned();

    // With nothing touched, a rescan has to come back empty; otherwise the lists below would prove
    // little.
    QVERIFY(harness.rescan().isEmpty());

    harness.tree.photo(QStringLiteral("edit.jpg"),
                       {.dateTimeOriginal = QDateTime(QDate(2020, 1, 1), QTime(10, 0)), .rating = 5}, QSize(200, 100));
    // Moves the time a minute ahead, so the edit is visible by its time even if both versions were
    // written in the same instant.
    harness.tree.setModified(QStringLiteral("edit.jpg"), QDateTime::currentDateTime().addSecs(60));
    QVERIFY(QFile::remove(harness.tree.path(QStringLiteral("drop.jpg"))));
    harness.tree.photo(QStringLiteral("new.jpg"));
    const PhotoLibraryChange change = harness.rescan();
    QCOMPARE(change.added, QStringList{QStringLiteral("new.jpg")});
    QCOMPARE(change.removed, QStringList{QStringLiteral("drop.jpg")});
    QCOMPARE(change.modified, QStringList{QStringLiteral("edit.jpg")});
    QVERIFY(change.collectionsChanged);
    QVERIFY(library.fetchAsset(QStringLiteral("edit.jpg"))->isFavorite);
    QVERIFY(!library.assetExists(QStringLiteral("drop.jpg")));
}

void FolderPhotoLibraryTest::placeholderFilesAreNotLocal()
{
    FolderLibraryHarness harness;
    const QString path = harness.tree.photo(QStringLiteral("cloud.jpg"));
    // Kept so that the same time can be put back after each change to the file. The size and time
    // then say nothing, and only the blocks on disk tell the two states apart.
    const QDateTime modified = QFileInfo(path).lastModified();
    // Growing a file by truncate leaves a hole: the size of a photo without its blocks, as a
    // cloud-sync client's placeholder has.
    QCOMPARE(::truncate(QFile::encodeName(path).constData(), 4 * 1024 * 1024), 0);
    harness.tree.setModified(QStringLiteral("cloud.jpg"), modified);
    FolderPhotoLibrary &library = harness.openScanned();
    QCOMPARE(library.fetchAsset(QStringLiteral("cloud.jpg"))->resources.first().locallyAvailable,
             std::optional<bool>(false));
    // The resolver passes the state on as well, so whoever opens the file can know that its
    // content is not all there.
    QVERIFY(library.fileResolver()(QStringLiteral("cloud.jpg"))->sparse);

    // The client fills the file in place: same size, same time, now local.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Reading the hole yields zero bytes, and writing them back makes the file system allocate
    // real blocks. The size stays at 4 MiB and the content reads the same.
    const QByteArray content = file.readAll();
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(content), content.size());
    // Closed before the time is put back, because a write that was still buffered would change it
    // again.
    file.close();
    harness.tree.setModified(QStringLiteral("cloud.jpg"), modified);
    const PhotoLibraryChange change = harness.rescan();
    // Reported on a list of its own: the picture is the same, so it must not count as modified.
    QCOMPARE(change.availabilityChanged, QStringList{QStringLiteral("cloud.jpg")});
    QVERIFY(change.modified.isEmpty());
    QCOMPARE(library.fetchAsset(QStringLiteral("cloud.jpg"))->resources.first().locallyAvailable,
             std::optional<bool>(true));
}

void FolderPhotoLibraryTest::fileSystemChangesTriggerARescan()
{
    FolderLibraryHarness harness;
    harness.tree.photo(QStringLiteral("Album/a.jpg"));
    FolderPhotoLibrary &library = harness.openScanned();
    // Attached after the first scan, so it records only what follows from the new file.
    QSignalSpy changed(&library, &PhotoLibrary::libraryDidChange);

    harness.tree.photo(QStringLiteral("Album/b.jpg"));
    // The notification arms the settle timer; nothing rescans before it runs out.
    QTRY_VERIFY(harness.scheduler.pendingCount() > 1);
    // The timer belongs to the fake scheduler and its time has not moved yet, so a signal at this
    // point would mean that the settle delay was passed over.
    QVERIFY(changed.isEmpty());
    // One second is enough to outlast the settle delay. The scan it starts ends on its own time,
    // hence the wait for the signal.
    harness.scheduler.advance(std::chrono::seconds(1));
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().value<PhotoLibraryChange>().added, QStringList{QStringLiteral("Album/b.jpg")});
}

// The first scan has no history and takes a file's modification time as the day it was added.
// Files found by later scans take the clock's time instead, so an old picture copied in today
// counts as new.
void FolderPhotoLibraryTest::recentlyAddedCountsFromWhenFilesAppeared()
{
    FolderLibraryHarness harness;
    harness.clock.setNow(utc(2024, 6, 1, 12));
    harness.tree.photo(QStringLiteral("old.jpg"));
    // Five months before the clock's date, and so outside the recent period; the other file is
    // about 12 days old.
    harness.tree.setModified(QStringLiteral("old.jpg"), utc(2024, 1, 1));
    harness.tree.photo(QStringLiteral("fresh.jpg"));
    harness.tree.setModified(QStringLiteral("fresh.jpg"), utc(2024, 5, 20));
    FolderPhotoLibrary &library = harness.openScanned();
    // Asks the library anew at each call. The identifiers are sorted because only membership
    // matters here, not the order of the album.
    const auto recentIds = [&] {
        QStringList found;
        const auto assets = library.fetchCollectionAssets(QStringLiteral("smart:recentlyAdded"), {},
                                                          AssetSort::creationDate);
        for (const PhotoAsset &asset : assets.value_or(QList<PhotoAsset>()))
            found.append(asset.localIdentifier);
        found.sort();
        return found;
    };
    QCOMPARE(recentIds(), QStringList{QStringLiteral("fresh.jpg")});

    // Later scans stamp new files with the day they appeared, whatever their own dates say.
    harness.tree.photo(QStringLiteral("copied.jpg"));
    harness.tree.setModified(QStringLiteral("copied.jpg"), utc(2010, 1, 1));
    harness.rescan();
    QCOMPARE(recentIds(), (QStringList{QStringLiteral("copied.jpg"), QStringLiteral("fresh.jpg")}));
    // No scan runs after this step, so the period is measured from the clock at the time of
    // asking. The file from 20 May is now 36 days old and drops out, while the copied one was
    // first seen about 24 days ago and stays.
    harness.clock.setNow(utc(2024, 6, 25));
    QCOMPARE(recentIds(), QStringList{QStringLiteral("copied.jpg")});
}

namespace {

// Writes a collection tree as text, one line per collection with identifier, title and count, and
// children indented by two more spaces. This lets a whole tree be compared at once. For example
// "album:Reisen/2 Paris 2 Paris 3" is the identifier "album:Reisen/2 Paris", the title "2 Paris"
// and 3 assets.
QString describe(const QList<PhotoCollection> &collections, int depth = 0)
{
    QString text;
    for (const PhotoCollection &collection : collections) {
        text += QString(depth * 2, QLatin1Char(' ')) + collection.localIdentifier + QLatin1Char(' ')
            + collection.localizedTitle + QLatin1Char(' ') + QString::number(collection.estimatedAssetCount)
            + QLatin1Char('\n');
        text += describe(collection.children, depth + 1);
    }
    return text;
}

} // namespace

// Builds a folder tree with one case for each rule of the album list and compares the result as
// text. Identifiers come from relative paths, so a folder's album can be asked for by name even if
// the list leaves it out.
void FolderPhotoLibraryTest::albumTreeAndSmartAlbumsFollowTheFolders()
{
    FolderLibraryHarness harness;
    FixtureTree &tree = harness.tree;
    // Lies directly in the root, which therefore becomes the album "album:." under the root
    // folder's own name. The rating makes it the one favourite.
    tree.photo(QStringLiteral("loose.jpg"), {.rating = 5});
    tree.photo(QStringLiteral("Reisen/10 Rom/a.jpg"));
    // The lens model names a front camera, which is what puts this photo among the selfies.
    tree.photo(QStringLiteral("Reisen/2 Paris/b.jpg"),
               {.lensModel = QStringLiteral("iPhone 13 front camera 2.71mm f/2.2")});
    tree.photo(QStringLiteral("Reisen/2 Paris/a10.jpg"));
    tree.photo(QStringLiteral("Reisen/2 Paris/a9.jpg"));
    // Reisen has photos of its own as well as subfolders. It becomes a folder entry with count 0,
    // and its own photo goes into an album of the same name listed first inside it.
    tree.photo(QStringLiteral("Reisen/eigene.jpg"));
    // Neither these empty folders nor the one with only a text file may appear in the tree.
    tree.folder(QStringLiteral("Reisen/leer/noch leerer"));
    tree.file(QStringLiteral("Reisen/nur Text/liesmich.txt"), "x");
    tree.png(QStringLiteral("bilder/Bildschirmfoto 2024-01-01.png"));
    // Has no still beside it and is found again in the videos album.
    tree.clip(QStringLiteral("bilder/clip.mp4"), {}, 6.0);
    FolderPhotoLibrary &library = harness.openScanned();

    // The temporary folder has a random name, so the expected text gets it at run time.
    const QString rootName = QFileInfo(harness.libraryDir.path()).fileName();
    // The root comes first. "bilder" stands before "Reisen", which a plain byte comparison would
    // reverse, and "2 Paris" before "10 Rom" because digits are compared as numbers.
    QCOMPARE(describe(library.topLevelUserCollections()),
             QStringLiteral("album:. %1 1\n"
                            "album:bilder bilder 2\n"
                            "folder:Reisen Reisen 0\n"
                            "  album:Reisen Reisen 1\n"
                            "  album:Reisen/2 Paris 2 Paris 3\n"
                            "  album:Reisen/10 Rom 10 Rom 1\n")
                 .arg(rootName));

    // The same number-aware order holds inside an album: a9 comes before a10.
    QStringList paris;
    const auto parisAssets = library.fetchCollectionAssets(QStringLiteral("album:Reisen/2 Paris"), {},
                                                           AssetSort::collectionOrder);
    QVERIFY(parisAssets);
    for (const PhotoAsset &asset : *parisAssets)
        paris.append(asset.localIdentifier);
    QCOMPARE(paris,
             QStringList({QStringLiteral("Reisen/2 Paris/a9.jpg"), QStringLiteral("Reisen/2 Paris/a10.jpg"),
                          QStringLiteral("Reisen/2 Paris/b.jpg")}));

    // Everything was first seen "now", so all of it was added recently.
    QCOMPARE(describe(library.smartAlbums()),
             QStringLiteral("smart:favorites Favoriten 1\n"
                            "smart:videos Videos 1\n"
                            "smart:recentlyAdded Zuletzt hinzugefügt 8\n"
                            "smart:screenshots Bildschirmfotos 1\n"
                            "smart:selfies Selfies 1\n"));

    // Gone and empty are told apart: an emptied folder is an empty album, a vanished one is gone.
    QCOMPARE(library.fetchCollection(QStringLiteral("album:Reisen/leer"))->estimatedAssetCount, 0);
    // The outer optional is set and the list in it is empty. For a folder that does not exist, the
    // checks below expect no value at all.
    QVERIFY(library.fetchCollectionAssets(QStringLiteral("album:Reisen/leer"), {}, AssetSort::creationDate)->isEmpty());
    QVERIFY(!library.fetchCollection(QStringLiteral("album:Nirgendwo")));
    QVERIFY(!library.fetchCollectionAssets(QStringLiteral("album:Nirgendwo"), {}, AssetSort::creationDate));
    // A path that leads out of the library is no album either, although such a folder exists on
    // disk.
    QVERIFY(!library.fetchCollection(QStringLiteral("album:../..")));
    QVERIFY(!library.fetchCollection(QStringLiteral("smart:unbekannt")));
    // The list of smart albums above leaves this one out, yet it can be fetched by its identifier
    // and then reports 0.
    QCOMPARE(library.fetchCollection(QStringLiteral("smart:panoramas"))->estimatedAssetCount, 0);
}

void FolderPhotoLibraryTest::authorisationFollowsTheChosenFolder()
{
    FolderLibraryHarness harness;
    harness.tree.photo(QStringLiteral("a.jpg"));
    FolderPhotoLibrary &library = harness.open();
    // No folder has been set, so access is neither granted nor refused.
    QCOMPARE(library.authorizationStatus(), AuthorizationStatus::notDetermined);
    QCOMPARE(library.state(), LibraryState::unavailable);

    QSignalSpy statusChanged(&library, &PhotoLibrary::authorizationStatusChanged);
    // A folder that is not there is refused and leaves the library unavailable, but the next call
    // can still succeed.
    QCOMPARE(library.setLibraryRoot(harness.libraryDir.path() + QStringLiteral("/missing")),
             AuthorizationStatus::denied);
    QCOMPARE(library.state(), LibraryState::unavailable);
    // Attached before the folder is set, so that even a very quick scan cannot finish unnoticed.
    QSignalSpy finished(&library, &FolderPhotoLibrary::scanFinished);
    QCOMPARE(library.setLibraryRoot(harness.libraryDir.path()), AuthorizationStatus::authorized);
    // One signal for the step to denied and one for the step to authorized.
    QCOMPARE(statusChanged.size(), 2);
    // The call returns before the scan is done; the assets are complete only once scanFinished
    // arrives.
    QCOMPARE(library.state(), LibraryState::indexing);
    QVERIFY(finished.wait(60000));
    QCOMPARE(library.state(), LibraryState::ready);
    QCOMPARE(QSettings().value(QStringLiteral("photos/libraryRoot")).toString(), harness.libraryDir.path());

    // A second library object over the same settings starts from the stored root and index.
    harness.library.reset();
    // The reference "library" is dead since the reset above, so from here on only "reopened" may
    // be used.
    FolderPhotoLibrary &reopened = harness.open(true);
    QCOMPARE(reopened.libraryRoot(), harness.libraryDir.path());
    // Ready straight after opening, with no wait for a scan, so the photo found below comes from
    // the stored index.
    QCOMPARE(reopened.state(), LibraryState::ready);
    QVERIFY(reopened.assetExists(QStringLiteral("a.jpg")));
}

// The status alone says only that the folder cannot be used. The column "missing" separates a
// folder that is not there from one that is there but may not be read.
void FolderPhotoLibraryTest::missingFolderIsToldFromUnreadable_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<AuthorizationStatus>("status");
    QTest::addColumn<bool>("missing");

    QTest::newRow("there") << "Mediathek" << AuthorizationStatus::authorized << false;
    QTest::newRow("never there") << "Fehlt" << AuthorizationStatus::denied << true;
    // Something exists under this name, but it is no folder, so the library folder counts as
    // missing.
    QTest::newRow("a file in its place") << "Datei" << AuthorizationStatus::denied << true;
    QTest::newRow("below a file") << "Datei/Mediathek" << AuthorizationStatus::denied << true;
    // Root reads every folder, so only another user meets one it may not list.
    if (::geteuid() != 0)
        QTest::newRow("closed to us") << "Verschlossen" << AuthorizationStatus::denied << false;
}

void FolderPhotoLibraryTest::missingFolderIsToldFromUnreadable()
{
    QFETCH(QString, root);
    QFETCH(AuthorizationStatus, status);
    QFETCH(bool, missing);
    FolderLibraryHarness harness;
    const QDir parent(harness.libraryDir.path());
    QVERIFY(parent.mkdir(QStringLiteral("Mediathek")));
    QVERIFY(parent.mkdir(QStringLiteral("Verschlossen")));
    QVERIFY(QFile::setPermissions(parent.filePath(QStringLiteral("Verschlossen")), QFileDevice::Permissions()));
    // Runs however the test ends, also after a failed check. It was created after the harness and
    // so runs before the harness removes the temporary folder.
    const auto reopen = qScopeGuard([&] {
        QFile::setPermissions(parent.filePath(QStringLiteral("Verschlossen")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    // Opening for writing creates an empty file, used by the rows that look for a folder at or
    // below it.
    QFile file(parent.filePath(QStringLiteral("Datei")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    FolderPhotoLibrary &library = harness.open();
    // As long as no folder has been set, none can be missing.
    QVERIFY(!library.isLibraryRootMissing());

    QCOMPARE(library.setLibraryRoot(parent.filePath(root)), status);
    QCOMPARE(library.isLibraryRootMissing(), missing);
}

// Separates the folder in use from the folder the user chose. One given for this run is used and
// scanned like any other but is neither reported as chosen nor stored, and it gives way to a
// choice.
void FolderPhotoLibraryTest::runFolderStandsInUntilOneIsChosen()
{
    const QString rootKey = QStringLiteral("photos/libraryRoot");
    FolderLibraryHarness harness;
    harness.tree.photo(QStringLiteral("a.jpg"));
    QTemporaryDir otherDir;
    FolderPhotoLibrary &library = harness.open();
    QSignalSpy statusChanged(&library, &PhotoLibrary::authorizationStatusChanged);
    QSignalSpy finished(&library, &FolderPhotoLibrary::scanFinished);

    library.useLibraryRootUnlessChosen(harness.libraryDir.path());
    QCOMPARE(library.libraryRoot(), harness.libraryDir.path());
    QCOMPARE(library.chosenLibraryRoot(), QString());
    QCOMPARE(library.authorizationStatus(), AuthorizationStatus::authorized);
    QCOMPARE(statusChanged.size(), 1);
    QVERIFY(finished.wait(60000));
    QVERIFY(library.assetExists(QStringLiteral("a.jpg")));
    QVERIFY(!QSettings().contains(rootKey));

    // Choosing the folder that stands in remembers it.
    QCOMPARE(library.setLibraryRoot(harness.libraryDir.path()), AuthorizationStatus::authorized);
    QCOMPARE(library.chosenLibraryRoot(), harness.libraryDir.path());
    QCOMPARE(QSettings().value(rootKey).toString(), harness.libraryDir.path());

    // A chosen folder keeps its place.
    library.useLibraryRootUnlessChosen(otherDir.path());
    // The call with the other folder had no effect, either on the folder in use or on the stored
    // setting.
    QCOMPARE(library.libraryRoot(), harness.libraryDir.path());
    QCOMPARE(QSettings().value(rootKey).toString(), harness.libraryDir.path());
}

// Changing the folder sends two reports: one at once that everything known so far is void, and one
// after the scan that lists what the new folder holds.
void FolderPhotoLibraryTest::anotherFolderReplacesTheLibrary()
{
    FolderLibraryHarness harness;
    harness.tree.photo(QStringLiteral("Album/a.jpg"));
    QTemporaryDir otherDir;
    FixtureTree other(otherDir.path());
    other.photo(QStringLiteral("Reisen/b.jpg"));
    FolderPhotoLibrary &library = harness.openScanned();
    QSignalSpy changed(&library, &PhotoLibrary::libraryDidChange);
    QSignalSpy finished(&library, &FolderPhotoLibrary::scanFinished);

    QCOMPARE(library.setLibraryRoot(otherDir.path()), AuthorizationStatus::authorized);

    // Those who watch the old folder's assets hear of the replacement at once.
    QCOMPARE(changed.size(), 1);
    // The outer first() picks the first signal and the inner one its only argument, which arrives
    // as a QVariant.
    const PhotoLibraryChange replaced = changed.first().first().value<PhotoLibraryChange>();
    QVERIFY(replaced.libraryReplaced);
    QVERIFY(replaced.collectionsChanged);
    // Code that watches one asset asks with touches() whether a change concerns it, so a replaced
    // library has to answer yes for an asset of the old folder.
    QVERIFY(replaced.touches({QStringLiteral("Album/a.jpg")}));
    QVERIFY(finished.wait(60000));
    QVERIFY(!library.assetExists(QStringLiteral("Album/a.jpg")));
    QVERIFY(library.assetExists(QStringLiteral("Reisen/b.jpg")));
    // The second report belongs to the scan of the new folder and names its photo as added.
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.last().first().value<PhotoLibraryChange>().added, QStringList{QStringLiteral("Reisen/b.jpg")});
}

// A folder can vanish for a while, for instance when a drive is unplugged. The library then has to
// report the loss once, keep its index and pick the folder up again by itself, without announcing
// its photos as removed and added.
void FolderPhotoLibraryTest::vanishedFolderIsReportedAndComesBack()
{
    FolderLibraryHarness harness;
    harness.tree.photo(QStringLiteral("Album/a.jpg"));
    FolderPhotoLibrary &library = harness.openScanned();
    QSignalSpy statusChanged(&library, &PhotoLibrary::authorizationStatusChanged);
    QSignalSpy changed(&library, &PhotoLibrary::libraryDidChange);
    const QString root = harness.libraryDir.path();
    const QString away = root + QStringLiteral("-away");

    // Renamed away: only the folder that holds it is told.
    QVERIFY(QDir().rename(root, away));
    // The loss is noticed through the real file system watch, without advancing the scheduler, so
    // the test has to wait for it.
    QTRY_COMPARE(statusChanged.size(), 1);
    QCOMPARE(library.authorizationStatus(), AuthorizationStatus::denied);
    QVERIFY(library.isLibraryRootMissing());
    QCOMPARE(library.state(), LibraryState::unavailable);
    // The index is kept as it was: nothing reads as removed.
    QVERIFY(library.assetExists(QStringLiteral("Album/a.jpg")));
    QVERIFY(changed.isEmpty());

    // While it stays away nothing more is announced.
    harness.scheduler.advance(FolderPhotoLibrary::Options{}.missingRootProbeInterval * 3);
    QCOMPARE(statusChanged.size(), 1);

    QVERIFY(QDir().rename(away, root));
    // Attached before the scheduler moves, because the scan may start and end within that call.
    QSignalSpy finished(&library, &FolderPhotoLibrary::scanFinished);
    // One probe interval is enough to notice that the folder is back.
    harness.scheduler.advance(FolderPhotoLibrary::Options{}.missingRootProbeInterval);
    QCOMPARE(statusChanged.size(), 2);
    QCOMPARE(library.authorizationStatus(), AuthorizationStatus::authorized);
    QVERIFY(!library.isLibraryRootMissing());
    // The rescan may already have ended while the scheduler ran.
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 60000);
    QCOMPARE(library.state(), LibraryState::ready);
    QVERIFY(library.assetExists(QStringLiteral("Album/a.jpg")));
    // The folder came back with the same content, so the rescan has nothing to announce.
    QVERIFY(changed.isEmpty());
    // A single task is left in the scheduler, so neither the absence nor the return has left extra
    // timers behind.
    QCOMPARE(harness.scheduler.pendingCount(), 1);
}

// Takes a checksum of the whole library folder, then scans it twice, requests images and writes
// out resources, and compares the checksum at the end. Files of each kind are included, because
// each goes through code of its own that might write to its source.
void FolderPhotoLibraryTest::libraryIsNeverWritten()
{
    FolderLibraryHarness harness;
    FixtureTree &tree = harness.tree;
    tree.photo(QStringLiteral("Album/a.jpg"),
               {.dateTimeOriginal = QDateTime(QDate(2023, 1, 1), QTime(10, 0)), .orientation = 6});
    tree.sidecar(QStringLiteral("Album/a.xmp"), {.rating = 5});
    tree.heic(QStringLiteral("Album/IMG_1.HEIC"));
    tree.clip(QStringLiteral("Album/IMG_1.MOV"), {}, 1.0);
    tree.motionPhoto(QStringLiteral("Album/PXL.MP.jpg"));
    tree.clip(QStringLiteral("Videos/v.mp4"), {.rotation = 90}, 1.0);
    tree.garbage(QStringLiteral("Album/broken.jpg"));
    const QByteArray before = treeChecksum(harness.libraryDir.path());

    FolderPhotoLibrary &library = harness.openScanned();
    harness.rescan();
    // Counts the calls still open. The callbacks hold it by reference, so the test has to wait for
    // it to reach zero before it returns.
    int pending = 0;
    for (const PhotoAsset &asset :
         library.fetchAssets({QStringLiteral("Album/a.jpg"), QStringLiteral("Album/IMG_1.HEIC"),
                              QStringLiteral("Album/PXL.MP.jpg"), QStringLiteral("Videos/v.mp4")})) {
        // One small size and the full size, so that both thumbnails and complete pictures are
        // read.
        for (const QSize size : {QSize(160, 160), maximumImageSize}) {
            // Raised before the request, so the count stays right even if the callback comes at
            // once.
            ++pending;
            library.requestImage(asset, size, ContentMode::aspectFit,
                                 {ImageDeliveryMode::highQualityFormat, ImageResizeMode::fast, true, false},
                                 [&pending](const QImage &, const ImageResultInfo &) { --pending; });
        }
        for (const PhotoResource &resource : asset.resources) {
            ++pending;
            // The copies go to the cache folder, since a file written inside the library would
            // change the checksum itself.
            library.writeResource(resource, harness.cacheDir.filePath(QStringLiteral("out-%1").arg(pending)), {},
                                  [&pending](const std::optional<PhotoError> &) { --pending; });
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(pending, 0, 30000);
    QCOMPARE(treeChecksum(harness.libraryDir.path()), before);
}

TAVRINO_GUI_TEST_MAIN(FolderPhotoLibraryTest)
#include "tst_folderphotolibrary.moc"
