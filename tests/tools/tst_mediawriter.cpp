// SPDX-License-Identifier: GPL-3.0-or-later
#include "media-writer/MediaWriter.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "tools/MediaReadBack.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace tavrino;
using media::GeoPosition;
using media::JpegTags;
using test::MediaReadBack;

using WriteAction = std::function<media::WriteResult(const QString &dir)>;
// Registers the callable type with Qt's meta-type system so that it can travel through QTest data
// columns and QFETCH. Its one argument has two uses: the failure rows receive a folder and append
// a file name of their own, while the determinism rows receive the complete target path.
Q_DECLARE_METATYPE(WriteAction)

namespace {

// An unreadable file and an empty one both give an empty array. A test that compares two results
// must therefore check first that the bytes are not empty, or two failed reads would count as
// equal.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QImageReader ignores the orientation tag unless auto-transform is on. With it, a 120x80 JPEG
// tagged with orientation 6 comes back as 80x120. A failed read gives a null image.
QImage readUpright(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

// Looks at the container-level tags only, not at those of single streams. A missing object or key
// along the way yields an undefined JSON value and in the end an empty string, so an absent tag
// fails the caller's comparison instead of crashing.
QString tag(const QJsonObject &probe, const char *key)
{
    return probe[QLatin1String("format")][QLatin1String("tags")][QLatin1String(key)].toString();
}

// Adds each comparison as 0 or 1. A probe without a streams array behaves like one with an empty
// array and counts 0.
int streamsOfType(const QJsonObject &probe, const char *type)
{
    int count = 0;
    for (const QJsonValue stream : probe[QLatin1String("streams")].toArray())
        count += stream[QLatin1String("codec_type")].toString() == QLatin1String(type);
    return count;
}

} // namespace

// Writes fixtures with the media writers and reads them back through MediaReadBack, Qt or the raw
// bytes, so that a reported success alone does not pass. QTest finds the private slots by name:
// initTestCase runs first, and a slot ending in _data supplies the rows for the slot it is named
// after. The last pair tests treeChecksum instead of a writer.
class MediaWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void jpegTagsReadBack_data();
    void jpegTagsReadBack();
    void gpsRoundTrips_data();
    void gpsRoundTrips();
    void unsetTagsAreNotWritten();
    void rawTagsOverrideTypedOnes_data();
    void rawTagsOverrideTypedOnes();
    void orientedPhotoShowsUpright_data();
    void orientedPhotoShowsUpright();
    void heicCarriesExifAndTransform_data();
    void heicCarriesExifAndTransform();
    void clipPlaysAsTagged_data();
    void clipPlaysAsTagged();
    void clipCarriesDateAndPlace_data();
    void clipCarriesDateAndPlace();
    void motionPhotoOffsetPointsAtClip();
    void sidecarReadsBack();
    void brokenFilesAreBrokenAsAsked();
    void writersReportFailures_data();
    void writersReportFailures();
    void writersAreDeterministic_data();
    void writersAreDeterministic();
    void treeChecksumSeesEveryChange_data();
    void treeChecksumSeesEveryChange();

private:
    // Shared by the tests and removed with its contents when the test object is destroyed. Rows of
    // one test often write to the same file name, so a writer has to replace an existing file, or
    // the next row would read old data. Tests that need an untouched folder create their own.
    QTemporaryDir m_dir;
};

// If a check fails here, QTest runs none of the test functions. A machine without ffmpeg or an
// HEVC encoder thus reports the missing tool once instead of failing row after row.
void MediaWriterTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(media::canWriteClips(), "ffmpeg is needed for clip fixtures");
    QVERIFY2(media::canWriteHeic(), "libheif has no HEVC encoder");
}

// The expected values are the text forms of the stored tags, not the typed inputs. An altitude of
// 34 is stored in hundredths as 3400/100, and latitude 52.52 becomes 52 degrees and 0.52 * 60 =
// 31.2 minutes, which XMP spells 52,31.200000N.
void MediaWriterTest::jpegTagsReadBack_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // The key doubles as the row name, so a failure names the tag concerned.
    const auto row = [](const char *key, const char *expected) {
        QTest::newRow(key) << QString::fromLatin1(key) << QString::fromUtf8(expected);
    };
    row("Exif.Photo.DateTimeOriginal", "2023:12:24 18:30:05");
    row("Exif.Photo.SubSecTimeOriginal", "250");
    row("Exif.Photo.OffsetTimeOriginal", "+01:00");
    row("Exif.Image.DateTime", "2024:01:02 09:00:00");
    row("Exif.Image.Orientation", "1");
    row("Exif.Image.Make", "Apple");
    row("Exif.Image.Model", "iPhone 12");
    row("Exif.Photo.LensModel", "iPhone 12 front camera 2.71mm f/2.2");
    row("Exif.GPSInfo.GPSLatitudeRef", "N");
    row("Exif.GPSInfo.GPSLongitudeRef", "E");
    row("Exif.GPSInfo.GPSAltitudeRef", "0");
    row("Exif.GPSInfo.GPSAltitude", "3400/100");
    row("Xmp.xmp.Rating", "5");
    row("Xmp.xmp.CreateDate", "2023-12-24T18:30:05+01:00");
    row("Xmp.exif.GPSLatitude", "52,31.200000N");
    row("Xmp.GPano.ProjectionType", "equirectangular");
    row("Xmp.GPano.UsePanoramaViewer", "True");
}

