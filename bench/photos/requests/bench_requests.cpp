// SPDX-License-Identifier: GPL-3.0-or-later
// Measures image decoding as the library's requests use it: a 160 px thumbnail of a 24 MP JPEG
// with nothing cached (the eighth-scale decode from DC values on all cores and on one, libjpeg's
// own 1/8 scaled decode for comparison, and a whole request with its thread pool and delivery),
// the same photo written progressively, the same photo at full size, a HEIC photo and a 16000 x 4000 panorama. The files
// are written once into a temporary folder; every figure is the median of several runs.

#include "../BenchTiming.h"
#include "media-writer/MediaWriter.h"
#include "platform/photos/decoding/ImageDecoding.h"
#include "platform/photos/decoding/JpegDcDecoder.h"
#include "platform/photos/decoding/ThumbnailCache.h"
#include "platform/photos/requests/FileStager.h"
#include "platform/photos/requests/FolderImageRequests.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTextStream>

#include <optional>

using namespace tavrino;
using tavrino::bench::printLoadAverage;
using tavrino::bench::timeIt;
using tavrino::bench::Timing;

namespace {

void report(QTextStream &out, const char *what, Timing timing, const char *note = "")
{
    out << QString::asprintf("%-52s %9.1f ms wall %9.1f ms cpu  %s\n", what, timing.wall, timing.cpu, note);
    out.flush();
}

Timing decode(const QString &path, QSize target, ContentMode mode = ContentMode::aspectFit)
{
    return timeIt(5, [&] {
        const DecodedImage result = ImageDecoding::decode(path, MediaType::image, target, mode, ImageResizeMode::fast);
        if (!result.succeeded())
            qFatal("decode failed: %s", qPrintable(path));
    });
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    printLoadAverage();
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("24mp.jpg"));
    const QString panorama = dir.filePath(QStringLiteral("panorama.jpg"));
    const QString heic = dir.filePath(QStringLiteral("12mp.heic"));
    if (!media::writeCameraLikeJpeg(photo, QSize(6000, 4000))
        || !media::writeCameraLikeJpeg(panorama, QSize(16000, 4000)))
        qFatal("could not write the benchmark photos");
    const bool haveHeic = media::canWriteHeic() && media::writeHeic(heic, QSize(4032, 3024)).ok();
    out << QString::asprintf("24 MP JPEG: %.1f MB, panorama: %.1f MB\n", QFileInfo(photo).size() / 1e6,
                             QFileInfo(panorama).size() / 1e6);

    const Timing thumbnail = decode(photo, QSize(160, 160), ContentMode::aspectFill);
    report(out, "24 MP JPEG -> 160 px thumbnail, cold (scaled decode)", thumbnail,
           thumbnail.wall < 60.0 ? "(target < 60 ms: met)" : "(target < 60 ms: missed)");

    QFile photoFile(photo);
    if (!photoFile.open(QIODevice::ReadOnly))
        qFatal("could not read %s", qPrintable(photo));
    const QByteArray photoBytes = photoFile.readAll();
    JpegDcDecoder::Options oneCore;
    oneCore.threads = 1;
    report(out, "24 MP JPEG -> 1/8 from DC values, one core", timeIt(5, [&] {
               if (JpegDcDecoder::decode(photoBytes, oneCore).isNull())
                   qFatal("DC decode failed");
           }));
    report(out, "24 MP JPEG -> 1/8 by libjpeg (Qt's scaled read)", timeIt(5, [&] {
               QImageReader reader(photo);
               reader.setScaledSize(JpegDcDecoder::eighthSize(reader.size()));
               if (reader.read().isNull())
                   qFatal("scaled read failed");
           }));

    // Web exports and some editors write progressive JPEGs, whose scaled decode in libjpeg must
    // still decode and buffer every scan.
    const QString progressive = dir.filePath(QStringLiteral("24mp-progressive.jpg"));
    {
        QImageWriter writer(progressive, "jpeg");
        writer.setQuality(90);
        writer.setProgressiveScanWrite(true);
        if (!writer.write(QImage(photo)))
            qFatal("could not write the progressive photo");
    }
    const Timing progressiveThumbnail = decode(progressive, QSize(160, 160), ContentMode::aspectFill);
    report(out, "24 MP progressive JPEG -> 160 px thumbnail, cold", progressiveThumbnail);
    report(out, "24 MP progressive JPEG -> 1/8 by libjpeg", timeIt(3, [&] {
               QImageReader reader(progressive);
               reader.setScaledSize(JpegDcDecoder::eighthSize(reader.size()));
               if (reader.read().isNull())
                   qFatal("scaled read failed");
           }));

    // Through a request: thread pool, cache lookups that miss, delivery on the GUI thread.
    const QString root = dir.path();
    AssetFileResolver resolver = [root](const QString &id) -> std::optional<AssetFiles> {
        AssetFiles files;
        files.filePath = root + QLatin1Char('/') + id;
        files.fileSize = QFileInfo(files.filePath).size();
        return files;
    };
    int run = 0;
    const Timing requested = timeIt(5, [&] {
        ThumbnailCache cache(dir.filePath(QStringLiteral("thumbnails-%1").arg(run++)));
        FolderImageRequests requests(resolver, MountClassifier::current(), &cache, nullptr);
        PhotoAsset asset;
        asset.localIdentifier = QStringLiteral("24mp.jpg");
        asset.mediaType = MediaType::image;
        ImageRequestOptions options;
        options.deliveryMode = ImageDeliveryMode::highQualityFormat;
        bool done = false;
        requests.requestImage(asset, QSize(160, 160), ContentMode::aspectFill, options,
                              [&](const QImage &, const ImageResultInfo &info) { done = !info.degraded; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
    report(out, "24 MP JPEG -> 160 px thumbnail, cold request", requested);

    report(out, "24 MP JPEG full size", decode(photo, maximumImageSize));
    report(out, "24 MP JPEG at 2560 x 1440 (screen)", decode(photo, QSize(2560, 1440)));
    if (haveHeic) {
        report(out, "12 MP HEIC full size", decode(heic, maximumImageSize));
        report(out, "12 MP HEIC -> 160 px thumbnail", decode(heic, QSize(160, 160), ContentMode::aspectFill));
    } else {
        out << "HEIC: no encoder in this libheif, not measured\n";
    }
    report(out, "16000 x 4000 panorama full size", decode(panorama, maximumImageSize));
    report(out, "16000 x 4000 panorama at stage height 1440", decode(panorama, QSize(16384, 1440)));
    return 0;
}
