// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/ImageDecoding.h"
#include "platform/photos/decoding/ImageSizing.h"
#include "platform/photos/decoding/JpegIntegrity.h"
#include "platform/photos/decoding/VideoFrames.h"
#include "support/HostileImages.h"
#include "support/MediaFixtures.h"
#include "support/ProcessReads.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <exiv2/exiv2.hpp>

extern "C" {
#include <libavutil/display.h>
}

using namespace tavrino;
using namespace Qt::StringLiterals;

namespace {

// Mean difference per channel (0-255) of two pictures brought to the same small size; JPEG noise
// stays in single digits, a turned or mirrored picture does not.
QImage small(const QImage &image)
{
    // A quick step down first: smoothing a 48 MP image directly would dominate the test's time.
    const QImage reduced = image.width() > 512 ? image.scaled(512, 512, Qt::IgnoreAspectRatio) : image;
    // Dropping the aspect ratio and fixing the format lets pictures of different sizes and pixel
    // layouts be compared sample by sample.
    return reduced.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// Both pictures pass through small(), so their sizes need not match, and a difference in size goes
// unnoticed here. Callers compare sizes separately.
double difference(const QImage &a, const QImage &b)
{
    const QImage x = small(a);
    const QImage y = small(b);
    double sum = 0;
    for (int row = 0; row < 32; ++row) {
        for (int column = 0; column < 32; ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    // There are 32 x 32 pixels with 3 channels, 3072 samples. If red is off by 30 everywhere and
    // the rest matches, the result is 10.
    return sum / (32 * 32 * 3);
}

// The decoded pixels, null on failure, so that a failed decode fails a comparison instead of the test.
QImage pixels(const DecodedImage &result)
{
    return result.succeeded() ? result.value() : QImage();
}

// Gives a null string for a successful decode, so it can be passed as a failure message without
// checking first.
QString failure(const DecodedImage &result)
{
    return result.error() ? result.error()->message : QString();
}

struct MeasuredDecode
{
    DecodedImage result;
    qint64 bytesRead = 0;
};

// A decode for a thumbnail, and what it read of the file.
MeasuredDecode measuredDecode(const QString &path, QSize target, ContentMode mode)
{
    // The counter covers the whole process, so only the difference across the call matters, and
    // reads made elsewhere in the process meanwhile would be included.
    const qint64 before = test::bytesReadByProcess();
    DecodedImage result = ImageDecoding::decode(path, MediaType::image, target, mode, ImageResizeMode::fast);
    // Braced initialisers are evaluated from left to right, and the decode has already returned,
    // so the second reading includes all it read before returning.
    return {std::move(result), test::bytesReadByProcess() - before};
}

// Empty when the stored thumbnail, marked magenta (the photos hold none), stood in for the photo
// exactly when `fromThumbnail` is valid, reading a tenth of the file at most; else what went wrong.
QString standInVerdict(const MeasuredDecode &measured, qint64 fileSize, QSize fromThumbnail, QSize fromPhoto)
{
    if (!measured.result.succeeded())
        return failure(measured.result);
    const QImage image = measured.result.value();
    // A default QSize is (-1, -1) and counts as invalid, which is how the data rows say that the
    // photo itself is expected.
    const QSize expected = fromThumbnail.isValid() ? fromThumbnail : fromPhoto;
    if (image.size() != expected)
        return u"%1x%2 delivered, %3x%4 expected"_s.arg(image.width())
            .arg(image.height())
            .arg(expected.width())
            .arg(expected.height());
    // One pixel of the 32x32 reduction averages a whole patch of the picture, so compression noise
    // hardly moves it.
    const QRgb centre = small(image).pixel(16, 16);
    // Pure magenta is (255, 0, 255). The limits leave room for what JPEG or HEIC compression does
    // to it.
    const bool magenta = qRed(centre) > 200 && qGreen(centre) < 60 && qBlue(centre) > 200;
    if (magenta != fromThumbnail.isValid())
        return magenta ? u"the thumbnail stood in"_s : u"the photo was decoded"_s;
    // For a file of 2,000,000 bytes, 200,000 bytes read is already too many. No limit applies when
    // the photo is expected, and callers add their own checks for that case.
    if (fromThumbnail.isValid() && measured.bytesRead >= fileSize / 10)
        return u"%1 of %2 bytes read"_s.arg(measured.bytesRead).arg(fileSize);
    return {};
}

QByteArray jpegBytes(const QImage &image)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return jpeg;
}

} // namespace

// Most cases are tables that run one decode per row against files in a shared temporary folder. Qt
// Test runs the slots in the order declared, and one order matters:
// embeddedPreviewIsUprightAndSmall() writes with-thumbnail.jpg, which
// jpegIntegrityJudgesTheImageData_data() reads, so it must stay ahead. Whether the right picture
// came out is judged by difference() against a fresh rendering, or by a magenta thumbnail that
// cannot be taken for the photo.
class ImageDecodingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deliveredSizeFitsOrFillsWithoutEnlarging_data();
    void deliveredSizeFitsOrFillsWithoutEnlarging();
    void decodesAtDeliveredSize_data();
    void decodesAtDeliveredSize();
    void brokenFilesGiveClearErrors_data();
    void brokenFilesGiveClearErrors();
    void orientedPhotosComeOutUpright_data();
    void orientedPhotosComeOutUpright();
    void oversizedFramesAreScaledOrRefused_data();
    void oversizedFramesAreScaledOrRefused();
    void embeddedPreviewIsUprightAndSmall();
    void embeddedPreviewIsOnlyASmallJpeg_data();
    void embeddedPreviewIsOnlyASmallJpeg();
    void heicThumbnailServesSmallTargets();
    void coveringHeicThumbnailIsReadAlone_data();
    void coveringHeicThumbnailIsReadAlone();
    void coveringExifThumbnailStandsInForThePhoto_data();
    void coveringExifThumbnailStandsInForThePhoto();
    void jpegIntegrityJudgesTheImageData_data();
    void jpegIntegrityJudgesTheImageData();
    void videoFramesAreTurnedUpright_data();
    void videoFramesAreTurnedUpright();
    void blackLeadInIsSkipped_data();
    void blackLeadInIsSkipped();
    void displayMatrixGivesQuarterTurns_data();
    void displayMatrixGivesQuarterTurns();

private:
    // Declared before the tree, so the folder outlives the object that works in it.
    QTemporaryDir m_dir;
    // Created in initTestCase(), once the folder is known to be valid.
    std::unique_ptr<test::FixtureTree> m_tree;
};

void ImageDecodingTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tree = std::make_unique<test::FixtureTree>(m_dir.path());
    m_tree->photo(QStringLiteral("12mp.jpg"), {}, QSize(4000, 3000));
    m_tree->photo(QStringLiteral("24mp.jpg"), {}, QSize(6000, 4000));
    m_tree->photo(QStringLiteral("48mp.jpg"), {}, QSize(8000, 6000));
    m_tree->photo(QStringLiteral("panorama.jpg"), {}, QSize(16000, 4000));
    m_tree->png(QStringLiteral("small.png"), QSize(300, 200));
    // Without an encoder the file is left out, and the tests that need it skip on the same
    // condition.
    if (media::canWriteHeic())
        m_tree->heic(QStringLiteral("photo.heic"), {}, QSize(640, 480));
    m_tree->truncatedPhoto(QStringLiteral("truncated.jpg"), 0.6);
    m_tree->garbage(QStringLiteral("garbage.jpg"));
    m_tree->file(QStringLiteral("empty.jpg"), {});
    if (media::canWriteHeic()) {
        QFile heic(m_tree->path(QStringLiteral("photo.heic")));
        QVERIFY(heic.open(QIODevice::ReadOnly));
        const QByteArray whole = heic.readAll();
        // Two cuts of one file: half of it here, and only its first 300 bytes in the next line.
        m_tree->file(QStringLiteral("truncated.heic"), whole.left(whole.size() / 2));
        m_tree->file(u"cut-in-boxes.heic"_s, whole.left(300));
    }
    for (const char *format : {"tiff", "webp"}) {
        const QString name = u"photo."_s + QLatin1String(format);
        // The file name is also the label of the picture. decodesAtDeliveredSize() renders its
        // reference with the same name, so the two must agree.
        QVERIFY(media::renderPicture(QSize(640, 480), name).save(m_tree->path(name), format));
    }
    {
        QFile photo(m_tree->photo(u"no-end-marker.jpg"_s, {}, QSize(800, 600)));
        QVERIFY(photo.open(QIODevice::ReadWrite));
        // The last two bytes of a JPEG are its end marker, FF D9. All the image data before it
        // stays.
        QVERIFY(photo.resize(photo.size() - 2));
    }
    // SVG text under a .jpg name, to show that the content is not drawn when the name promises a
    // JPEG.
    m_tree->file(u"drawing.jpg"_s, test::hostile::svg(QSize(640, 480)));
    m_tree->file(u"empty-scan.jpg"_s, test::hostile::greyJpeg(QSize(16000, 16000), 0));
    m_tree->file(u"few-blocks.jpg"_s, test::hostile::greyJpeg(QSize(16000, 16000), 384));
    m_tree->file(u"grey-22000.jpg"_s, test::hostile::greyJpeg(QSize(22000, 22000)));
    m_tree->file(u"inflating.png"_s, test::hostile::zeroPng(QSize(20000, 20000), 2, 8));
    m_tree->file(u"inflating-1bit.png"_s, test::hostile::zeroPng(QSize(20000, 20000), 0, 1));
}