// Each row writes the complete tag set but compares a single key, so the tags must also get along
// with each other in one file. EXIF and XMP dates and positions come from separate fields and are
// set here side by side.
void MediaWriterTest::jpegTagsReadBack()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // Berlin is one hour ahead of UTC in December. That is why the 60 minutes passed below agree
    // with the +01:00 expected both in the EXIF offset and at the end of the XMP date.
    const QDateTime taken(QDate(2023, 12, 24), QTime(18, 30, 5), QTimeZone("Europe/Berlin"));
    const JpegTags tags{
        .dateTimeOriginal = taken,
        .subSecTimeOriginal = QStringLiteral("250"),
        .offsetTimeOriginalMinutes = 60,
        .dateTime = QDateTime(QDate(2024, 1, 2), QTime(9, 0), Qt::UTC),
        .gps = GeoPosition{52.52, 13.405, 34},
        .orientation = 1,
        .make = QStringLiteral("Apple"),
        .model = QStringLiteral("iPhone 12"),
        .lensModel = QStringLiteral("iPhone 12 front camera 2.71mm f/2.2"),
        .rating = 5,
        .xmpCreateDate = taken,
        .xmpGps = GeoPosition{52.52, 13.405, std::nullopt},
        .panoramaProjection = QStringLiteral("equirectangular"),
        .usePanoramaViewer = true,
    };
    const QString path = m_dir.filePath(QStringLiteral("tagged.jpg"));
    QVERIFY(media::writeJpeg(path, QSize(64, 48), tags));
    QCOMPARE(MediaReadBack::imageTags(path).value(key), expected);
}

// The sign of a coordinate decides its reference letter, so the rows combine positive and negative
// values and state the letter expected for each axis.
void MediaWriterTest::gpsRoundTrips_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QString>("latitudeRef");
    QTest::addColumn<QString>("longitudeRef");
    QTest::newRow("north east") << 52.520008 << 13.404954 << "N"
                                << "E";
    QTest::newRow("south east") << -33.868820 << 151.209296 << "S"
                                << "E";
    QTest::newRow("north west") << 40.712776 << -74.005974 << "N"
                                << "W";
    // Zero is a real position and must not be taken for an unset one; it gets the letters of the
    // positive side, N and E.
    QTest::newRow("origin") << 0.0 << 0.0 << "N"
                            << "E";
    // 89.999999 degrees is 89 degrees, 59 minutes and 59.9964 seconds. Seconds kept too coarsely
    // would round up to 60 here and break the tolerance or the notation.
    QTest::newRow("near the poles and date line") << -89.999999 << 179.999999 << "S"
                                                  << "E";
}

// EXIF keeps a coordinate as unsigned rationals with the sign moved to a reference tag. The
// letters are checked first, and gpsDegrees then joins letter and magnitude into signed degrees
// for the comparison with the input.
void MediaWriterTest::gpsRoundTrips()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(QString, latitudeRef);
    QFETCH(QString, longitudeRef);
    const QString path = m_dir.filePath(QStringLiteral("gps.jpg"));
    // The negative altitude covers the case below sea level: the magnitude is stored as 1250/100
    // and the minus sign as altitude reference 1. jpegTagsReadBack covers reference 0.
    QVERIFY(media::writeJpeg(path, QSize(32, 32), {.gps = GeoPosition{latitude, longitude, -12.5}}));
    const auto tags = MediaReadBack::imageTags(path);
    QCOMPARE(tags.value(QStringLiteral("Exif.GPSInfo.GPSLatitudeRef")), latitudeRef);
    QCOMPARE(tags.value(QStringLiteral("Exif.GPSInfo.GPSLongitudeRef")), longitudeRef);
    const auto readLatitude = MediaReadBack::gpsDegrees(tags.value(QStringLiteral("Exif.GPSInfo.GPSLatitude")),
                                                        latitudeRef);
    const auto readLongitude = MediaReadBack::gpsDegrees(tags.value(QStringLiteral("Exif.GPSInfo.GPSLongitude")),
                                                         longitudeRef);
    // Both results must hold a value before they are dereferenced below; QVERIFY leaves the test
    // if one does not.
    QVERIFY(readLatitude && readLongitude);
    // The stored rationals cannot hit a double exactly. A millionth of a degree of latitude is
    // roughly 11 cm on the ground.
    QVERIFY2(std::abs(*readLatitude - latitude) < 1e-6, qPrintable(QString::number(*readLatitude, 'f', 8)));
    QVERIFY2(std::abs(*readLongitude - longitude) < 1e-6, qPrintable(QString::number(*readLongitude, 'f', 8)));
    QCOMPARE(tags.value(QStringLiteral("Exif.GPSInfo.GPSAltitudeRef")), QStringLiteral("1"));
    QCOMPARE(tags.value(QStringLiteral("Exif.GPSInfo.GPSAltitude")), QStringLiteral("1250/100"));
}

