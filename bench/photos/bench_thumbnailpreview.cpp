// SPDX-License-Identifier: GPL-3.0-or-later
// Measures a 160 px thumbnail of a 24 MP camera JPEG that carries an EXIF thumbnail large enough
// to stand in for it, against the same photo without one (the whole file read and decoded at an
// eighth): medians of several cold decodes side by side, the ratio, and the bytes each one read.
// The same for a 12 MP HEIC whose thumbnail item stands in, against reading that file whole.
#include "BenchTiming.h"
#include "media-writer/MediaWriter.h"
#include "platform/photos/decoding/ImageDecoding.h"
#include "support/HostileImages.h"
#include "support/ProcessReads.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <vector>

using namespace tavrino;
using namespace tavrino::bench;

namespace {

// Encodes a plain dark cyan picture of `size` as a JPEG in memory and plants those bytes in the
// file at `path`, which is changed in place. If the encoding fails, nothing is planted and the
// result is false.
bool addExifThumbnail(const QString &path, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    return picture.save(&buffer, "JPEG", 90) && test::hostile::plantExifThumbnail(path, jpeg);
}

// What one decode cost. Callers take the median of the times over all runs, but report the bytes
// of the last run only.
struct Figures
{
    double milliseconds = 0;
    qint64 bytesRead = 0;
};

// Decodes to fit 160 x 160 and takes the bytes read as the difference between two readings of a
// process-wide counter, so nothing else may read files meanwhile. A failed decode ends the
// program, so no figure from one reaches a median.
Figures decodeThumbnail(const QString &path)
{
    QElapsedTimer timer;
    const qint64 before = test::bytesReadByProcess();
    timer.start();
    const DecodedImage result = ImageDecoding::decode(path, MediaType::image, QSize(160, 160), ContentMode::aspectFit,
                                                      ImageResizeMode::fast);
    // Taken before the success check and the second counter reading, so that neither adds to the
    // time.
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    if (!result.succeeded())
        qFatal("thumbnail failed: %s", qPrintable(path));
    return {elapsed, test::bytesReadByProcess() - before};
}

// Times opening the file as well as reading it into memory. An empty result counts as a failure,
// since it would give a meaninglessly short time.
double readWhole(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.readAll().isEmpty())
        qFatal("cannot read %s", qPrintable(path));
    return double(timer.nsecsElapsed()) / 1e6;
}

// A 12 MP camera-like HEIC with a 320 px thumbnail item, as phones store one.
int heicFigures(const QTemporaryDir &dir, int runs)
{
    // A missing encoder is no failure: the 0 becomes the program's exit code and the JPEG figures
    // still stand.
    if (!media::canWriteHeic()) {
        print(QStringLiteral("HEIC: no encoder in this libheif, skipped"));
        return 0;
    }
    const QString heic = dir.filePath(QStringLiteral("12mp.heic"));
    // 640 x 480 has the 4:3 shape of the 4000 x 3000 photo, so the thumbnail item matches it
    // undistorted.
    QImage thumbnail(QSize(640, 480), QImage::Format_RGB32);
    thumbnail.fill(Qt::darkCyan);
    const media::WriteResult written = media::writeHeicWithThumbnail(
        heic, media::renderCameraLikePicture(QSize(4000, 3000), QStringLiteral("H")), thumbnail, 320);
    if (!written) {
        print(QStringLiteral("could not write the benchmark HEIC: ") + written.error);
        return 1;
    }
    std::vector<double> ours;
    std::vector<double> anchor;
    Figures preview;
    // Alternating the two measurements lets a change in machine load touch both, which keeps their
    // ratio steady. `runs` must be at least 1, as the median of no values does not exist.
    for (int run = 0; run < runs; ++run) {
        preview = decodeThumbnail(heic);
        ours.push_back(preview.milliseconds);
        anchor.push_back(readWhole(heic));
    }
    const qint64 size = QFileInfo(heic).size();
    print(QString::asprintf("12 MP HEIC (%.1f MB) -> 160 px thumbnail from its 320 px thumbnail item: %.2f ms, "
                            "%lld bytes read (%.1f %% of the file)",
                            size / 1e6, median(ours), qlonglong(preview.bytesRead), 100.0 * preview.bytesRead / size));
    print(QString::asprintf("reading the same file whole: %.2f ms, %lld bytes, ratio %.3f", median(anchor),
                            qlonglong(size), median(ours) / median(anchor)));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    printLoadAverage();
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("24mp.jpg"));
    const QString withPreview = dir.filePath(QStringLiteral("24mp-with-preview.jpg"));
    // The copy is made before the thumbnail is planted, so both files hold the same 24 MP picture.
    // The 240x160 thumbnail shares its 3:2 shape and covers the roughly 160 x 107 pixels that fit
    // the requested square.
    if (!media::writeCameraLikeJpeg(plain, QSize(6000, 4000)) || !QFile::copy(plain, withPreview)
        || !addExifThumbnail(withPreview, QSize(240, 160))) {
        print(QStringLiteral("could not write the benchmark photos"));
        return 1;
    }
    // An odd count gives a true middle value: of nine sorted times the median is the fifth.
    constexpr int runs = 9;
    std::vector<double> ours;
    std::vector<double> anchor;
    Figures preview;
    Figures whole;
    for (int run = 0; run < runs; ++run) {
        preview = decodeThumbnail(withPreview);
        whole = decodeThumbnail(plain);
        ours.push_back(preview.milliseconds);
        anchor.push_back(whole.milliseconds);
    }
    print(QString::asprintf("24 MP JPEG (%.1f MB) -> 160 px thumbnail from its 240x160 EXIF thumbnail: %.2f ms, "
                            "%lld bytes read",
                            QFileInfo(withPreview).size() / 1e6, median(ours), qlonglong(preview.bytesRead)));
    // A ratio below 1 means the embedded thumbnail was faster; 0.1 would be a tenth of the time.
    print(QString::asprintf("the same photo without a thumbnail, decoded at an eighth: %.2f ms, %lld bytes read, "
                            "ratio %.3f",
                            median(anchor), qlonglong(whole.bytesRead), median(ours) / median(anchor)));
    return heicFigures(dir, runs);
}