void ImageDecodingTest::deliveredSizeFitsOrFillsWithoutEnlarging_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("expected");
    const int fit = int(ContentMode::aspectFit);
    const int fill = int(ContentMode::aspectFill);
    // The width decides: 4000 x 160/6000 = 106.67, and the fraction is dropped.
    QTest::newRow("fit landscape") << QSize(6000, 4000) << QSize(160, 160) << fit << QSize(160, 106);
    // To fill, the larger of the two scales counts: 160/4000 gives 240x160, whose width reaches
    // past the target.
    QTest::newRow("fill landscape") << QSize(6000, 4000) << QSize(160, 160) << fill << QSize(240, 160);
    QTest::newRow("fit portrait") << QSize(3000, 4000) << QSize(120, 120) << fit << QSize(90, 120);
    QTest::newRow("never enlarged") << QSize(100, 80) << QSize(160, 160) << fit << QSize(100, 80);
    // The scales are 0.25 for the width and 1 for the height. Filling takes the larger, so nothing
    // shrinks.
    QTest::newRow("fill larger than source") << QSize(16000, 4000) << QSize(4000, 4000) << fill << QSize(16000, 4000);
    QTest::newRow("maximum size") << QSize(8000, 6000) << QSize(-1, -1) << fit << QSize(8000, 6000);
    // A target this wide leaves only the height to decide: 16000 x 1080/4000 = 4320.
    QTest::newRow("panorama at stage height") << QSize(16000, 4000) << QSize(100000, 1080) << fit << QSize(4320, 1080);
    // Scaled by 100/20000 the height would be 0.05, so it is held at 1 to keep the size valid.
    QTest::newRow("sliver keeps a pixel") << QSize(20000, 10) << QSize(100, 100) << fit << QSize(100, 1);
}