// A file written without tags must stay without them, since a default date, orientation or
// position would spoil fixtures meant to lack one. Matching by prefix covers whole groups:
// "Exif.GPSInfo." catches any GPS tag and "Xmp." any XMP property, while tags outside the listed
// groups are let through.
void MediaWriterTest::unsetTagsAreNotWritten()
{
    const QString path = m_dir.filePath(QStringLiteral("plain.jpg"));
    QVERIFY(media::writeJpeg(path, QSize(32, 32)));
    const auto tags = MediaReadBack::imageTags(path);
    for (const char *prefix : {"Exif.Photo.DateTime", "Exif.Photo.OffsetTime", "Exif.Image.DateTime", "Exif.GPSInfo.",
                               "Exif.Image.Orientation", "Exif.Image.Make", "Xmp."}) {
        for (auto it = tags.cbegin(); it != tags.cend(); ++it)
            QVERIFY2(!it.key().startsWith(QLatin1String(prefix)), qPrintable(it.key()));
    }
}

// These values are malformed or out of range on purpose and could not be expressed through the
// typed fields. The keys belong to tags that the typed fields also fill, so a row shows which of
// the two wins.
void MediaWriterTest::rawTagsOverrideTypedOnes_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("year 0 date") << "Exif.Photo.DateTimeOriginal"
                                 << "0000:00:00 00:00:00";
    QTest::newRow("impossible offset") << "Exif.Photo.OffsetTimeOriginal"
                                       << "+99:99";
    QTest::newRow("zero denominator latitude") << "Exif.GPSInfo.GPSLatitude"
                                               << "1/0 0/1 0/1";
    QTest::newRow("all-zero rationals") << "Exif.GPSInfo.GPSLongitude"
                                        << "0/0 0/0 0/0";
    QTest::newRow("unknown reference") << "Exif.GPSInfo.GPSLatitudeRef"
                                       << "X";
    QTest::newRow("orientation out of range") << "Exif.Image.Orientation"
                                              << "9";
    QTest::newRow("rating beyond five") << "Xmp.xmp.Rating"
                                        << "7";
    QTest::newRow("xmp date without a year") << "Xmp.xmp.CreateDate"
                                             << "0000-00-00T00:00:00";
}

// Typed and raw values compete for the same key, and the raw text must come back unchanged. In the
// orientation row the typed 6 has to give way to the raw 9, although 9 as a typed orientation is
// refused in writersReportFailures.
void MediaWriterTest::rawTagsOverrideTypedOnes()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    const JpegTags tags{
        .dateTimeOriginal = QDateTime(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC),
        .offsetTimeOriginalMinutes = 60,
        .gps = GeoPosition{48.1, 11.5, std::nullopt},
        .orientation = 6,
        .rating = 5,
        .xmpCreateDate = QDateTime(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC),
        .raw = {{key, value}},
    };
    const QString path = m_dir.filePath(QStringLiteral("raw.jpg"));
    QVERIFY(media::writeJpeg(path, QSize(32, 32), tags));
    QCOMPARE(MediaReadBack::imageTags(path).value(key), value);
}

// EXIF defines the orientations 1 to 8: four turns, each with and without mirroring.
void MediaWriterTest::orientedPhotoShowsUpright_data()
{
    QTest::addColumn<int>("orientation");
    for (int orientation = 1; orientation <= 8; ++orientation)
        QTest::addRow("orientation %d", orientation) << orientation;
}

// The writer has to store the pixels turned the opposite way, so that a viewer applying the tag
// gets the upright picture. The result is compared with a picture rendered directly at the shown
// size.
void MediaWriterTest::orientedPhotoShowsUpright()
{
    QFETCH(int, orientation);
    const QSize stored(120, 80);
    const QString path = m_dir.filePath(QStringLiteral("oriented.jpg"));
    QVERIFY(media::writeJpeg(path, stored, {.orientation = orientation, .label = QStringLiteral("Oben")}));
    // The reader's size is that of the stored pixels, before any orientation is applied. It must
    // stay 120x80 even for the orientations that swap the sides.
    QCOMPARE(QImageReader(path).size(), stored);

    const QImage upright = readUpright(path);
    // Orientations 5 to 8 include a quarter turn and swap width and height, so 120x80 is shown as
    // 80x120. Orientations 1 to 4 keep the sides.
    const QSize shown = orientation >= 5 ? stored.transposed() : stored;
    QCOMPARE(upright.size(), shown);
    const QImage expected = media::renderPicture(shown, QStringLiteral("Oben"));
    // JPEG is lossy, so the pictures are compared by a difference below a limit and not for
    // equality. The measured value is printed on failure.
    QVERIFY2(MediaReadBack::difference(upright, expected) < 6,
             qPrintable(QString::number(MediaReadBack::difference(upright, expected))));
}

