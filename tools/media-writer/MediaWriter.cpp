// SPDX-License-Identifier: GPL-3.0-or-later
#include "media-writer/MediaWriter.h"

#include "media-writer/ClipEncoder.h"
#include "media-writer/HeicEncoder.h"
#include "media-writer/MetadataTagger.h"
#include "media-writer/PictureRenderer.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>

namespace tavrino::media {

namespace {

// Produces media files by chaining a renderer, an encoder and a metadata tagger, and passes on the
// first failure as a WriteResult. JPEGs are written to disk first and tagged in place afterwards,
// while HEIC metadata is built beforehand and handed to the encoder. Clips go straight to
// ClipEncoder, and a motion photo joins both paths by appending a clip to a tagged JPEG. Further
// functions make sidecars, cut files short or fill them with noise. No state is shared between
// calls, but a failure midway can leave a partly finished file behind.
constexpr int jpegQuality = 85;

// The fallback keeps the suffix, so `a.jpg` is drawn in full.
QString labelFor(const QString &label, const QString &path)
{
    return label.isEmpty() ? QFileInfo(path).fileName() : label;
}

WriteResult fileError(const QString &path, const QFileDevice &file)
{
    return WriteResult::failure(path + QStringLiteral(": ") + file.errorString());
}

WriteResult writeImage(const QString &path, const QImage &image, const char *format, int quality)
{
    // An unusable size reaches this point as a null image; catching it here gives a clearer
    // message than the image writer's.
    if (image.isNull())
        return WriteResult::failure(path + QStringLiteral(": invalid picture size"));
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return WriteResult::failure(path + QStringLiteral(": ") + writer.errorString());
    return {};
}

// The label is drawn on an upright picture and the result is turned afterwards, so a reader that
// applies the orientation sees the text upright again.
QImage storedPicture(QSize size, int orientation, const QString &label)
{
    const QSize upright = PictureRenderer::storedSize(size, orientation);
    return PictureRenderer::storedForOrientation(PictureRenderer::render(upright, label), orientation);
}

WriteResult checkOrientation(int orientation)
{
    if (orientation < 0 || orientation > 8)
        return WriteResult::failure(QStringLiteral("orientation must be 1-8, or 0 for none"));
    return {};
}

} // namespace

WriteResult writeJpeg(const QString &path, QSize size, const JpegTags &tags)
{
    if (WriteResult checked = checkOrientation(tags.orientation); !checked)
        return checked;
    const QImage stored = storedPicture(size, tags.orientation, labelFor(tags.label, path));
    if (WriteResult written = writeImage(path, stored, "jpeg", jpegQuality); !written)
        return written;
    // Tagging works on the file just written, so it has to come after the pixels.
    return MetadataTagger::tagJpeg(path, tags);
}

WriteResult writePng(const QString &path, QSize size, const QString &label)
{
    return writeImage(path, PictureRenderer::render(size, labelFor(label, path)), "png", -1);
}

WriteResult writeCameraLikeJpeg(const QString &path, QSize size)
{
    return writeImage(path, renderCameraLikePicture(size, labelFor({}, path)), "jpeg", 90);
}

QImage renderCameraLikePicture(QSize size, const QString &label)
{
    QImage image = PictureRenderer::render(size, label).convertToFormat(QImage::Format_RGB32);
    // The fixed seed makes the noise repeatable: the same size and label give the same pixels on
    // each call.
    QRandomGenerator noise(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The offset runs from -24 to 23 and is shared by the three channels, so it changes
            // brightness rather than hue. Clamping stops wrap-around: 250 + 20 is stored as 255.
            const int n = int(noise.bounded(48)) - 24;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                           std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    return image;
}

WriteResult writeHeic(const QString &path, QSize size, const HeicTags &tags)
{
    if (WriteResult checked = checkOrientation(tags.orientation); !checked)
        return checked;
    const QImage stored = storedPicture(size, tags.orientation, labelFor(tags.label, path));
    // Checked here because the encoder itself does not test for a null picture.
    if (stored.isNull())
        return WriteResult::failure(path + QStringLiteral(": invalid picture size"));
    QByteArray exif;
    if (WriteResult encoded = MetadataTagger::exifBlock(tags, exif); !encoded)
        return encoded;
    if (WriteResult written = HeicEncoder::write(path, stored, tags.orientation, exif); !written)
        return WriteResult::failure(path + QStringLiteral(": ") + written.error);
    return {};
}

WriteResult writeHeicWithThumbnail(const QString &path, const QImage &primary, const QImage &thumbnailSource,
                                   int thumbnailSide)
{
    // The primary is stored without orientation or Exif. The thumbnail has its own source picture,
    // so the two can be made to differ and a reader's choice becomes visible.
    if (WriteResult written = HeicEncoder::write(path, primary, 0, {}, {thumbnailSource, thumbnailSide}); !written)
        return WriteResult::failure(path + QStringLiteral(": ") + written.error);
    return {};
}

WriteResult writeClip(const QString &path, double seconds, QSize size, const ClipTags &tags)
{
    return ClipEncoder::write(path, seconds, size, tags);
}

WriteResult writeMotionPhoto(const QString &path, QSize size, const JpegTags &tags, double clipSeconds, QSize clipSize)
{
    // The folder and the clip in it are deleted when this goes out of scope, on error returns too.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return WriteResult::failure(QStringLiteral("no temporary folder: ") + scratch.errorString());
    const QString clipPath = scratch.filePath(QStringLiteral("clip.mp4"));
    ClipTags clipTags;
    clipTags.label = labelFor(tags.label, path);
    // ClipEncoder stores this in UTC and leaves the tag out when the photo has no valid date.
    clipTags.creationTime = tags.dateTimeOriginal;
    if (WriteResult written = ClipEncoder::write(clipPath, clipSeconds, clipSize, clipTags); !written)
        return written;
    QFile clip(clipPath);
    if (!clip.open(QIODevice::ReadOnly))
        return fileError(clipPath, clip);
    const QByteArray clipBytes = clip.readAll();

    if (WriteResult checked = checkOrientation(tags.orientation); !checked)
        return checked;
    const QImage stored = storedPicture(size, tags.orientation, labelFor(tags.label, path));
    if (WriteResult written = writeImage(path, stored, "jpeg", jpegQuality); !written)
        return written;
    // The XMP records the clip's length, so the clip must be encoded before tagging. It is
    // appended only after tagging, so that it stays the end of the file: with a 50000-byte clip, a
    // reader finds it in the last 50000 bytes.
    if (WriteResult tagged = MetadataTagger::tagJpeg(path, tags, MotionPhotoXmp{clipBytes.size()}); !tagged)
        return tagged;
    QFile file(path);
    if (!file.open(QIODevice::Append) || file.write(clipBytes) != clipBytes.size())
        return fileError(path, file);
    return {};
}

WriteResult writeSidecarXmp(const QString &path, const SidecarTags &tags)
{
    QByteArray packet;
    // The packet is complete before the file is opened, so a failure here leaves an existing
    // sidecar as it was.
    if (WriteResult encoded = MetadataTagger::sidecarPacket(tags, packet); !encoded)
        return encoded;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(packet) != packet.size())
        return fileError(path, file);
    return {};
}

WriteResult writeTruncated(const QString &path, double fraction)
{
    // Written as a negated range test so that NaN is refused as well.
    if (!(fraction >= 0 && fraction <= 1))
        return WriteResult::failure(QStringLiteral("the kept fraction must lie between 0 and 1"));
    QFile file(path);
    if (!file.exists())
        return WriteResult::failure(path + QStringLiteral(": nothing to truncate"));
    // The length is rounded down: half of 5 bytes keeps 2. A fraction of 0 empties the file and 1
    // keeps its length.
    if (!file.resize(qint64(double(file.size()) * fraction)))
        return fileError(path, file);
    return {};
}

WriteResult writeGarbage(const QString &path, qint64 size, quint32 seed)
{
    if (size < 0)
        return WriteResult::failure(QStringLiteral("negative size"));
    // The same seed and size give the same bytes, so a fixture can be reproduced.
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    // Random bytes could start like a real format by chance; a text prefix rules that out.
    const QByteArray prefix = QByteArrayLiteral("not media ");
    // Both lengths are capped at `size`, so the array never grows: a 4-byte file holds just `not
    // `, and from 10 bytes on the whole prefix fits.
    bytes.replace(0, std::min<qsizetype>(prefix.size(), size), prefix.left(size));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return fileError(path, file);
    return {};
}

QImage renderPicture(QSize size, const QString &label)
{
    return PictureRenderer::render(size, label);
}

bool canWriteHeic()
{
    return HeicEncoder::available();
}

bool canWriteClips()
{
    return ClipEncoder::available();
}

} // namespace tavrino::media