void ImageDecodingTest::deliveredSizeFitsOrFillsWithoutEnlarging()
{
    QFETCH(QSize, source);
    QFETCH(QSize, target);
    QFETCH(int, mode);
    QFETCH(QSize, expected);
    QCOMPARE(ImageSizing::deliveredSize(source, target, ContentMode(mode)), expected);
}

void ImageDecodingTest::decodesAtDeliveredSize_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<int>("resizeMode");
    QTest::addColumn<QSize>("expected");
    const int fast = int(ImageResizeMode::fast);
    const int exact = int(ImageResizeMode::exact);
    QTest::newRow("12 MP full size") << "12mp.jpg" << QSize(-1, -1) << fast << QSize(4000, 3000);
    QTest::newRow("24 MP thumbnail") << "24mp.jpg" << QSize(160, 160) << fast << QSize(160, 106);
    // Of 2208/6000 = 0.368 and 1242/4000 = 0.3105 the smaller counts, and 6000 x 0.3105 = 1863.
    QTest::newRow("24 MP screen") << "24mp.jpg" << QSize(2208, 1242) << exact << QSize(1863, 1242);
    QTest::newRow("48 MP full size") << "48mp.jpg" << QSize(8000, 6000) << fast << QSize(8000, 6000);
    // The height decides again: 8000 x 1080/6000 = 1440.
    QTest::newRow("48 MP screen") << "48mp.jpg" << QSize(1920, 1080) << fast << QSize(1440, 1080);
    QTest::newRow("panorama full size") << "panorama.jpg" << QSize(-1, -1) << fast << QSize(16000, 4000);
    QTest::newRow("panorama at stage height") << "panorama.jpg" << QSize(16384, 1242) << fast << QSize(4968, 1242);
    QTest::newRow("png thumbnail") << "small.png" << QSize(120, 120) << fast << QSize(120, 80);
    // With resizing off the target is ignored and the stored 300x200 comes back.
    QTest::newRow("no resizing") << "small.png" << QSize(120, 120) << int(ImageResizeMode::none) << QSize(300, 200);
    QTest::newRow("heic full size") << "photo.heic" << QSize(-1, -1) << fast << QSize(640, 480);
    QTest::newRow("heic thumbnail") << "photo.heic" << QSize(160, 160) << fast << QSize(160, 120);
    QTest::newRow("tiff thumbnail") << "photo.tiff" << QSize(160, 160) << fast << QSize(160, 120);
    QTest::newRow("tiff full size") << "photo.tiff" << QSize(-1, -1) << fast << QSize(640, 480);
    QTest::newRow("webp thumbnail") << "photo.webp" << QSize(160, 160) << fast << QSize(160, 120);
    QTest::newRow("webp full size") << "photo.webp" << QSize(-1, -1) << fast << QSize(640, 480);
    // Every block is there, only the end marker is missing.
    QTest::newRow("no end marker") << "no-end-marker.jpg" << QSize(-1, -1) << fast << QSize(800, 600);
    // 100/800 is exactly one eighth, the smallest scale in common use for JPEG decoding, so this
    // takes the missing marker through the reduced decode too.
    QTest::newRow("no end marker, eighth") << "no-end-marker.jpg" << QSize(100, 100) << fast << QSize(100, 75);
}

void ImageDecodingTest::decodesAtDeliveredSize()
{
    QFETCH(QString, file);
    QFETCH(QSize, target);
    QFETCH(int, resizeMode);
    QFETCH(QSize, expected);
    // The HEIC fixtures were not written in this case, and the rows would fail for want of a file.
    if (file.endsWith(QLatin1String(".heic")) && !media::canWriteHeic())
        QSKIP("no HEIC encoder in this libheif");
    const DecodedImage result = ImageDecoding::decode(m_tree->path(file), MediaType::image, target,
                                                      ContentMode::aspectFit, ImageResizeMode(resizeMode));
    // Checked before the pixels, so that a failed decode is reported with its own message and not
    // as a wrong size.
    QVERIFY2(result.succeeded(), qPrintable(failure(result)));
    QCOMPARE(pixels(result).size(), expected);
    // The comparison works on 32x32 reductions, so a reference of at most 320 pixels a side will
    // do, and a 48 MP picture need not be rendered again.
    const QImage reference = media::renderPicture(expected.scaled(320, 320, Qt::KeepAspectRatio), file);
    QVERIFY(difference(pixels(result), reference) < 40.0);
}

void ImageDecodingTest::brokenFilesGiveClearErrors_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("mediaType");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    const int image = int(MediaType::image);
    const QString damaged = QStringLiteral("Das Bild ist beschädigt oder hat kein unterstütztes Format.");
    // A cut JPEG has a message of its own, whereas the cut HEIC files below share the general one
    // for damaged pictures.
    QTest::newRow("truncated jpeg") << "truncated.jpg" << image << int(PhotoError::unreadable)
                                    << QStringLiteral("Die Bilddatei ist unvollständig.");
    QTest::newRow("garbage") << "garbage.jpg" << image << int(PhotoError::unreadable) << damaged;
    QTest::newRow("empty file") << "empty.jpg" << image << int(PhotoError::unreadable) << damaged;
    // No fixture has this name. It is the one row with a code other than `unreadable`.
    QTest::newRow("missing file") << "gone.jpg" << image << int(PhotoError::notFound)
                                  << QStringLiteral("Die Datei wurde nicht gefunden.");
    QTest::newRow("truncated heic") << "truncated.heic" << image << int(PhotoError::unreadable) << damaged;
    QTest::newRow("heic cut in its boxes") << "cut-in-boxes.heic" << image << int(PhotoError::unreadable) << damaged;
    // Qt would pick its SVG reader by content, and SVG can draw other files.
    QTest::newRow("svg named as jpeg") << "drawing.jpg" << image << int(PhotoError::unreadable) << damaged;
    // libjpeg fills the missing blocks with grey and calls it a success.
    QTest::newRow("empty scan claiming 16000x16000")
        << "empty-scan.jpg" << image << int(PhotoError::unreadable) << damaged;
    QTest::newRow("600 bytes claiming 16000x16000")
        << "few-blocks.jpg" << image << int(PhotoError::unreadable) << damaged;
    // The same bytes as in the garbage row, asked for as a video: the wording follows the
    // requested media type.
    QTest::newRow("photo read as video") << "garbage.jpg" << int(MediaType::video) << int(PhotoError::unreadable)
                                         << QStringLiteral(
                                                "Das Video ist beschädigt oder hat kein unterstütztes Format.");
}