void MediaWriterTest::heicCarriesExifAndTransform_data()
{
    QTest::addColumn<int>("orientation");
    QTest::newRow("upright") << 1;
    QTest::newRow("turned right") << 6;
    QTest::newRow("upside down") << 3;
    QTest::newRow("turned left") << 8;
}

// The orientation must show up twice: in the decoded picture, which has to come back upright, and
// as the number in the EXIF block. Checking one alone would miss a file whose picture and tag
// disagree.
void MediaWriterTest::heicCarriesExifAndTransform()
{
    QFETCH(int, orientation);
    const QSize stored(160, 96);
    const QString path = m_dir.filePath(QStringLiteral("photo.heic"));
    const media::HeicTags tags{
        .dateTimeOriginal = QDateTime(QDate(2023, 5, 19), QTime(19, 30), QTimeZone("Europe/Rome")),
        .offsetTimeOriginalMinutes = 120,
        .orientation = orientation,
        .gps = GeoPosition{41.9028, 12.4964, std::nullopt},
        .make = QStringLiteral("Apple"),
        .label = QStringLiteral("HEIC"),
    };
    QVERIFY(media::writeHeic(path, stored, tags));

    const auto heic = MediaReadBack::heic(path);
    QVERIFY(heic);
    // For 6 and 8 the stored 160x96 is shown as 96x160; for 1 and 3 the size stays.
    const QSize shown = orientation >= 5 ? stored.transposed() : stored;
    QCOMPARE(heic->image.size(), shown);
    const double difference = MediaReadBack::difference(heic->image,
                                                        media::renderPicture(shown, QStringLiteral("HEIC")));
    QVERIFY2(difference < 8, qPrintable(QString::number(difference)));
    QCOMPARE(heic->exif.value(QStringLiteral("Exif.Image.Orientation")), QString::number(orientation));
    QCOMPARE(heic->exif.value(QStringLiteral("Exif.Photo.DateTimeOriginal")), QStringLiteral("2023:05:19 19:30:00"));
    // Rome is on summer time on 19 May, two hours ahead of UTC, so the 120 minutes passed in read
    // back as +02:00.
    QCOMPARE(heic->exif.value(QStringLiteral("Exif.Photo.OffsetTimeOriginal")), QStringLiteral("+02:00"));
    QCOMPARE(heic->exif.value(QStringLiteral("Exif.GPSInfo.GPSLatitudeRef")), QStringLiteral("N"));
}

// The tagged rotation and the probed one run in opposite directions: a clip tagged 90 is expected
// to probe as -90, and one tagged 270 as 90. The capital .MOV row shows that the case of the
// extension must not matter.
void MediaWriterTest::clipPlaysAsTagged_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("withAudio");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("probedRotation");
    QTest::newRow("mp4 upright with audio") << "clip.mp4" << 0 << true << 1.5 << 0.0;
    QTest::newRow("mov turned right") << "clip.mov" << 90 << false << 1.0 << -90.0;
    QTest::newRow("mp4 upside down") << "clip.mp4" << 180 << false << 0.5 << 180.0;
    QTest::newRow("mov turned left with audio") << "clip.MOV" << 270 << true << 2.0 << 90.0;
    QTest::newRow("mov named like a photo") << "clip.jpg" << 0 << false << 0.5 << 0.0;
}

// Checks a clip at two levels: what ffprobe reports about container and streams, and what the
// first decoded frame looks like once the rotation is applied.
void MediaWriterTest::clipPlaysAsTagged()
{
    QFETCH(QString, name);
    QFETCH(int, rotation);
    QFETCH(bool, withAudio);
    QFETCH(double, seconds);
    QFETCH(double, probedRotation);
    const QSize stored(160, 96);
    const QString path = m_dir.filePath(name);
    // A clip named .jpg gives no hint of its container, so it is stated. The other names leave the
    // option empty.
    const QString container = name.endsWith(QLatin1String(".jpg")) ? QStringLiteral("mov") : QString();
    QVERIFY(media::writeClip(path, seconds, stored,
                             {.rotation = rotation, .withAudio = withAudio, .container = container}));

    const QJsonObject probe = MediaReadBack::probe(path);
    QVERIFY(!probe.isEmpty());
    const double duration = probe[QLatin1String("format")][QLatin1String("duration")].toString().toDouble();
    // A clip consists of whole frames and audio packets, so its length can miss the requested
    // seconds slightly.
    QVERIFY2(std::abs(duration - seconds) < 0.1, qPrintable(QString::number(duration)));
    QCOMPARE(streamsOfType(probe, "video"), 1);
    QCOMPARE(streamsOfType(probe, "audio"), withAudio ? 1 : 0);
    // Takes the first stream for the video, so the writer has to put video before audio. With the
    // order swapped, the codec check below would fail in the rows with audio.
    const QJsonObject video = probe[QLatin1String("streams")].toArray().at(0).toObject();
    QCOMPARE(video[QLatin1String("codec_name")].toString(), QStringLiteral("h264"));
    QCOMPARE(QSize(video[QLatin1String("width")].toInt(), video[QLatin1String("height")].toInt()), stored);
    // Adding 360 before the remainder brings equal angles to one value: -90 becomes 270, and both
    // 180 and -180 become 180.
    QCOMPARE(std::fmod(MediaReadBack::probedRotation(probe) + 360, 360), std::fmod(probedRotation + 360, 360));

    // The white square sits in the top-left corner only when the frame is shown upright.
    const QImage frame = MediaReadBack::firstFrame(path);
    // The remainder is non-zero for 90 and 270 only, the turns that swap 160x96 into 96x160.
    QCOMPARE(frame.size(), rotation % 180 ? stored.transposed() : stored);
    // Samples three pixels in from the edge on two opposite corners. A bright top left alone could
    // also come from a frame that is bright all over, so the bottom right must be darker.
    QVERIFY(qGray(frame.pixel(3, 3)) > 220);
    QVERIFY(qGray(frame.pixel(frame.width() - 3, frame.height() - 3)) < 220);
}

