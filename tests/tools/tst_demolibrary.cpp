// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "tools/MediaReadBack.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QImageReader>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <cmath>
#include <numbers>

using namespace tavrino;
using test::MediaReadBack;

namespace {

// Runs the demo library generator as a separate program and inspects what it leaves on disk.
// initTestCase() generates one library in a temporary folder and loads its photos, sorted by time
// taken, into m_photos; the other slots search that list or walk the folder for one trait each. If
// it fails, Qt Test skips those slots, so they can rely on the list. The last two slots run the
// generator again and compare contents. Run carries the exit code, with -1 for a timeout or crash,
// and the program's output.
struct Run
{
    int exitCode = -1;
    QByteArray output;
};

Run makeDemoLibrary(const QString &folder)
{
    QProcess process;
    // Merging standard error into the output lets a failed check in initTestCase() print both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(MAKE_DEMO_LIBRARY), {folder});
    if (!process.waitForFinished(120000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

// Relative path -> SHA-256 of every file, so two libraries compare by content alone.
QMap<QString, QByteArray> contentDigests(const QString &root)
{
    QMap<QString, QByteArray> digests;
    // Hidden files are included, so a leftover ".partial-" file makes two libraries differ.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(&file);
        digests.insert(QDir(root).relativeFilePath(file.fileName()), hash.result());
    }
    return digests;
}

// Great-circle distance by the haversine formula, with latitudes and longitudes in degrees and an
// earth radius of 6371 km. One degree of latitude comes to about 111.2 km.
double kilometres(double lat1, double lon1, double lat2, double lon2)
{
    const double toRadians = std::numbers::pi / 180;
    const double dLat = (lat2 - lat1) * toRadians;
    const double dLon = (lon2 - lon1) * toRadians;
    const double a = std::pow(std::sin(dLat / 2), 2)
        + std::cos(lat1 * toRadians) * std::cos(lat2 * toRadians) * std::pow(std::sin(dLon / 2), 2);
    return 2 * 6371 * std::asin(std::sqrt(a));
}

// One photo as its tags describe it.
struct Photo
{
    QString path;
    QDateTime taken;
    std::optional<double> latitude;
    std::optional<double> longitude;
    QMap<QString, QString> tags;
};

// The tag is read as a bare wall-clock time and labelled UTC without shifting it, so the date and
// hour checks see the digits the photo carries. A missing or malformed tag gives an invalid time,
// which initTestCase() rejects.
QDateTime exifTaken(const QMap<QString, QString> &tags)
{
    QDateTime local = QDateTime::fromString(tags.value(QStringLiteral("Exif.Photo.DateTimeOriginal")),
                                            QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    local.setTimeSpec(Qt::UTC);
    return local;
}

} // namespace

// Slots run in the order declared and share the members below. None of them edits m_root directly;
// rerunLeavesACompleteLibraryAlone() lets the generator loose on it but requires it to stay the
// same, as the slot after it compares against it.
class DemoLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void photosSpanSixYears();
    void holidaysAreCovered_data();
    void holidaysAreCovered();
    void halfPastMidnightAfterAClockChange();
    void tripHasShortAndLongLegs();
    void placesLieInSeveralCities();
    void favouritesAreRated();
    void panoramaIsWideAndTagged();
    void livePhotoPairSharesItsStem();
    void heicPhotosDecode();
    void turnedPhotoAndClips();
    void motionPhotoCarriesItsClip();
    void foldersNestAlbumsAndOneIsEmpty();
    void rerunLeavesACompleteLibraryAlone();
    void interruptedRunIsFinishedWithTheSameFiles();

private:
    QList<Photo> photosUnder(const QString &relativeFolder = {}) const;

    QTemporaryDir m_dir;
    QString m_root;
    // Ascending by time taken, which tripHasShortAndLongLegs() needs to pair neighbouring stops.
    QList<Photo> m_photos;
};

void DemoLibraryTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // This subfolder does not exist yet, so the generator has to create it.
    m_root = m_dir.filePath(QStringLiteral("Demo"));
    const Run run = makeDemoLibrary(m_root);
    QVERIFY2(run.exitCode == 0, run.output.constData());

    // Motion photos named "*.MP.jpg" match the first pattern too and so join the list; clips and
    // sidecars stay out.
    QDirIterator it(m_root, {QStringLiteral("*.jpg"), QStringLiteral("*.HEIC")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        Photo photo{QDir(m_root).relativeFilePath(path), {}, {}, {}, {}};
        // The HEIC route delivers EXIF tags but no XMP, so checks on "Xmp." tags can match JPEG
        // photos alone.
        if (path.endsWith(QLatin1String(".HEIC"))) {
            const auto heic = MediaReadBack::heic(path);
            QVERIFY2(heic, qPrintable(path));
            photo.tags = heic->exif;
        } else {
            photo.tags = MediaReadBack::imageTags(path);
        }
        photo.taken = exifTaken(photo.tags);
        // A photo without a usable time stops the whole test, since sorting and the date checks
        // depend on it. Coordinates may be missing and then stay empty.
        QVERIFY2(photo.taken.isValid(), qPrintable(path));
        photo.latitude = MediaReadBack::gpsDegrees(photo.tags.value(QStringLiteral("Exif.GPSInfo.GPSLatitude")),
                                                   photo.tags.value(QStringLiteral("Exif.GPSInfo.GPSLatitudeRef")));
        photo.longitude = MediaReadBack::gpsDegrees(photo.tags.value(QStringLiteral("Exif.GPSInfo.GPSLongitude")),
                                                    photo.tags.value(QStringLiteral("Exif.GPSInfo.GPSLongitudeRef")));
        m_photos.append(photo);
    }
    std::sort(m_photos.begin(), m_photos.end(), [](const Photo &a, const Photo &b) { return a.taken < b.taken; });
}

// Compares the start of the relative path as text, so a folder should end in a slash to keep out
// siblings that share its beginning. The default empty folder matches all photos, and the time
// order is kept.
QList<Photo> DemoLibraryTest::photosUnder(const QString &relativeFolder) const
{
    QList<Photo> result;
    for (const Photo &photo : m_photos) {
        if (photo.path.startsWith(relativeFolder))
            result.append(photo);
    }
    return result;
}

void DemoLibraryTest::photosSpanSixYears()
{
    // Counts distinct years, which need not follow one another.
    QSet<int> years;
    for (const Photo &photo : m_photos)
        years.insert(photo.taken.date().year());
    QVERIFY2(years.size() >= 6, qPrintable(QString::number(years.size())));
}

void DemoLibraryTest::holidaysAreCovered_data()
{
    QTest::addColumn<QList<QDate>>("days");
    QTest::newRow("Christmas Eve") << QList<QDate>{QDate(2019, 12, 24)};
    QTest::newRow("New Year's Day") << QList<QDate>{QDate(2021, 1, 1)};
    // Easter moves, so the row lists its date for each year from 2018 to 2024; a photo on one of
    // them is enough.
    QTest::newRow("Easter Sunday") << QList<QDate>{QDate(2018, 4, 1), QDate(2019, 4, 21), QDate(2020, 4, 12),
                                                   QDate(2021, 4, 4), QDate(2022, 4, 17), QDate(2023, 4, 9),
                                                   QDate(2024, 3, 31)};
}

void DemoLibraryTest::holidaysAreCovered()
{
    QFETCH(QList<QDate>, days);
    QVERIFY(std::any_of(m_photos.cbegin(), m_photos.cend(),
                        [&](const Photo &photo) { return days.contains(photo.taken.date()); }));
}

void DemoLibraryTest::halfPastMidnightAfterAClockChange()
{
    const QTimeZone berlin("Europe/Berlin");
    const bool found = std::any_of(m_photos.cbegin(), m_photos.cend(), [&](const Photo &photo) {
        if (photo.taken.time() != QTime(0, 30))
            return false;
        const QDate day = photo.taken.date();
        // Looks for a change of clocks during the day before the photo. For 00:30 on 1 April 2024
        // the search starts on 31 March at 00:00 and finds the change at 01:00 UTC, before 1 April
        // begins in Berlin (22:00 UTC), so it matches. A photo at 00:30 on 31 March does not, as
        // the change comes after that day's start.
        const auto transition = berlin.nextTransition(day.addDays(-1).startOfDay(berlin));
        return transition.atUtc.isValid() && transition.atUtc < day.startOfDay(berlin);
    });
    QVERIFY(found);
}

void DemoLibraryTest::tripHasShortAndLongLegs()
{
    const QList<Photo> trip = photosUnder(QStringLiteral("Reisen/Bodensee 2022/"));
    QVERIFY(trip.size() >= 3);
    bool longLeg = false;
    bool shortLeg = false;
    // A leg joins two photos next to each other in time; a single stop has none, hence the minimum
    // checked above.
    for (qsizetype i = 1; i < trip.size(); ++i) {
        QVERIFY(trip[i].latitude && trip[i - 1].latitude);
        const double leg = kilometres(*trip[i - 1].latitude, *trip[i - 1].longitude, *trip[i].latitude,
                                      *trip[i].longitude);
        // A leg of exactly 5 km would count as neither long nor short.
        longLeg = longLeg || leg > 5;
        shortLeg = shortLeg || leg < 5;
    }
    QVERIFY(longLeg);
    QVERIFY(shortLeg);
}

void DemoLibraryTest::placesLieInSeveralCities()
{
    QList<std::pair<double, double>> cities;
    for (const Photo &photo : m_photos) {
        if (!photo.latitude)
            continue;
        // The first photo of a city stands for it, and later ones within 50 km join it. With
        // photos at 0, 30 and 60 km along a line, the second joins the first, but the third lies
        // 60 km from it and opens a new city.
        const bool known = std::any_of(cities.cbegin(), cities.cend(), [&](const auto &city) {
            return kilometres(city.first, city.second, *photo.latitude, *photo.longitude) < 50;
        });
        if (!known)
            cities.append({*photo.latitude, *photo.longitude});
    }
    QVERIFY2(cities.size() >= 5, qPrintable(QString::number(cities.size())));
}

void DemoLibraryTest::favouritesAreRated()
{
    const auto rated = std::count_if(m_photos.cbegin(), m_photos.cend(), [](const Photo &photo) {
        return photo.tags.value(QStringLiteral("Xmp.xmp.Rating")) == QLatin1String("5");
    });
    QVERIFY(rated >= 3);
    // Ratings can also sit in a sidecar next to the photo; the first one found has to hold the
    // same 5 stars.
    QDirIterator sidecars(m_root, {QStringLiteral("*.xmp")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(sidecars.hasNext());
    QFile sidecar(sidecars.next());
    QVERIFY(sidecar.open(QIODevice::ReadOnly));
    QCOMPARE(MediaReadBack::xmpPacketTags(sidecar.readAll()).value(QStringLiteral("Xmp.xmp.Rating")),
             QStringLiteral("5"));
}

void DemoLibraryTest::panoramaIsWideAndTagged()
{
    const auto panorama = std::find_if(m_photos.cbegin(), m_photos.cend(), [](const Photo &photo) {
        return photo.tags.value(QStringLiteral("Xmp.GPano.ProjectionType")) == QLatin1String("equirectangular");
    });
    QVERIFY(panorama != m_photos.cend());
    QCOMPARE(panorama->tags.value(QStringLiteral("Xmp.GPano.UsePanoramaViewer")), QStringLiteral("True"));
    // Asks the reader for the size alone, which spares decoding 16 million pixels.
    const QSize size = QImageReader(QDir(m_root).filePath(panorama->path)).size();
    QVERIFY(size.width() >= 2 * size.height());
    QCOMPARE(size, QSize(8000, 2000));
}

void DemoLibraryTest::livePhotoPairSharesItsStem()
{
    QDirIterator clips(m_root, {QStringLiteral("*.MOV")}, QDir::Files, QDirIterator::Subdirectories);
    int pairs = 0;
    while (clips.hasNext()) {
        const QFileInfo clip(clips.next());
        const QDir folder = clip.absoluteDir();
        // completeBaseName() cuts off just the last suffix, so "IMG_1.MOV" looks for "IMG_1.HEIC"
        // and "IMG_1.JPG" in the same folder.
        const QStringList stills = folder.entryList(
            {clip.completeBaseName() + QStringLiteral(".HEIC"), clip.completeBaseName() + QStringLiteral(".JPG")});
        // A clip without a still is an ordinary video and is passed over; the count at the end
        // makes sure a pair was found.
        if (stills.isEmpty())
            continue;
        ++pairs;
        const QJsonObject probe = MediaReadBack::probe(clip.filePath());
        // ffprobe writes the duration as a JSON string, hence the detour through toString(). A
        // failed probe ends up as 0 and is caught by the lower bound.
        const double seconds = probe[QLatin1String("format")][QLatin1String("duration")].toString().toDouble();
        QVERIFY2(seconds > 0 && seconds <= 3, qPrintable(QString::number(seconds)));
    }
    QVERIFY(pairs >= 1);
}

void DemoLibraryTest::heicPhotosDecode()
{
    // Counting is enough: initTestCase() has already decoded each HEIC photo and fails on one that
    // does not decode.
    const auto heics = std::count_if(m_photos.cbegin(), m_photos.cend(),
                                     [](const Photo &photo) { return photo.path.endsWith(QLatin1String(".HEIC")); });
    QVERIFY(heics >= 1);
}

void DemoLibraryTest::turnedPhotoAndClips()
{
    // EXIF orientation 6 means the stored picture has to be turned 90 degrees clockwise for
    // display.
    QVERIFY(std::any_of(m_photos.cbegin(), m_photos.cend(), [](const Photo &photo) {
        return photo.path.endsWith(QLatin1String(".jpg"))
            && photo.tags.value(QStringLiteral("Exif.Image.Orientation")) == QLatin1String("6");
    }));

    QDirIterator it(m_root, {QStringLiteral("*.mp4")}, QDir::Files, QDirIterator::Subdirectories);
    QList<double> rotations;
    while (it.hasNext()) {
        const QJsonObject probe = MediaReadBack::probe(it.next());
        // Expects the video to be stream 0. A failed probe has no codec name and fails here, so it
        // cannot pass below as an unrotated clip with rotation 0.
        QCOMPARE(probe[QLatin1String("streams")].toArray().at(0)[QLatin1String("codec_name")].toString(),
                 QStringLiteral("h264"));
        rotations.append(MediaReadBack::probedRotation(probe));
    }
    QVERIFY(rotations.size() >= 2);
    QVERIFY(rotations.contains(0.0));
    // The angle counts counter-clockwise, so -90 is a quarter turn clockwise.
    QVERIFY(rotations.contains(-90.0));
}

void DemoLibraryTest::motionPhotoCarriesItsClip()
{
    QDirIterator it(m_root, {QStringLiteral("*.MP.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(it.hasNext());
    QFile file(it.next());
    // A missing tag converts to 0, which the range check below refuses.
    const qint64 offset = MediaReadBack::imageTags(file.fileName())
                              .value(QStringLiteral("Xmp.GCamera.MicroVideoOffset"))
                              .toLongLong();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(offset > 0 && offset < file.size());
    // The offset counts back from the end: in a file of 1000 bytes, an offset of 300 puts the clip
    // at byte 700.
    QVERIFY(file.seek(file.size() - offset));
    // An MP4 file opens with a four-byte box size followed by the box type "ftyp".
    QCOMPARE(file.read(8).mid(4), QByteArrayLiteral("ftyp"));
}

void DemoLibraryTest::foldersNestAlbumsAndOneIsEmpty()
{
    const QDir root(m_root);
    QVERIFY(!root.entryList({QStringLiteral("*.jpg")}, QDir::Files).isEmpty());
    bool deepAlbum = false;
    bool mixedFolder = false;
    bool emptyFolder = false;
    QDirIterator it(m_root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QDir folder(it.next());
        const bool hasFiles = !folder.entryList(QDir::Files).isEmpty();
        const bool hasFolders = !folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
        // Two slashes mean at least three levels below the root, as in "A/B/C".
        deepAlbum = deepAlbum || (hasFiles && root.relativeFilePath(folder.path()).count(QLatin1Char('/')) >= 2);
        mixedFolder = mixedFolder || (hasFiles && hasFolders);
        // Hidden entries count, so a folder holding just a hidden placeholder is not empty.
        emptyFolder = emptyFolder || folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QVERIFY(deepAlbum);
    QVERIFY(mixedFolder);
    QVERIFY(emptyFolder);
    QVERIFY(root.entryList({QStringLiteral(".partial-*")}, QDir::Files | QDir::Hidden).isEmpty());
}

void DemoLibraryTest::rerunLeavesACompleteLibraryAlone()
{
    const QByteArray before = test::treeChecksum(m_root);
    const Run run = makeDemoLibrary(m_root);
    // Finding nothing left to do has to count as success, not as an error.
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(test::treeChecksum(m_root), before);
}

void DemoLibraryTest::interruptedRunIsFinishedWithTheSameFiles()
{
    // Works on a second library, so the damage done below does not touch m_root.
    const QTemporaryDir other;
    const QString root = other.filePath(QStringLiteral("Demo"));
    QCOMPARE(makeDemoLibrary(root).exitCode, 0);
    const QMap<QString, QByteArray> whole = contentDigests(root);
    // Two separate runs have to give identical bytes, so the contents may not depend on the target
    // folder or the time of the run.
    QCOMPARE(whole, contentDigests(m_root));

    // As a run stopped part-way leaves it: files missing, one half-written under its temporary name.
    const QString clip = QStringLiteral("Videos/VID_0002.mp4");
    QVERIFY(QFile::remove(QDir(root).filePath(clip)));
    QVERIFY(QFile::remove(QDir(root).filePath(QStringLiteral("Familie/Ostern/IMG_3004.jpg"))));
    test::FixtureTree(root).garbage(QStringLiteral("Videos/.partial-VID_0002.mp4"), 100);
    QCOMPARE(makeDemoLibrary(root).exitCode, 0);
    // Covers both halves of the repair: the removed files are back with the same bytes, and the
    // temporary one is gone, as it would add a key to the map.
    QCOMPARE(contentDigests(root), whole);
}

TAVRINO_GUI_TEST_MAIN(DemoLibraryTest)
#include "tst_demolibrary.moc"