void ImageDecodingTest::brokenFilesGiveClearErrors()
{
    QFETCH(QString, file);
    QFETCH(int, mediaType);
    QFETCH(int, code);
    QFETCH(QString, message);
    if (file.endsWith(QLatin1String(".heic")) && !media::canWriteHeic())
        QSKIP("no HEIC encoder in this libheif");
    // A small target and the full size can take different ways through the decoder, such as a JPEG
    // decoded at an eighth, and both have to end in the same error.
    for (const QSize target : {QSize(160, 160), QSize(-1, -1)}) {
        const DecodedImage result = ImageDecoding::decode(m_tree->path(file), MediaType(mediaType), target,
                                                          ContentMode::aspectFit, ImageResizeMode::fast);
        // Comes first because the next lines follow error(), which is set only after a failure.
        QVERIFY(!result.succeeded());
        QCOMPARE(result.error()->code, code);
        QCOMPARE(result.error()->message, message);
    }
}

void ImageDecodingTest::oversizedFramesAreScaledOrRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QSize>("expected");
    // Left at its default, an invalid size, which the test reads as "must be refused".
    const QSize refused;
    // 5.7 MB of valid data for 484 megapixels: JPEG decodes it at an eighth where that is enough.
    QTest::newRow("grey 22000x22000 thumbnail") << "grey-22000.jpg" << QSize(160, 160) << QSize(160, 160);
    // An eighth of 22000 is 2750, still more than the 1080 pixels needed, so the reduced decode is
    // enough here as well.
    QTest::newRow("grey 22000x22000 screen") << "grey-22000.jpg" << QSize(1920, 1080) << QSize(1080, 1080);
    // Nothing can be left out at full size, so the file that serves the two smaller targets is
    // refused for this one.
    QTest::newRow("grey 22000x22000 full size") << "grey-22000.jpg" << QSize(-1, -1) << refused;
    // PNG has no smaller decode: the whole frame would be inflated first.
    QTest::newRow("png inflating to 1.2 GB") << "inflating.png" << QSize(160, 160) << refused;
    QTest::newRow("1-bit png of 20000x20000") << "inflating-1bit.png" << QSize(160, 160) << refused;
}

void ImageDecodingTest::oversizedFramesAreScaledOrRefused()
{
    QFETCH(QString, file);
    QFETCH(QSize, target);
    QFETCH(QSize, expected);
    const DecodedImage result = ImageDecoding::decode(m_tree->path(file), MediaType::image, target,
                                                      ContentMode::aspectFit, ImageResizeMode::fast);
    if (expected.isValid()) {
        QVERIFY2(result.succeeded(), qPrintable(failure(result)));
        QCOMPARE(pixels(result).size(), expected);
        // A right size alone could belong to an unfilled picture. The centre must be exactly
        // mid-grey, with no tolerance.
        QCOMPARE(qGray(pixels(result).pixel(expected.width() / 2, expected.height() / 2)), 128);
        return;
    }
    QVERIFY(!result.succeeded());
    // Shares its code with damaged files, so only the message tells the two apart.
    QCOMPARE(result.error()->code, int(PhotoError::unreadable));
    QCOMPARE(result.error()->message, u"Das Bild ist zu groß, um es zu laden."_s);
}

void ImageDecodingTest::orientedPhotosComeOutUpright_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("target");
    // In EXIF, 3 is a half turn, and 6 and 8 are the two quarter turns, which also swap width and
    // height.
    for (const int orientation : {3, 6, 8}) {
        QTest::addRow("jpeg %d full", orientation) << "jpg" << orientation << QSize(-1, -1);
        QTest::addRow("jpeg %d scaled", orientation) << "jpg" << orientation << QSize(100, 100);
        // Small enough for the decode from DC values, which turns the picture itself.
        QTest::addRow("jpeg %d eighth", orientation) << "jpg" << orientation << QSize(30, 30);
        QTest::addRow("heic %d", orientation) << "heic" << orientation << QSize(-1, -1);
    }
}

void ImageDecodingTest::orientedPhotosComeOutUpright()
{
    QFETCH(QString, kind);
    QFETCH(int, orientation);
    QFETCH(QSize, target);
    if (kind == QLatin1String("heic") && !media::canWriteHeic())
        QSKIP("no HEIC encoder in this libheif");
    const QSize upright(320, 200);
    // Orientations from 5 up swap the axes, so an upright 320x200 picture is stored as 200x320.
    const QSize stored = orientation >= 5 ? upright.transposed() : upright;
    // The target width is part of the name, so the three JPEG rows of one orientation write
    // separate files.
    const QString name = QStringLiteral("oriented-%1-%2.%3").arg(orientation).arg(target.width()).arg(kind);
    if (kind == QLatin1String("heic"))
        m_tree->heic(name, {.orientation = orientation, .label = QStringLiteral("O")}, stored);
    else
        m_tree->photo(name, {.orientation = orientation, .label = QStringLiteral("O")}, stored);

    const DecodedImage result = ImageDecoding::decode(m_tree->path(name), MediaType::image, target,
                                                      ContentMode::aspectFit, ImageResizeMode::exact);
    QVERIFY(result.succeeded());
    // Worked out from the upright size, not the stored one: a decode that fitted the picture
    // before turning it would miss this size.
    const QSize expected = ImageSizing::deliveredSize(upright, target, ContentMode::aspectFit);
    QCOMPARE(pixels(result).size(), expected);
    const QImage reference = media::renderPicture(upright, QStringLiteral("O"));
    QVERIFY2(difference(pixels(result), reference) < 12.0,
             qPrintable(QString::number(difference(pixels(result), reference))));
    // The same picture turned by 180 degrees has to be clearly different. Otherwise the closeness
    // above would say nothing about orientation.
    QVERIFY(difference(pixels(result), reference.mirrored(true, true)) > 20.0);
}