void MediaWriterTest::clipCarriesDateAndPlace_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("appleStyle");
    QTest::addColumn<QString>("dateKey");
    QTest::addColumn<QString>("dateValue");
    QTest::addColumn<QString>("locationKey");
    QTest::newRow("mov date and place") << "dated.mov" << false << "creation_time"
                                        << "2023-12-24T17:00:00"
                                        << "location";
    QTest::newRow("mp4 date and place") << "dated.mp4" << false << "creation_time"
                                        << "2023-12-24T17:00:00"
                                        << "location";
    QTest::newRow("QuickTime date with offset") << "dated.mov" << true << "com.apple.quicktime.creationdate"
                                                << "2023-12-24T18:00:00+0100"
                                                << "com.apple.quicktime.location.ISO6709";
}

// Uses a western longitude so that the sign has to survive as well. The QuickTime row sets a
// second date beside the plain creation time, and both must be readable from the same file.
void MediaWriterTest::clipCarriesDateAndPlace()
{
    QFETCH(QString, name);
    QFETCH(bool, appleStyle);
    QFETCH(QString, dateKey);
    QFETCH(QString, dateValue);
    QFETCH(QString, locationKey);
    const QDateTime taken(QDate(2023, 12, 24), QTime(18, 0), QTimeZone("Europe/Berlin"));
    media::ClipTags tags{.creationTime = taken, .location = GeoPosition{52.52, -13.405, 34.5}};
    if (appleStyle)
        tags.quickTimeCreationDate = taken;
    const QString path = m_dir.filePath(name);
    QVERIFY(media::writeClip(path, 0.5, QSize(64, 48), tags));
    const QJsonObject probe = MediaReadBack::probe(path);
    // 18:00 in Berlin in December is 17:00 UTC, the form in which creation_time is kept. The first
    // 19 characters end with the seconds, which drops fractions and the zone suffix.
    QCOMPARE(tag(probe, "creation_time").left(19), QStringLiteral("2023-12-24T17:00:00"));
    // Cutting to the length of the expected text keeps the offset where a row includes one: the
    // QuickTime value is 24 characters long and ends in +0100.
    QCOMPARE(tag(probe, qPrintable(dateKey)).left(dateValue.size()), dateValue);
    // MP4 keeps the place as numbers, so ffprobe's text differs from the ISO 6709 written; the
    // numbers must not.
    const QRegularExpression iso6709(QStringLiteral("^([+-][0-9.]+)([+-][0-9.]+)([+-][0-9.]+)/$"));
    const QRegularExpressionMatch place = iso6709.match(tag(probe, qPrintable(locationKey)));
    QVERIFY2(place.hasMatch(), qPrintable(tag(probe, qPrintable(locationKey))));
    // Comparing numbers lets +52.52 and +52.5200 count as the same place. The three captures are
    // latitude, longitude and altitude, each with its sign.
    QCOMPARE(place.captured(1).toDouble(), 52.52);
    QCOMPARE(place.captured(2).toDouble(), -13.405);
    QCOMPARE(place.captured(3).toDouble(), 34.5);
}

