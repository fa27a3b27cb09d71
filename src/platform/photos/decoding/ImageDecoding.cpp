// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/ImageDecoding.h"

#include "platform/photos/RegularFile.h"
#include "platform/photos/decoding/ContentSniffer.h"
#include "platform/photos/decoding/DecodeThreadBudget.h"
#include "platform/photos/decoding/HeifFile.h"
#include "platform/photos/decoding/ImageFormats.h"
#include "platform/photos/decoding/ImageSizing.h"
#include "platform/photos/decoding/JpegDcDecoder.h"
#include "platform/photos/decoding/JpegHeader.h"
#include "platform/photos/decoding/JpegIntegrity.h"
#include "platform/photos/decoding/VideoFrames.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QTransform>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcImageDecoding, "ImageDecoding", QtWarningMsg)

namespace tavrino {

namespace {

constexpr int heifDecodingThreads = 4;
// An EXIF thumbnail lives in one 64 KB segment and a HEIF thumbnail is a few hundred pixels wide;
// anything claiming more is no preview.
constexpr qint64 maximumPreviewPixels = 2048LL * 2048;

PhotoError unreadableError()
{
    return {PhotoError::unreadable, QStringLiteral("Das Bild ist beschädigt oder hat kein unterstütztes Format.")};
}

PhotoError truncatedError()
{
    return {PhotoError::unreadable, QStringLiteral("Die Bilddatei ist unvollständig.")};
}

PhotoError missingError()
{
    return {PhotoError::notFound, QStringLiteral("Die Datei wurde nicht gefunden.")};
}

PhotoError tooLargeError()
{
    return {PhotoError::unreadable, QStringLiteral("Das Bild ist zu groß, um es zu laden.")};
}

PhotoError notRegularError()
{
    return {PhotoError::unreadable, QStringLiteral("Die Datei ist keine reguläre Datei.")};
}

qint64 pixelCount(QSize size)
{
    return qint64(size.width()) * size.height();
}

[[nodiscard]] std::optional<PhotoError> openRegularFile(const QString &filePath, QFile &file)
{
    const Result<RegularFile::Opened, RegularFile::Error> opened = RegularFile::open(filePath,
                                                                                     RegularFile::Links::follow);
    if (!opened.succeeded()) {
        switch (opened.error()->kind) {
        case RegularFile::Error::missing:
            return missingError();
        case RegularFile::Error::notRegular:
            return notRegularError();
        case RegularFile::Error::unreadable:
            return unreadableError();
        }
    }
    const int fd = opened.value().fd;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return unreadableError();
    }
    return std::nullopt;
}

[[nodiscard]] std::optional<PhotoError> readAll(QFile &file, QByteArray &data)
{
    data = file.readAll();
    if (data.isEmpty())
        return unreadableError();
    return std::nullopt;
}

QSize scaledToDelivered(QImage &image, QSize delivered)
{
    if (!image.isNull() && delivered.isValid() && image.size() != delivered)
        image = image.scaled(delivered, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.size();
}

bool swapsAxes(QImageIOHandler::Transformations transformation)
{
    return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

// The same order of operations as QImageReader's automatic transform: mirror, flip, then turn.
QImage applyTransformation(QImage image, QImageIOHandler::Transformations transformation)
{
    const bool mirror = transformation.testFlag(QImageIOHandler::TransformationMirror);
    const bool flip = transformation.testFlag(QImageIOHandler::TransformationFlip);
    if (mirror || flip)
        image = image.mirrored(mirror, flip);
    if (transformation.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

QImageIOHandler::Transformations transformationForExifOrientation(long orientation)
{
    switch (orientation) {
    case 2:
        return QImageIOHandler::TransformationMirror;
    case 3:
        return QImageIOHandler::TransformationRotate180;
    case 4:
        return QImageIOHandler::TransformationFlip;
    case 5:
        return QImageIOHandler::TransformationFlipAndRotate90;
    case 6:
        return QImageIOHandler::TransformationRotate90;
    case 7:
        return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8:
        return QImageIOHandler::TransformationRotate270;
    default:
        return QImageIOHandler::TransformationNone;
    }
}

// A thumbnail of at most an eighth of a JPEG's size comes from the blocks' DC values, decoded on
// several cores; libjpeg would do the same work on one.
std::optional<QImage> eighthScaleJpeg(const QByteArray &data, QSize stored, QSize storedDelivered)
{
    const QSize eighth = JpegDcDecoder::eighthSize(stored);
    if (storedDelivered.width() > eighth.width() || storedDelivered.height() > eighth.height())
        return std::nullopt;
    QImage image = JpegDcDecoder::decode(data);
    if (image.isNull())
        return std::nullopt;
    scaledToDelivered(image, storedDelivered);
    return image;
}

// A reader bound to one format: Qt would otherwise pick a plugin by content, and some (SVG) load
// other files the image refers to.
void bindFormat(QImageReader &reader, QIODevice *device, const QByteArray &format)
{
    reader.setDevice(device);
    reader.setFormat(format);
    reader.setAutoDetectImageFormat(false);
}

// The size libjpeg decodes at when Qt asks it for `requested`: the smallest multiple of an eighth
// that still covers the request.
QSize jpegDecodeSize(QSize stored, QSize requested)
{
    const double factor = std::min(double(stored.width()) / requested.width(),
                                   double(stored.height()) / requested.height());
    const int eighths = std::clamp(int(std::ceil(8 / factor)), 1, 8);
    return {int((qint64(stored.width()) * eighths + 7) / 8), int((qint64(stored.height()) * eighths + 7) / 8)};
}

DecodedImage decodeWithQt(const QByteArray &data, const QString &format, QSize target, ContentMode mode,
                          ImageResizeMode resizeMode)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader;
    bindFormat(reader, &buffer, format.toLatin1());
    reader.setAutoTransform(true);
    const QSize stored = reader.canRead() ? reader.size() : QSize();
    // Without a size there is no telling what the decode would allocate.
    if (stored.isEmpty())
        return unreadableError();

    const bool jpeg = format == QLatin1String("jpeg");
    const QImageIOHandler::Transformations transformation = reader.transformation();
    const bool swapped = swapsAxes(transformation);
    const QSize display = swapped ? stored.transposed() : stored;
    const QSize delivered = resizeMode == ImageResizeMode::none ? display
                                                                : ImageSizing::deliveredSize(display, target, mode);
    const QSize storedDelivered = swapped ? delivered.transposed() : delivered;
    QSize decodedAt = stored;
    if (delivered != display) {
        if (jpeg) {
            if (std::optional<QImage> small = eighthScaleJpeg(data, stored, storedDelivered))
                return applyTransformation(*small, transformation);
            decodedAt = jpegDecodeSize(stored, storedDelivered);
        }
        reader.setScaledSize(storedDelivered);
    }
    if (pixelCount(decodedAt) > ImageFormats::maximumDecodedPixels) {
        qCDebug(lcImageDecoding) << "refused: decoding would take" << decodedAt << "pixels";
        return tooLargeError();
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        qCDebug(lcImageDecoding) << "decode failed:" << reader.errorString();
        return unreadableError();
    }
    scaledToDelivered(image, delivered);
    return image;
}

struct HeifImageDeleter
{
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct HeifOptionsDeleter
{
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};
using HeifImage = std::unique_ptr<heif_image, HeifImageDeleter>;

// libheif applies the file's rotation, mirroring and crop while decoding, so the image is upright.
QImage decodeHeifHandle(heif_image_handle *handle)
{
    std::unique_ptr<heif_decoding_options, HeifOptionsDeleter> options(heif_decoding_options_alloc());
    options->convert_hdr_to_8bit = 1;
    heif_image *raw = nullptr;
    const heif_error error = heif_decode_image(handle, &raw, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                                               options.get());
    HeifImage decoded(raw);
    if (error.code != heif_error_Ok || !decoded) {
        qCDebug(lcImageDecoding) << "libheif:" << error.message;
        return {};
    }
    const int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    if (!pixels || width <= 0 || height <= 0)
        return {};
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    QImage image(width, height, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    if (image.isNull())
        return {};
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels + qsizetype(y) * stride, size_t(width) * 4);
    return image;
}

QImage heifThumbnail(heif_image_handle *primary)
{
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_thumbnail_IDs(primary, &id, 1) != 1)
        return {};
    heif_image_handle *raw = nullptr;
    if (heif_image_handle_get_thumbnail(primary, id, &raw).code != heif_error_Ok)
        return {};
    HeifHandle thumbnail(raw);
    const QSize size(heif_image_handle_get_width(thumbnail.get()), heif_image_handle_get_height(thumbnail.get()));
    if (pixelCount(size) > maximumPreviewPixels)
        return {};
    return decodeHeifHandle(thumbnail.get());
}

// The stored thumbnail when it is at least as large as the delivered image would be; decoding
// it costs a fraction of the full photo.
QImage heifThumbnailLargeEnough(heif_image_handle *primary, QSize target, ContentMode mode)
{
    if (target.width() <= 0 || target.height() <= 0)
        return {};
    QImage thumbnail = heifThumbnail(primary);
    if (thumbnail.isNull())
        return {};
    QSize full(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary));
    // Whether or not the handle's size is already turned, the thumbnail shows the orientation.
    if ((full.width() > full.height()) != (thumbnail.width() > thumbnail.height()))
        full.transpose();
    const QSize delivered = ImageSizing::deliveredSize(full, target, mode);
    if (delivered == full || thumbnail.width() < delivered.width() || thumbnail.height() < delivered.height())
        return {};
    return thumbnail.scaled(delivered, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

DecodedImage decodeHeif(const QFile &file, QSize target, ContentMode mode, ImageResizeMode resizeMode)
{
    const std::unique_ptr<HeifFile> heif = HeifFile::open(file.handle(), file.size());
    if (!heif)
        return unreadableError();
    if (resizeMode != ImageResizeMode::none) {
        QImage thumbnail = heifThumbnailLargeEnough(heif->primary(), target, mode);
        if (!thumbnail.isNull())
            return thumbnail;
    }
    // libheif decodes the whole image whatever size is asked for.
    const QSize full(heif_image_handle_get_width(heif->primary()), heif_image_handle_get_height(heif->primary()));
    if (pixelCount(full) > ImageFormats::maximumDecodedPixels)
        return tooLargeError();
    // Phones store HEIC photos as grids of tiles, which libheif can decode side by side.
    const DecodeThreadBudget::Grant threads = DecodeThreadBudget::shared().acquire(heifDecodingThreads);
    heif_context_set_max_decoding_threads(heif->context(), threads.threads());
    QImage image = decodeHeifHandle(heif->primary());
    if (image.isNull())
        return unreadableError();
    if (resizeMode != ImageResizeMode::none)
        scaledToDelivered(image, ImageSizing::deliveredSize(image.size(), target, mode));
    return image;
}

QImage previewJpeg(const QByteArray &data)
{
    if (ContentSniffer::classify(data).format != QLatin1String("jpeg")
        || JpegIntegrity::check(data) != JpegIntegrity::Verdict::complete)
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader;
    bindFormat(reader, &buffer, QByteArrayLiteral("jpeg"));
    const QSize size = reader.size();
    if (size.isEmpty() || pixelCount(size) > maximumPreviewPixels)
        return {};
    return reader.read();
}

struct ExifPreview
{
    QImage image;
    // The main image's size as shown, its orientation applied.
    QSize display;
};

// What the content of a file opened for reading is, from its first bytes.
ContentSniffer::Kind kindOf(QFile &file)
{
    QByteArray head(ContentSniffer::headerSize, Qt::Uninitialized);
    const qint64 length = file.peek(head.data(), head.size());
    return length > 0 ? ContentSniffer::classify(head.left(length)) : ContentSniffer::Kind{};
}

QString formatOf(QFile &file)
{
    return kindOf(file).format;
}

// The EXIF thumbnail of a JPEG, upright, read from the file's header segments alone: a camera's
// file is megabytes, its header a few kilobytes.
std::optional<ExifPreview> exifThumbnail(QFile &file)
{
    const std::optional<JpegHeader::Segments> segments = JpegHeader::read(file.handle());
    if (!segments || segments->exif.isEmpty())
        return std::nullopt;
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(segments->exif.constData()),
                                  uint32_t(segments->exif.size()));
        Exiv2::ExifThumbC thumbnail(exif);
        // exiv2 hands over whatever bytes the tags point at; a JPEG thumbnail is only read as one.
        if (std::strcmp(thumbnail.mimeType(), "image/jpeg") != 0)
            return std::nullopt;
        const Exiv2::DataBuf bytes = thumbnail.copy();
        if (bytes.size_ <= 0)
            return std::nullopt;
        ExifPreview preview{
            previewJpeg(QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.pData_), bytes.size_)),
            QSize(segments->width, segments->height)};
        if (preview.image.isNull())
            return std::nullopt;
        // The thumbnail is stored like the main image, so the main image's orientation applies.
        const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (orientation != exif.end() && orientation->count() > 0) {
            const QImageIOHandler::Transformations transformation = transformationForExifOrientation(
                orientation->toLong());
            preview.image = applyTransformation(preview.image, transformation);
            if (swapsAxes(transformation))
                preview.display.transpose();
        }
        return preview;
    } catch (const std::exception &error) {
        qCDebug(lcImageDecoding) << "exiv2:" << error.what();
        return std::nullopt;
    }
}

// The EXIF thumbnail in place of the photo, when it covers the delivered size and shows the whole
// picture (a thumbnail with bars added to fit another shape does not).
std::optional<QImage> exifThumbnailLargeEnough(QFile &file, QSize target, ContentMode mode)
{
    if (target.width() <= 0 || target.height() <= 0 || formatOf(file) != QLatin1String("jpeg"))
        return std::nullopt;
    const std::optional<ExifPreview> preview = exifThumbnail(file);
    if (!preview || preview->display.isEmpty())
        return std::nullopt;
    const QSize thumbnail = preview->image.size();
    const QSize display = preview->display;
    const QSize delivered = ImageSizing::deliveredSize(display, target, mode);
    if (delivered == display || thumbnail.width() < delivered.width() || thumbnail.height() < delivered.height())
        return std::nullopt;
    const qint64 shapeDifference = std::abs(qint64(thumbnail.width()) * display.height()
                                            - qint64(thumbnail.height()) * display.width());
    if (shapeDifference * 100
        > qint64(std::max(thumbnail.width(), thumbnail.height())) * std::max(display.width(), display.height()))
        return std::nullopt;
    return preview->image.scaled(delivered, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

DecodedImage ImageDecoding::decode(const QString &filePath, MediaType mediaType, QSize target, ContentMode mode,
                                   ImageResizeMode resizeMode)
{
    raiseAllocationLimit();
    if (mediaType == MediaType::video) {
        QFile file;
        if (std::optional<PhotoError> error = openRegularFile(filePath, file))
            return *error;
        // FFmpeg reads the file that was checked, not whatever the name points at by then.
        const QString opened = u"/proc/self/fd/"_s + QString::number(file.handle());
        const QSize frameTarget = resizeMode == ImageResizeMode::none ? QSize() : target;
        return VideoFrames::firstGoodFrame(opened, frameTarget, mode);
    }
    QFile file;
    if (std::optional<PhotoError> error = openRegularFile(filePath, file))
        return *error;
    if (resizeMode != ImageResizeMode::none) {
        if (std::optional<QImage> preview = exifThumbnailLargeEnough(file, target, mode))
            return *preview;
    }
    // Decoded only as what the content is, and only in the raster formats of the library.
    const ContentSniffer::Kind kind = kindOf(file);
    if (kind.mediaType != MediaType::image || file.size() > ImageFormats::maximumFileSize)
        return unreadableError();
    if (ImageFormats::decodedByLibheif(kind.format))
        return decodeHeif(file, target, mode, resizeMode);
    if (!ImageFormats::decodedByQt(kind.format))
        return unreadableError();
    QByteArray data;
    if (std::optional<PhotoError> error = readAll(file, data))
        return *error;
    if (kind.format == QLatin1String("jpeg")) {
        switch (JpegIntegrity::check(data)) {
        case JpegIntegrity::Verdict::complete:
            break;
        case JpegIntegrity::Verdict::truncated:
            return truncatedError();
        case JpegIntegrity::Verdict::damaged:
            return unreadableError();
        }
    }
    return decodeWithQt(data, kind.format, target, mode, resizeMode);
}

QImage ImageDecoding::embeddedPreview(const QString &filePath, MediaType mediaType, QSize target, ContentMode mode)
{
    if (mediaType == MediaType::video)
        return {};
    QFile file;
    if (openRegularFile(filePath, file))
        return {};
    // Each container's preview in the one format the container declares for it.
    const QString format = formatOf(file);
    QImage preview;
    if (format == QLatin1String("jpeg")) {
        if (std::optional<ExifPreview> exif = exifThumbnail(file))
            preview = exif->image;
    } else if (ImageFormats::decodedByLibheif(format)) {
        if (const std::unique_ptr<HeifFile> heif = HeifFile::open(file.handle(), file.size()))
            preview = heifThumbnail(heif->primary());
    }
    if (!preview.isNull())
        scaledToDelivered(preview, ImageSizing::deliveredSize(preview.size(), target, mode));
    return preview;
}

void ImageDecoding::raiseAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(ImageFormats::allocationLimitMegabytes); });
}

} // namespace tavrino