void ImageDecodingTest::embeddedPreviewIsUprightAndSmall()
{
    const QString name = QStringLiteral("with-thumbnail.jpg");
    const QSize upright(640, 400);
    m_tree->photo(name, {.orientation = 6, .label = QStringLiteral("T")}, upright.transposed());
    // Orientation 6 asks the viewer for a quarter turn clockwise, so the stored thumbnail is
    // turned the other way first.
    QImage stored = media::renderPicture(upright, QStringLiteral("T")).transformed(QTransform().rotate(-90));
    {
        std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(m_tree->path(name).toStdString()).release());
        // Loads the existing tags. Writing without them would replace the orientation that the
        // preview has to follow.
        image->readMetadata();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // The turned picture is 400x640, and a quarter of that keeps its shape.
        stored.scaled(100, 160).save(&buffer, "JPEG", 90);
        Exiv2::ExifThumb thumbnail(image->exifData());
        thumbnail.setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(jpeg.constData()), long(jpeg.size()));
        // The thumbnail exists only in memory until this call puts it into the file.
        image->writeMetadata();
    }
    const QImage preview = ImageDecoding::embeddedPreview(m_tree->path(name), MediaType::image, QSize(80, 80),
                                                          ContentMode::aspectFit);
    // The stored 100x160 is 160x100 once upright, and fitted into 80x80 it becomes 80x50.
    QCOMPARE(preview.size(), QSize(80, 50));
    QVERIFY(difference(preview, media::renderPicture(upright, QStringLiteral("T"))) < 12.0);
    // A picture without a thumbnail and a file that is no picture both give a null image, which
    // the caller can tell from a preview without an error object.
    QVERIFY(ImageDecoding::embeddedPreview(m_tree->path(QStringLiteral("small.png")), MediaType::image, QSize(80, 80),
                                           ContentMode::aspectFit)
                .isNull());
    QVERIFY(ImageDecoding::embeddedPreview(m_tree->path(QStringLiteral("garbage.jpg")), MediaType::image, QSize(80, 80),
                                           ContentMode::aspectFit)
                .isNull());
}

void ImageDecodingTest::embeddedPreviewIsOnlyASmallJpeg_data()
{
    QTest::addColumn<QByteArray>("thumbnail");
    QTest::addColumn<bool>("shown");
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    media::renderPicture(QSize(160, 120), u"preview"_s).save(&buffer, "JPEG", 85);
    QTest::newRow("jpeg") << jpeg << true;
    QTest::newRow("svg") << test::hostile::svg(QSize(160, 120)) << false;
    QTest::newRow("svg of 20000x20000") << test::hostile::svg(QSize(20000, 20000)) << false;
    // A small, valid picture of 160x120 is still turned away, since the format alone decides here.
    QTest::newRow("png") << test::hostile::zeroPng(QSize(160, 120), 2, 8) << false;
    // A real JPEG this time, so it is the dimensions that rule it out as a preview.
    QTest::newRow("jpeg of 2304x2304") << test::hostile::greyJpeg(QSize(2304, 2304)) << false;
    QTest::newRow("empty scan claiming 16000x16000") << test::hostile::greyJpeg(QSize(16000, 16000), 0) << false;
}

void ImageDecodingTest::embeddedPreviewIsOnlyASmallJpeg()
{
    QFETCH(QByteArray, thumbnail);
    QFETCH(bool, shown);
    // Named after the data row, so each thumbnail is planted in a photo of its own.
    const QString path = m_tree->photo(u"planted-%1.jpg"_s.arg(QString::fromLatin1(QTest::currentDataTag())), {},
                                       QSize(640, 480));
    QVERIFY(test::hostile::plantExifThumbnail(path, thumbnail));
    // The target is larger than the 160x120 thumbnail, so a null result is not due to the size
    // asked for.
    const QImage preview = ImageDecoding::embeddedPreview(path, MediaType::image, QSize(1000, 1000),
                                                          ContentMode::aspectFit);
    QCOMPARE(!preview.isNull(), shown);
    // A rejected thumbnail must not spoil the photo around it: a small decode still has to succeed
    // in each row.
    QVERIFY(
        ImageDecoding::decode(path, MediaType::image, QSize(160, 160), ContentMode::aspectFit, ImageResizeMode::fast)
            .succeeded());
}