// A motion photo is a JPEG with an MP4 clip appended. The offset counts back from the end of the
// file, so the test cuts off that many bytes and expects a complete clip, while the whole file
// must still open as a picture.
void MediaWriterTest::motionPhotoOffsetPointsAtClip()
{
    const QString path = m_dir.filePath(QStringLiteral("PXL_0001.MP.jpg"));
    QVERIFY(media::writeMotionPhoto(path, QSize(160, 120), {.rating = 5}, 1.0, QSize(96, 64)));
    const QByteArray file = contents(path);
    const auto tags = MediaReadBack::imageTags(path);
    const qint64 offset = tags.value(QStringLiteral("Xmp.GCamera.MicroVideoOffset")).toLongLong();
    // Guards the cut below: an absent tag reads as 0, and an offset as large as the file would
    // leave no room for the photo.
    QVERIFY(offset > 0 && offset < file.size());
    QCOMPARE(tags.value(QStringLiteral("Xmp.GCamera.MicroVideo")), QStringLiteral("1"));
    QCOMPARE(tags.value(QStringLiteral("Xmp.GCamera.MotionPhoto")), QStringLiteral("1"));
    QCOMPARE(tags.value(QStringLiteral("Xmp.Container.Directory[2]/Container:Item/Item:Semantic")),
             QStringLiteral("MotionPhoto"));
    // The place of the clip is recorded twice, as the older offset and as the item length in the
    // container directory. Both must name the same number of bytes.
    QCOMPARE(tags.value(QStringLiteral("Xmp.Container.Directory[2]/Container:Item/Item:Length")).toLongLong(), offset);
    QCOMPARE(tags.value(QStringLiteral("Xmp.xmp.Rating")), QStringLiteral("5"));

    const QByteArray clip = file.right(offset);
    // An MP4 file begins with a four-byte box size followed by the box type, so ftyp at bytes 4 to
    // 7 shows that the cut falls exactly on the start of the clip.
    QCOMPARE(clip.mid(4, 4), QByteArrayLiteral("ftyp"));
    const QString clipPath = m_dir.filePath(QStringLiteral("embedded.mp4"));
    QFile out(clipPath);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(clip) == clip.size());
    // Closing flushes QFile's buffer; the probe below opens the file by its path and could
    // otherwise see an incomplete clip.
    out.close();
    const QJsonObject probe = MediaReadBack::probe(clipPath);
    QCOMPARE(probe[QLatin1String("streams")].toArray().at(0)[QLatin1String("codec_name")].toString(),
             QStringLiteral("h264"));
    QVERIFY(std::abs(probe[QLatin1String("format")][QLatin1String("duration")].toString().toDouble() - 1.0) < 0.1);
    QCOMPARE(readUpright(path).size(), QSize(160, 120));
}

// Covers a southern latitude and a summer date. 33.8688 degrees is 33 degrees and 0.8688 * 60 =
// 52.128 minutes, and 10:30 in Berlin on 4 April carries +02:00.
void MediaWriterTest::sidecarReadsBack()
{
    const QString path = m_dir.filePath(QStringLiteral("IMG_0001.xmp"));
    const media::SidecarTags tags{
        .rating = 5,
        .createDate = QDateTime(QDate(2021, 4, 4), QTime(10, 30), QTimeZone("Europe/Berlin")),
        .gps = GeoPosition{-33.8688, 151.2093, std::nullopt},
        .raw = {{QStringLiteral("Xmp.dc.title"), QStringLiteral("Ostern")}},
    };
    QVERIFY(media::writeSidecarXmp(path, tags));
    const auto read = MediaReadBack::xmpPacketTags(contents(path));
    QCOMPARE(read.value(QStringLiteral("Xmp.xmp.Rating")), QStringLiteral("5"));
    QCOMPARE(read.value(QStringLiteral("Xmp.xmp.CreateDate")), QStringLiteral("2021-04-04T10:30:00+02:00"));
    QCOMPARE(read.value(QStringLiteral("Xmp.exif.GPSLatitude")), QStringLiteral("33,52.128000S"));
    QCOMPARE(read.value(QStringLiteral("Xmp.exif.GPSLongitude")), QStringLiteral("151,12.558000E"));
    // An XMP title is a language alternative whose text form can carry a language marker beside
    // the words, hence the search for the text inside it.
    QVERIFY(read.value(QStringLiteral("Xmp.dc.title")).contains(QLatin1String("Ostern")));
}

// Damaged fixtures must be damaged in a known way: a cut file has an exact size and still starts
// like a JPEG, and garbage is unreadable yet repeatable.
void MediaWriterTest::brokenFilesAreBrokenAsAsked()
{
    const QString truncated = m_dir.filePath(QStringLiteral("cut.jpg"));
    QVERIFY(media::writeJpeg(truncated, QSize(200, 150)));
    const qint64 whole = QFileInfo(truncated).size();
    QVERIFY(media::writeTruncated(truncated, 0.4));
    // The conversion drops the fraction, so a file of 5001 bytes would be cut to 2000, not 2001.
    QCOMPARE(QFileInfo(truncated).size(), qint64(double(whole) * 0.4));
    // The two start bytes of a JPEG remain, so the file is still recognised by its signature and
    // fails only further in.
    QCOMPARE(contents(truncated).left(2), QByteArrayLiteral("\xFF\xD8"));

    const QString garbage = m_dir.filePath(QStringLiteral("garbage.jpg"));
    QVERIFY(media::writeGarbage(garbage, 1000, 7));
    const QByteArray first = contents(garbage);
    QCOMPARE(first.size(), 1000);
    QVERIFY(QImageReader(garbage).read().isNull());
    QVERIFY(MediaReadBack::imageTags(garbage).isEmpty());
    // The same last argument must give the same bytes again, and 8 instead of 7 must give
    // different ones. Tests can thus have several distinct garbage files that do not vary between
    // runs.
    QVERIFY(media::writeGarbage(garbage, 1000, 7));
    QCOMPARE(contents(garbage), first);
    QVERIFY(media::writeGarbage(garbage, 1000, 8));
    QVERIFY(contents(garbage) != first);
}

