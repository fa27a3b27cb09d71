// SPDX-License-Identifier: GPL-3.0-or-later
// Measures a 160 px thumbnail of a 24 MP camera JPEG that carries an EXIF thumbnail large enough
// to stand in for it, against the same photo without one (the whole file read and decoded at an
// eighth): medians of several cold decodes side by side, the ratio, and the bytes each one read.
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

bool addExifThumbnail(const QString &path, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    return picture.save(&buffer, "JPEG", 90) && test::hostile::plantExifThumbnail(path, jpeg);
}

struct Figures
{
    double milliseconds = 0;
    qint64 bytesRead = 0;
};

Figures decodeThumbnail(const QString &path)
{
    QElapsedTimer timer;
    const qint64 before = test::bytesReadByProcess();
    timer.start();
    const ImageDecoding::Result result = ImageDecoding::decode(path, MediaType::image, QSize(160, 160),
                                                               ContentMode::aspectFit, ImageResizeMode::fast);
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    if (result.image.isNull())
        qFatal("thumbnail failed: %s", qPrintable(path));
    return {elapsed, test::bytesReadByProcess() - before};
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    printLoadAverage();
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("24mp.jpg"));
    const QString withPreview = dir.filePath(QStringLiteral("24mp-with-preview.jpg"));
    if (!media::writeCameraLikeJpeg(plain, QSize(6000, 4000)) || !QFile::copy(plain, withPreview)
        || !addExifThumbnail(withPreview, QSize(240, 160))) {
        print(QStringLiteral("could not write the benchmark photos"));
        return 1;
    }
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
    print(QString::asprintf("the same photo without a thumbnail, decoded at an eighth: %.2f ms, %lld bytes read, "
                            "ratio %.3f",
                            median(anchor), qlonglong(whole.bytesRead), median(ours) / median(anchor)));
    return 0;
}