void ImageDecodingTest::coveringExifThumbnailStandsInForThePhoto_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QByteArray>("thumbnail");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<ContentMode>("mode");
    // An empty size in this column means that the photo has to be decoded.
    QTest::addColumn<QSize>("fromThumbnail");

    // Magenta marks the thumbnail: the photo itself holds none.
    const auto marked = [](QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        return jpegBytes(image);
    };
    const ContentMode fit = ContentMode::aspectFit;
    // The 2400x1800 photo needs 160x120 for this target, just what the thumbnail has.
    QTest::newRow("covers 160 px") << 1 << marked(QSize(160, 120)) << QSize(160, 160) << fit << QSize(160, 120);
    QTest::newRow("covers a smaller target")
        << 1 << marked(QSize(160, 120)) << QSize(100, 100) << fit << QSize(100, 75);
    // Turned by orientation 6, the 160x120 thumbnail becomes 120x160, which is also what the
    // upright 1800x2400 photo needs.
    QTest::newRow("turned with the photo") << 6 << marked(QSize(160, 120)) << QSize(160, 160) << fit << QSize(120, 160);
    // 120x90 would have to be enlarged to reach 160x120, so the photo is read.
    QTest::newRow("smaller than asked") << 1 << marked(QSize(120, 90)) << QSize(160, 160) << fit << QSize();
    // Filling 160x160 from a 4:3 photo takes a picture about 213 wide and 160 high, more than the
    // thumbnail has.
    QTest::newRow("smaller than the fill")
        << 1 << marked(QSize(160, 120)) << QSize(160, 160) << ContentMode::aspectFill << QSize();
    // The square thumbnail has enough pixels, but its shape is not that of the 4:3 photo.
    QTest::newRow("another shape") << 1 << marked(QSize(160, 160)) << QSize(160, 160) << fit << QSize();
    // Cut to its first 300 bytes, the thumbnail must be passed over without failing the decode.
    QTest::newRow("damaged") << 1 << marked(QSize(160, 120)).left(300) << QSize(160, 160) << fit << QSize();
    QTest::newRow("screen-sized target") << 1 << marked(QSize(160, 120)) << QSize(2560, 1440) << fit << QSize();
}

void ImageDecodingTest::coveringExifThumbnailStandsInForThePhoto()
{
    QFETCH(int, orientation);
    QFETCH(QByteArray, thumbnail);
    QFETCH(QSize, target);
    QFETCH(ContentMode, mode);
    QFETCH(QSize, fromThumbnail);

    // A photo of a few megabytes, so what a decode reads of it shows which way it went.
    static const QString camera = m_dir.filePath(u"camera-like.jpg"_s);
    // Written by the first row that gets here and copied by the others, as it is the same for all
    // of them.
    if (!QFile::exists(camera))
        QVERIFY(media::writeCameraLikeJpeg(camera, QSize(2400, 1800)));
    const QString path = m_dir.filePath(
        u"with-preview-%1.jpg"_s.arg(QLatin1String(QTest::currentDataTag())).replace(u' ', u'-'));
    // QFile::copy() does not overwrite, so a leftover of the same name would make it fail.
    QFile::remove(path);
    QVERIFY(QFile::copy(camera, path));
    QVERIFY(test::hostile::plantExifThumbnail(path, thumbnail));
    if (orientation != 1) {
        auto image = Exiv2::ImageFactory::open(path.toStdString());
        image->readMetadata();
        // EXIF keeps the orientation as a 16-bit number, and the type assigned here decides the
        // type of the tag.
        image->exifData()["Exif.Image.Orientation"] = uint16_t(orientation);
        image->writeMetadata();
    }
    // Measured after the metadata edits, which change the length of the file.
    const qint64 fileSize = QFileInfo(path).size();
    // Keeps the limit of a tenth above 100,000 bytes, so the small reads of the thumbnail route
    // stay clearly apart from a read of the whole photo.
    QVERIFY(fileSize > 1'000'000);

    // The size as shown: quarter turns swap the sides of the 2400x1800 camera picture.
    const QSize display = orientation >= 5 ? QSize(1800, 2400) : QSize(2400, 1800);
    const MeasuredDecode measured = measuredDecode(path, target, mode);
    const QString verdict = standInVerdict(measured, fileSize, fromThumbnail,
                                           ImageSizing::deliveredSize(display, target, mode));
    QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    if (!fromThumbnail.isValid())
        QVERIFY(measured.bytesRead >= fileSize);
}

void ImageDecodingTest::heicThumbnailServesSmallTargets()
{
    if (!media::canWriteHeic())
        QSKIP("no HEIC encoder in this libheif");
    const QImage primary = media::renderPicture(QSize(640, 480), QStringLiteral("P"));
    // Mirrored, so that the content shows which of the two pictures was decoded even where their
    // sizes would agree.
    const QImage thumbnail = primary.mirrored(true, false);
    const QString path = m_tree->path(QStringLiteral("with-thumbnail.heic"));
    // The thumbnail's longer side is 320, which makes it 320x240.
    QVERIFY(media::writeHeicWithThumbnail(path, primary, thumbnail, 320));

    const DecodedImage small = ImageDecoding::decode(path, MediaType::image, QSize(160, 160), ContentMode::aspectFit,
                                                     ImageResizeMode::fast);
    QCOMPARE(pixels(small).size(), QSize(160, 120));
    QVERIFY(difference(pixels(small), thumbnail) < 8.0);
    // 400x300 is more than the 320x240 thumbnail holds, so the primary picture has to be used.
    const DecodedImage larger = ImageDecoding::decode(path, MediaType::image, QSize(400, 400), ContentMode::aspectFit,
                                                      ImageResizeMode::fast);
    QCOMPARE(pixels(larger).size(), QSize(400, 300));
    QVERIFY(difference(pixels(larger), primary) < 8.0);
    // The target is as small as in the first decode, but without resizing the primary comes back
    // whole.
    const DecodedImage full = ImageDecoding::decode(path, MediaType::image, QSize(160, 160), ContentMode::aspectFit,
                                                    ImageResizeMode::none);
    QCOMPARE(pixels(full).size(), QSize(640, 480));

    const QImage preview = ImageDecoding::embeddedPreview(path, MediaType::image, QSize(1000, 1000),
                                                          ContentMode::aspectFit);
    // The preview is the thumbnail at its stored size, not enlarged towards the 1000x1000 target.
    QCOMPARE(preview.size(), QSize(320, 240));
    QVERIFY(difference(preview, thumbnail) < 8.0);
}