// Each row breaks one condition and leaves the other arguments usable, so the refusal can be
// traced to that condition.
void MediaWriterTest::writersReportFailures_data()
{
    QTest::addColumn<WriteAction>("write");
    // Taking a WriteAction converts each lambda to the column's type; streaming the lambda itself
    // would give QTest a type that does not match the column.
    const auto row = [](const char *name, WriteAction action) { QTest::newRow(name) << action; };
    row("jpeg into a missing folder",
        [](const QString &dir) { return media::writeJpeg(dir + QStringLiteral("/missing/a.jpg"), QSize(8, 8)); });
    row("orientation 9", [](const QString &dir) {
        return media::writeJpeg(dir + QStringLiteral("/a.jpg"), QSize(8, 8), {.orientation = 9});
    });
    row("empty picture",
        [](const QString &dir) { return media::writePng(dir + QStringLiteral("/a.png"), QSize(0, 0)); });
    row("heic into a missing folder",
        [](const QString &dir) { return media::writeHeic(dir + QStringLiteral("/missing/a.heic"), QSize(64, 64)); });
    // H.264 with the usual 4:2:0 colour stores colour at half width and height, which an odd width
    // such as 63 does not divide into.
    row("clip with an odd size",
        [](const QString &dir) { return media::writeClip(dir + QStringLiteral("/a.mp4"), 1, QSize(63, 48)); });
    row("clip of no length",
        [](const QString &dir) { return media::writeClip(dir + QStringLiteral("/a.mp4"), 0, QSize(64, 48)); });
    row("clip in an unknown container",
        [](const QString &dir) { return media::writeClip(dir + QStringLiteral("/a.avi"), 1, QSize(64, 48)); });
    // The .mp4 name alone would be accepted, so the refusal has to come from the container option.
    row("clip in an unknown named container", [](const QString &dir) {
        return media::writeClip(dir + QStringLiteral("/a.mp4"), 1, QSize(64, 48), {.container = QStringLiteral("mkv")});
    });
    row("clip turned by 45 degrees", [](const QString &dir) {
        return media::writeClip(dir + QStringLiteral("/a.mp4"), 1, QSize(64, 48), {.rotation = 45});
    });
    row("clip into a missing folder",
        [](const QString &dir) { return media::writeClip(dir + QStringLiteral("/missing/a.mp4"), 1, QSize(64, 48)); });
    // A sidecar holds XMP only. The same raw list accepts an Xmp key in sidecarReadsBack.
    row("sidecar with an EXIF key", [](const QString &dir) {
        return media::writeSidecarXmp(dir + QStringLiteral("/a.xmp"),
                                      {.raw = {{QStringLiteral("Exif.Image.Make"), QStringLiteral("X")}}});
    });
    row("truncating a missing file",
        [](const QString &dir) { return media::writeTruncated(dir + QStringLiteral("/none.jpg"), 0.5); });
    // A real JPEG is written first, so the refusal must come from the fraction 1.5 and not from a
    // missing file as in the row before.
    row("truncating beyond the end", [](const QString &dir) {
        const QString path = dir + QStringLiteral("/b.jpg");
        return media::writeJpeg(path, QSize(8, 8)) ? media::writeTruncated(path, 1.5) : media::WriteResult{};
    });
    row("garbage of negative size",
        [](const QString &dir) { return media::writeGarbage(dir + QStringLiteral("/g"), -1); });
}

// A fresh folder for each row keeps files of earlier rows out and guarantees that "missing" does
// not exist. A writer has to report the failure, explain it in a message, and not create the
// missing folder on its own.
void MediaWriterTest::writersReportFailures()
{
    QFETCH(WriteAction, write);
    QTemporaryDir dir;
    const media::WriteResult result = write(dir.path());
    QVERIFY(!result.ok());
    QVERIFY(!result.error.isEmpty());
    QVERIFY(!QDir(dir.filePath(QStringLiteral("missing"))).exists());
}

// The lambdas run after this function has returned, so they capture the date by value. A reference
// to it would dangle by then.
void MediaWriterTest::writersAreDeterministic_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<WriteAction>("write");
    const QDateTime taken(QDate(2022, 7, 14), QTime(9, 15), QTimeZone("Europe/Berlin"));
    QTest::newRow("jpeg") << "a.jpg" << WriteAction([=](const QString &path) {
        return media::writeJpeg(path, QSize(120, 90),
                                {.dateTimeOriginal = taken, .gps = GeoPosition{47.6, 9.2, 400}, .rating = 5});
    });
    QTest::newRow("png") << "a.png"
                         << WriteAction([](const QString &path) { return media::writePng(path, QSize(120, 90)); });
    QTest::newRow("heic") << "a.heic" << WriteAction([=](const QString &path) {
        return media::writeHeic(path, QSize(128, 96), {.dateTimeOriginal = taken, .orientation = 6});
    });
    QTest::newRow("clip") << "a.mov" << WriteAction([=](const QString &path) {
        return media::writeClip(path, 0.5, QSize(64, 48), {.rotation = 90, .creationTime = taken, .withAudio = true});
    });
    QTest::newRow("motion photo") << "a.MP.jpg" << WriteAction([=](const QString &path) {
        return media::writeMotionPhoto(path, QSize(64, 48), {.dateTimeOriginal = taken}, 0.5, QSize(64, 48));
    });
}