void ImageDecodingTest::coveringHeicThumbnailIsReadAlone_data()
{
    // The longer side of the thumbnail item in pixels, where 0 leaves the item out.
    QTest::addColumn<int>("thumbnailSide");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QSize>("fromThumbnail");
    QTest::newRow("covers 160 px") << 320 << QSize(160, 160) << QSize(160, 120);
    // 120x90 falls short of the 160x120 that the photo needs for this target.
    QTest::newRow("smaller than asked") << 120 << QSize(160, 160) << QSize();
    QTest::newRow("no thumbnail item") << 0 << QSize(160, 160) << QSize();
    // The photo needs 1440x1080 here, far beyond a thumbnail of 320x240.
    QTest::newRow("screen-sized target") << 320 << QSize(1920, 1080) << QSize();
}

void ImageDecodingTest::coveringHeicThumbnailIsReadAlone()
{
    QFETCH(int, thumbnailSide);
    QFETCH(QSize, target);
    QFETCH(QSize, fromThumbnail);
    if (!media::canWriteHeic())
        QSKIP("no HEIC encoder in this libheif");

    // A photo of a megabyte or more with a magenta thumbnail item, so what a decode reads and
    // shows tells which way it went.
    const QString path = m_dir.filePath(u"camera-like-%1.heic"_s.arg(thumbnailSide));
    // Named by thumbnail side, so the two rows with 320 share one file and the slow encoding
    // happens once for them.
    if (!QFile::exists(path)) {
        QImage magenta(QSize(640, 480), QImage::Format_RGB32);
        magenta.fill(Qt::magenta);
        QVERIFY(media::writeHeicWithThumbnail(path, media::renderCameraLikePicture(QSize(2400, 1800), u"P"_s),
                                              thumbnailSide > 0 ? magenta : QImage(), thumbnailSide));
    }
    const qint64 fileSize = QFileInfo(path).size();
    // A tenth of the file is the limit for the thumbnail route, so the file has to be large enough
    // for that limit to mean something.
    QVERIFY2(fileSize > 1'000'000, qPrintable(QString::number(fileSize)));

    const MeasuredDecode measured = measuredDecode(path, target, ContentMode::aspectFit);
    const QString verdict = standInVerdict(
        measured, fileSize, fromThumbnail,
        ImageSizing::deliveredSize(QSize(2400, 1800), target, ContentMode::aspectFit));
    QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    // With the photo expected, the content is compared as well, since the size and the absence of
    // magenta would also fit a partly decoded picture.
    if (!fromThumbnail.isValid()) {
        // Every byte of the photo's coded data reached the decoder.
        const double fromPhoto = difference(pixels(measured.result), media::renderPicture(QSize(2400, 1800), u"P"_s));
        QVERIFY2(fromPhoto < 12.0, qPrintable(QString::number(fromPhoto)));
    }
}

void ImageDecodingTest::jpegIntegrityJudgesTheImageData_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("verdict");
    // Written by embeddedPreviewIsUprightAndSmall(). It holds a thumbnail, and so an inner JPEG
    // with an end marker of its own, which one of the cuts below needs.
    QFile file(m_tree->path(QStringLiteral("with-thumbnail.jpg")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    const int complete = int(JpegIntegrity::Verdict::complete);
    const int truncated = int(JpegIntegrity::Verdict::truncated);
    const int damaged = int(JpegIntegrity::Verdict::damaged);
    QTest::newRow("whole file") << whole << complete;
    // A motion photo carries its clip after the end marker.
    QTest::newRow("clip after the end marker") << whole + QByteArray(5000, '\x42') << complete;
    // The last FF D9 is the end marker of the image itself. All blocks come before it, so the
    // verdict is still complete.
    QTest::newRow("end marker missing") << whole.left(whole.lastIndexOf("\xFF\xD9")) << complete;
    // The blocks run out before the picture does, which counts as truncated and not as damaged.
    QTest::newRow("cut inside the scan") << whole.left(whole.size() * 3 / 4) << truncated;
    // The thumbnail's own end marker must not count as the image's.
    QTest::newRow("cut after the thumbnail") << whole.left(whole.indexOf("\xFF\xD9") + 2) << truncated;
    QTest::newRow("cut in the headers") << whole.left(40) << truncated;
    // Both files claim four million blocks. They come out as damaged, not truncated, and the
    // decode tests above expect the matching message.
    QTest::newRow("empty scan claiming 16000x16000") << test::hostile::greyJpeg(QSize(16000, 16000), 0) << damaged;
    QTest::newRow("384 blocks claiming 16000x16000") << test::hostile::greyJpeg(QSize(16000, 16000), 384) << damaged;
    // 500 x 500 blocks, all present. Large dimensions alone must not count against a file.
    QTest::newRow("every block of 4000x4000") << test::hostile::greyJpeg(QSize(4000, 4000)) << complete;
    QTest::newRow("not a jpeg") << test::hostile::svg(QSize(10, 10)) << damaged;
}

void ImageDecodingTest::jpegIntegrityJudgesTheImageData()
{
    QFETCH(QByteArray, data);
    QFETCH(int, verdict);
    // The verdicts are compared as numbers because the data column is an int.
    QCOMPARE(int(JpegIntegrity::check(data)), verdict);
}

void ImageDecodingTest::videoFramesAreTurnedUpright_data()
{
    QTest::addColumn<int>("rotation");
    QTest::newRow("90") << 90;
    QTest::newRow("180") << 180;
    QTest::newRow("270") << 270;
}

void ImageDecodingTest::videoFramesAreTurnedUpright()
{
    QFETCH(int, rotation);
    if (!media::canWriteClips())
        QSKIP("no ffmpeg command line");
    const QSize upright(160, 96);
    const QString plain = m_tree->clip(QStringLiteral("plain.mp4"), {}, 0.5, upright);
    // 90 and 270 leave a remainder of 90 and are stored as 96x160. 180 leaves none and keeps
    // 160x96.
    const QString turned = m_tree->clip(QStringLiteral("turned-%1.mp4").arg(rotation), {.rotation = rotation}, 0.5,
                                        rotation % 180 ? upright.transposed() : upright);
    // The clip without rotation serves as the reference, so the compression loss is much the same
    // on both sides.
    const DecodedImage reference = VideoFrames::firstGoodFrame(plain);
    const DecodedImage frame = VideoFrames::firstGoodFrame(turned);
    QVERIFY(reference.succeeded());
    QVERIFY(frame.succeeded());
    QCOMPARE(pixels(frame).size(), upright);
    QVERIFY(difference(pixels(frame), pixels(reference)) < 12.0);

    // The turn must come before the fit: the upright 160x96 gives 80x48, while the stored 96x160
    // of a quarter turn would give 48x80.
    const DecodedImage thumbnail = VideoFrames::firstGoodFrame(turned, QSize(80, 80), ContentMode::aspectFit);
    QCOMPARE(pixels(thumbnail).size(), QSize(80, 48));
    // The same request through the general entry point, which has to arrive at the same size for a
    // video.
    const DecodedImage decoded = ImageDecoding::decode(turned, MediaType::video, QSize(80, 80), ContentMode::aspectFit,
                                                       ImageResizeMode::fast);
    QCOMPARE(pixels(decoded).size(), QSize(80, 48));
}

void ImageDecodingTest::blackLeadInIsSkipped_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("bright");
    // The brightness rises over the first 0.6 seconds, so the first frames are dark without a hard
    // cut.
    QTest::newRow("fade in from black") << "testsrc2=size=160x96:rate=30:duration=1,fade=in:st=0:d=0.6" << true;
    // Half a second at 30 frames a second puts 15 black frames ahead of the first bright one.
    QTest::newRow("cut from black") << "color=black:size=160x96:rate=30:duration=0.5[a];"
                                       "testsrc2=size=160x96:rate=30:duration=0.5[b];[a][b]concat"
                                    << true;
    // With nothing brighter to find, a black frame is still a success and not an error.
    QTest::newRow("black throughout") << "color=black:size=160x96:rate=30:duration=0.5" << false;
}