// Writes the same fixture under the same name into two folders. The paths differ, so a folder
// name, a random id or the current time finding its way into the file would show up as a
// difference.
void MediaWriterTest::writersAreDeterministic()
{
    QFETCH(QString, name);
    QFETCH(WriteAction, write);
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(write(first.filePath(name)));
    QVERIFY(write(second.filePath(name)));
    const QByteArray bytes = contents(first.filePath(name));
    // Without this check two unreadable files would compare as equal.
    QVERIFY(!bytes.isEmpty());
    QVERIFY(bytes == contents(second.filePath(name)));
}

// Each row pairs a change to the tree with whether the checksum should differ afterwards. The
// paths used must match the tree that treeChecksumSeesEveryChange builds.
void MediaWriterTest::treeChecksumSeesEveryChange_data()
{
    QTest::addColumn<std::function<void(test::FixtureTree &)>>("change");
    QTest::addColumn<bool>("changes");
    using Change = std::function<void(test::FixtureTree &)>;
    const QString photo = QStringLiteral("Urlaub/IMG_0001.jpg");
    // Reading can move a file's access time, which must not count as a change. A failing QVERIFY
    // in here returns from the lambda only, but still marks the test as failed.
    QTest::newRow("reading everything") << Change([=](test::FixtureTree &tree) {
        QVERIFY(!contents(tree.path(photo)).isEmpty());
        QVERIFY(!readUpright(tree.path(photo)).isNull());
        QVERIFY(!MediaReadBack::imageTags(tree.path(photo)).isEmpty());
    }) << false;
    // Rewriting moves the modification time, so it is noted beforehand and put back. With path,
    // bytes and time equal again, the checksum has to be equal too.
    QTest::newRow("same bytes, same time, rewritten") << Change([=](test::FixtureTree &tree) {
        const QDateTime before = QFileInfo(tree.path(photo)).lastModified();
        tree.file(photo, contents(tree.path(photo)));
        tree.setModified(photo, before);
    }) << false;
    // Flips the lowest bit of the middle byte. Size and time stay the same, so only a checksum
    // over the content can notice it.
    QTest::newRow("one byte changed, time kept") << Change([=](test::FixtureTree &tree) {
        const QDateTime before = QFileInfo(tree.path(photo)).lastModified();
        QByteArray bytes = contents(tree.path(photo));
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
        tree.file(photo, bytes);
        tree.setModified(photo, before);
    }) << true;
    // Here the bytes stay and only the modification time moves.
    QTest::newRow("touched") << Change([=](test::FixtureTree &tree) {
        tree.setModified(photo, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    }) << true;
    // Directory listings in Qt leave out dot files unless asked for them, so this row fails if the
    // checksum walks the tree with the default filter.
    QTest::newRow("hidden file added") << Change([](test::FixtureTree &tree) {
        tree.file(QStringLiteral("Urlaub/.thumb"), "x");
    }) << true;
    // An empty folder contributes no file, so folders have to enter the checksum themselves.
    QTest::newRow("empty folder added") << Change([](test::FixtureTree &tree) { tree.folder(QStringLiteral("Neu")); })
                                        << true;
    QTest::newRow("file removed") << Change([](test::FixtureTree &tree) {
        QFile::remove(tree.path(QStringLiteral("b.png")));
    }) << true;
    // The content is the same under another name, so paths must be part of the checksum.
    QTest::newRow("renamed") << Change([](test::FixtureTree &tree) {
        QFile::rename(tree.path(QStringLiteral("b.png")), tree.path(QStringLiteral("c.png")));
    }) << true;
    // Neither bytes nor modification time change, which leaves the permissions as the only trace.
    QTest::newRow("made read-only") << Change([=](test::FixtureTree &tree) {
        QFile::setPermissions(tree.path(photo), QFileDevice::ReadOwner);
    }) << true;
}

// Builds a new tree for each row, so one change cannot leak into the next. The first checksum must
// be taken after the last fixture is written and before the change runs, or the setup itself would
// count as a change.
void MediaWriterTest::treeChecksumSeesEveryChange()
{
    QFETCH(std::function<void(test::FixtureTree &)>, change);
    QFETCH(bool, changes);
    QTemporaryDir dir;
    test::FixtureTree tree(dir.path());
    tree.photo(QStringLiteral("Urlaub/IMG_0001.jpg"), {.rating = 5});
    tree.png(QStringLiteral("b.png"));
    tree.folder(QStringLiteral("Leer"));
    const QByteArray before = test::treeChecksum(dir.path());
    change(tree);
    QCOMPARE(test::treeChecksum(dir.path()) != before, changes);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// code has to be included after it.
TAVRINO_GUI_TEST_MAIN(MediaWriterTest)
#include "tst_mediawriter.moc"