void ImageDecodingTest::blackLeadInIsSkipped()
{
    QFETCH(QString, filter);
    QFETCH(bool, bright);
    if (!media::canWriteClips())
        QSKIP("no ffmpeg command line");
    const QString path = m_tree->path(QStringLiteral("lead-in-%1.mp4")
                                          .arg(QString::fromUtf8(QTest::currentDataTag()))
                                          .replace(QLatin1Char(' '), QLatin1Char('-')));
    QProcess ffmpeg;
    // QProcess starts the program without a shell, so the brackets and semicolons of the filter
    // arrive unchanged.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-filter_complex"), filter, QStringLiteral("-c:v"), QStringLiteral("libx264"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
    // Also false when ffmpeg could not be started, so the exit code below belongs to a finished
    // run.
    QVERIFY(ffmpeg.waitForFinished(60000));
    QCOMPARE(ffmpeg.exitCode(), 0);

    const DecodedImage frame = VideoFrames::firstGoodFrame(path);
    QVERIFY(frame.succeeded());
    QCOMPARE(pixels(frame).size(), QSize(160, 96));
    // Each of the 16x16 pixels averages about 10x6 of the frame, so a few stray bright pixels do
    // not count as a picture.
    const QImage reduced = pixels(frame).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int brightest = 0;
    for (int y = 0; y < reduced.height(); ++y) {
        for (int x = 0; x < reduced.width(); ++x)
            brightest = std::max(brightest, qGray(reduced.pixel(x, y)));
    }
    // Checked both ways: a bright frame where there is one, and a dark one when the clip has
    // nothing else.
    QCOMPARE(brightest > 40, bright);
}

void ImageDecodingTest::displayMatrixGivesQuarterTurns_data()
{
    // Angles as av_display_rotation_set() takes them; the clips above hold the same matrices.
    QTest::addColumn<double>("matrixAngle");
    QTest::addColumn<int>("turns");
    QTest::newRow("none") << 0.0 << 0;
    QTest::newRow("phone upright") << 90.0 << 1;
    QTest::newRow("upside down") << 180.0 << 2;
    // Turns are counted from 0 to 3, so -90 degrees becomes 3 and not -1.
    QTest::newRow("other side") << -90.0 << 3;
    // Rounded to the nearest quarter, since cutting off the fraction would give 0.
    QTest::newRow("almost a quarter") << 89.6 << 1;
    // Four quarters wrap round to none.
    QTest::newRow("full circle") << 360.0 << 0;
}

void ImageDecodingTest::displayMatrixGivesQuarterTurns()
{
    QFETCH(double, matrixAngle);
    QFETCH(int, turns);
    // FFmpeg keeps a display matrix as nine 32-bit integers, and av_display_rotation_set() fills
    // them all.
    int32_t matrix[9];
    av_display_rotation_set(matrix, matrixAngle);
    QCOMPARE(VideoFrames::quarterTurnsForDisplayMatrix(matrix), turns);
    // A null pointer stands for having no matrix and means no turn.
    QCOMPARE(VideoFrames::quarterTurnsForDisplayMatrix(nullptr), 0);
}

TAVRINO_GUI_TEST_MAIN(ImageDecodingTest)
#include "tst_imagedecoding.moc"
