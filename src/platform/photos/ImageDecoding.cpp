// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/ImageDecoding.h"

#include "platform/photos/JpegDcDecoder.h"
#include "platform/photos/VideoFrames.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QTransform>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <mutex>

// Turns a photo or video file into an upright QImage, scaled down to what the caller asked for, or
// pulls out only the small preview stored inside a photo. A photo is read whole into memory and
// its leading bytes, not its file name, choose the path: libheif for HEIF and AVIF, Qt for the
// rest, with a shortcut for small JPEG results. Videos go to VideoFrames. The photo paths share
// one sizing rule, deliveredSize(), which never enlarges. Full decoding reports failures as a
// PhotoError, while the preview path answers with a null image.
Q_LOGGING_CATEGORY(lcImageDecoding, "ImageDecoding", QtWarningMsg)

namespace tavrino {

namespace {

// Files larger than this are not photos we can show; reading them whole would only waste memory.
constexpr qint64 maximumImageFileSize = 1024LL * 1024 * 1024;
constexpr int allocationLimitMegabytes = 2048;
constexpr int heifDecodingThreads = 4;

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

// The result is the error, so an empty optional means success and `data` is filled. Callers test
// it the other way round from a bool.
std::optional<PhotoError> readWholeFile(const QString &filePath, QByteArray &data)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return file.exists() ? unreadableError() : missingError();
    // Checked before reading, so an oversized file costs no memory; a file of exactly the maximum
    // size still passes.
    if (file.size() > maximumImageFileSize)
        return unreadableError();
    data = file.readAll();
    // readAll() returns an empty array both for an empty file and for a failed read, so both end
    // here.
    if (data.isEmpty())
        return unreadableError();
    return std::nullopt;
}

// Scales in place. An invalid `delivered`, such as a default QSize, means no scaling is wanted.
// The aspect ratio can be ignored because deliveredSize() has already worked it out.
QSize scaledToDelivered(QImage &image, QSize delivered)
{
    if (!image.isNull() && delivered.isValid() && image.size() != delivered)
        image = image.scaled(delivered, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.size();
}

bool swapsAxes(QImageIOHandler::Transformations transformation)
{
    // Qt's transformations are bit flags, and the 270 degree turn and both mirrored or flipped
    // quarter turns contain the Rotate90 bit, so this one test covers them all.
    return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

// The same order of operations as QImageReader's automatic transform: mirror, flip, then turn.
QImage applyTransformation(QImage image, QImageIOHandler::Transformations transformation)
{
    const bool mirror = transformation.testFlag(QImageIOHandler::TransformationMirror);
    const bool flip = transformation.testFlag(QImageIOHandler::TransformationFlip);
    // A half turn is mirror plus flip, so it is finished here. A 270 degree turn sets all three
    // flags: 180 degrees from this step and 90 more from the next.
    if (mirror || flip)
        image = image.mirrored(mirror, flip);
    if (transformation.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

// Orientation 1 is already upright and shares the default with values outside 1 to 8. Orientations
// 5 to 8 include a quarter turn and so exchange width and height.
QImageIOHandler::Transformations transformationForExifOrientation(long orientation)
{
    switch (orientation) {
    case 2: return QImageIOHandler::TransformationMirror;
    case 3: return QImageIOHandler::TransformationRotate180;
    case 4: return QImageIOHandler::TransformationFlip;
    case 5: return QImageIOHandler::TransformationFlipAndRotate90;
    case 6: return QImageIOHandler::TransformationRotate90;
    case 7: return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8: return QImageIOHandler::TransformationRotate270;
    default: return QImageIOHandler::TransformationNone;
    }
}

// A thumbnail of at most an eighth of a JPEG's size comes from the blocks' DC values, decoded on
// several cores; libjpeg would do the same work on one.
std::optional<QImage> eighthScaleJpeg(const QByteArray &data, QSize stored, QSize storedDelivered)
{
    // Both sizes are in the stored orientation, before any turn. A 4000x3000 JPEG has an eighth of
    // 500x375, so 300x225 is served from here, while 600x450 would need enlarging and is left to
    // the caller's full decoder.
    const QSize eighth = JpegDcDecoder::eighthSize(stored);
    if (storedDelivered.width() > eighth.width() || storedDelivered.height() > eighth.height())
        return std::nullopt;
    QImage image = JpegDcDecoder::decode(data);
    // Not reported as an error: the caller goes on with QImageReader when nothing comes back.
    if (image.isNull())
        return std::nullopt;
    scaledToDelivered(image, storedDelivered);
    return image;
}

ImageDecoding::Result decodeWithQt(const QByteArray &data, bool jpeg, QSize target, ContentMode mode,
                                   ImageResizeMode resizeMode)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {{}, unreadableError()};

    // size() reports the image before the automatic transform, and setScaledSize() works on that
    // orientation too, while the target refers to the upright image. For 4000x3000 stored with a
    // quarter turn and a 300x300 target in aspect fit, display is 3000x4000, delivered 225x300 and
    // storedDelivered 300x225.
    const QSize stored = reader.size();
    const bool swapped = swapsAxes(reader.transformation());
    QSize delivered;
    if (stored.isValid() && resizeMode != ImageResizeMode::none) {
        const QSize display = swapped ? stored.transposed() : stored;
        delivered = ImageDecoding::deliveredSize(display, target, mode);
        const QSize storedDelivered = swapped ? delivered.transposed() : delivered;
        if (jpeg) {
            // This shortcut bypasses the reader and its automatic transform, so the turn has to be
            // applied by hand.
            if (std::optional<QImage> small = eighthScaleJpeg(data, stored, storedDelivered))
                return {applyTransformation(*small, reader.transformation()), std::nullopt};
        }
        if (delivered != display)
            reader.setScaledSize(storedDelivered);
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        qCDebug(lcImageDecoding) << "decode failed:" << reader.errorString();
        return {{}, unreadableError()};
    }
    // Some formats don't reveal their size before decoding. The image read is already turned, so
    // its size can be used without exchanging the axes.
    if (!stored.isValid() && resizeMode != ImageResizeMode::none)
        delivered = ImageDecoding::deliveredSize(image.size(), target, mode);
    // With ImageResizeMode::none `delivered` is still invalid and the image keeps its full size.
    scaledToDelivered(image, delivered);
    return {image, std::nullopt};
}

// These deleters hand each libheif object to its own release function, so the early returns below
// need no cleanup.
struct HeifContextDeleter
{
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HeifHandleDeleter
{
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct HeifImageDeleter
{
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct HeifOptionsDeleter
{
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};
using HeifContext = std::unique_ptr<heif_context, HeifContextDeleter>;
using HeifHandle = std::unique_ptr<heif_image_handle, HeifHandleDeleter>;
using HeifImage = std::unique_ptr<heif_image, HeifImageDeleter>;

// libheif applies the file's rotation, mirroring and crop while decoding, so the image is upright.
QImage decodeHeifHandle(heif_image_handle *handle)
{
    std::unique_ptr<heif_decoding_options, HeifOptionsDeleter> options(heif_decoding_options_alloc());
    // Brings deeper images down to 8 bits a channel; the copy below relies on exactly four bytes a
    // pixel.
    options->convert_hdr_to_8bit = 1;
    heif_image *raw = nullptr;
    const heif_error error = heif_decode_image(handle, &raw, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                                               options.get());
    // Takes ownership before the error is looked at, so an image is released on either path.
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
    // The pixels have four bytes either way; without an alpha channel the RGBX format makes Qt
    // ignore the fourth.
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    QImage image(width, height, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    if (image.isNull())
        return {};
    // Rows are copied one by one because libheif may pad them, making `stride` larger than width *
    // 4. The QImage owns its copy and outlives `decoded`. The offset is computed as qsizetype so
    // that it can't overflow an int on large images.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels + qsizetype(y) * stride, size_t(width) * 4);
    return image;
}

// Members are destroyed in reverse order, so the handle is released before the context it came
// from. Keep `primary` after `context`.
struct OpenedHeif
{
    HeifContext context;
    HeifHandle primary;
};

// The context reads straight from the buffer of `data` without copying it, so `data` must stay
// alive and unchanged for as long as the returned object is used.
std::optional<OpenedHeif> openHeif(const QByteArray &data)
{
    OpenedHeif opened{HeifContext(heif_context_alloc()), nullptr};
    // Phones store HEIC photos as grids of tiles, which libheif can decode side by side.
    heif_context_set_max_decoding_threads(opened.context.get(), heifDecodingThreads);
    heif_error error = heif_context_read_from_memory_without_copy(opened.context.get(), data.constData(),
                                                                  size_t(data.size()), nullptr);
    if (error.code != heif_error_Ok) {
        qCDebug(lcImageDecoding) << "libheif:" << error.message;
        return std::nullopt;
    }
    heif_image_handle *handle = nullptr;
    error = heif_context_get_primary_image_handle(opened.context.get(), &handle);
    opened.primary.reset(handle);
    if (error.code != heif_error_Ok || !handle)
        return std::nullopt;
    return opened;
}

QImage heifThumbnail(heif_image_handle *primary)
{
    heif_item_id id = 0;
    // Asks for at most one ID, so the first thumbnail listed is used; a photo without one gives a
    // null image.
    if (heif_image_handle_get_list_of_thumbnail_IDs(primary, &id, 1) != 1)
        return {};
    heif_image_handle *raw = nullptr;
    if (heif_image_handle_get_thumbnail(primary, id, &raw).code != heif_error_Ok)
        return {};
    HeifHandle thumbnail(raw);
    return decodeHeifHandle(thumbnail.get());
}

// The stored thumbnail when it is at least as large as the delivered image would be; decoding
// it costs a fraction of the full photo.
QImage heifThumbnailLargeEnough(heif_image_handle *primary, QSize target, ContentMode mode)
{
    // Without a real target, as with maximumImageSize, the full photo is wanted, so decoding the
    // thumbnail would be wasted.
    if (target.width() <= 0 || target.height() <= 0)
        return {};
    QImage thumbnail = heifThumbnail(primary);
    if (thumbnail.isNull())
        return {};
    QSize full(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary));
    // Whether or not the handle's size is already turned, the thumbnail shows the orientation.
    if ((full.width() > full.height()) != (thumbnail.width() > thumbnail.height()))
        full.transpose();
    const QSize delivered = ImageDecoding::deliveredSize(full, target, mode);
    // For a 4000x3000 photo and a 320x240 thumbnail, a 200x200 target in aspect fit delivers
    // 200x150 and the thumbnail serves. A 400x400 target delivers 400x300, which would need
    // enlarging, so the photo itself is decoded.
    if (delivered == full || thumbnail.width() < delivered.width() || thumbnail.height() < delivered.height())
        return {};
    return thumbnail.scaled(delivered, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

ImageDecoding::Result decodeHeif(const QByteArray &data, QSize target, ContentMode mode, ImageResizeMode resizeMode)
{
    std::optional<OpenedHeif> heif = openHeif(data);
    if (!heif)
        return {{}, unreadableError()};
    if (resizeMode != ImageResizeMode::none) {
        QImage thumbnail = heifThumbnailLargeEnough(heif->primary.get(), target, mode);
        if (!thumbnail.isNull())
            return {thumbnail, std::nullopt};
    }
    QImage image = decodeHeifHandle(heif->primary.get());
    if (image.isNull())
        return {{}, unreadableError()};
    if (resizeMode != ImageResizeMode::none)
        scaledToDelivered(image, ImageDecoding::deliveredSize(image.size(), target, mode));
    return {image, std::nullopt};
}

QImage exifThumbnail(const QByteArray &data)
{
    // Exiv2 reports damaged or unknown data by throwing. A preview is optional, so that ends in a
    // null image like a missing thumbnail.
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte *>(data.constData()), long(data.size()));
        if (!image.get())
            return {};
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        Exiv2::ExifThumbC thumbnail(exif);
        const Exiv2::DataBuf bytes = thumbnail.copy();
        if (bytes.size_ <= 0)
            return {};
        // fromRawData() only wraps the buffer; `bytes` must live until fromData() has decoded it
        // into pixels of its own.
        QImage preview = QImage::fromData(QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.pData_), bytes.size_));
        if (preview.isNull())
            return {};
        // The thumbnail is stored like the main image, so the main image's orientation applies.
        const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (orientation != exif.end() && orientation->count() > 0)
            preview = applyTransformation(preview, transformationForExifOrientation(orientation->toLong()));
        return preview;
    } catch (const std::exception &error) {
        qCDebug(lcImageDecoding) << "exiv2:" << error.what();
        return {};
    }
}

bool isJpeg(const QByteArray &data)
{
    return data.size() >= 3 && uchar(data[0]) == 0xFF && uchar(data[1]) == 0xD8 && uchar(data[2]) == 0xFF;
}

} // namespace

// For a 4000x2000 source and a 200x200 target, aspect fit gives 200x100 and aspect fill 400x200,
// which covers the target and is not cropped here. An empty source or a target without a positive
// width and height returns the source size.
QSize ImageDecoding::deliveredSize(QSize source, QSize target, ContentMode mode)
{
    if (source.isEmpty() || target.width() <= 0 || target.height() <= 0)
        return source;
    QSize delivered = source.scaled(target, mode == ContentMode::aspectFill ? Qt::KeepAspectRatioByExpanding
                                                                             : Qt::KeepAspectRatio);
    // Never enlarges: if either side would reach the source's, the source size is kept.
    if (delivered.width() >= source.width() || delivered.height() >= source.height())
        return source;
    // Integer division can reduce a narrow side to zero: 10000x10 fitted into 100x100 gives 100x0,
    // raised here to 100x1.
    return delivered.expandedTo(QSize(1, 1));
}

ImageDecoding::Result ImageDecoding::decode(const QString &filePath, MediaType mediaType, QSize target,
                                            ContentMode mode, ImageResizeMode resizeMode)
{
    raiseAllocationLimit();
    if (mediaType == MediaType::video) {
        const QSize frameTarget = resizeMode == ImageResizeMode::none ? QSize() : target;
        VideoFrames::Result frame = VideoFrames::firstGoodFrame(filePath, frameTarget, mode);
        return {frame.image, frame.error};
    }
    QByteArray data;
    if (std::optional<PhotoError> error = readWholeFile(filePath, data))
        return {{}, error};
    if (isHeif(data))
        return decodeHeif(data, target, mode, resizeMode);
    const bool jpeg = isJpeg(data);
    // libjpeg treats a premature end of data as a warning and fills in the rest, so a half-copied
    // file could otherwise pass as a good picture.
    if (jpeg && !jpegLooksComplete(data))
        return {{}, truncatedError()};
    return decodeWithQt(data, jpeg, target, mode, resizeMode);
}

QImage ImageDecoding::embeddedPreview(const QString &filePath, MediaType mediaType, QSize target, ContentMode mode)
{
    if (mediaType == MediaType::video)
        return {};
    QByteArray data;
    // A set optional is a failure; the reason is dropped, since having no preview is an ordinary
    // answer here.
    if (readWholeFile(filePath, data))
        return {};
    QImage preview;
    if (isHeif(data)) {
        if (std::optional<OpenedHeif> heif = openHeif(data))
            preview = heifThumbnail(heif->primary.get());
    }
    else if (isJpeg(data))
        preview = exifThumbnail(data);
    // A preview smaller than the target keeps its own size.
    if (!preview.isNull())
        scaledToDelivered(preview, deliveredSize(preview.size(), target, mode));
    return preview;
}

void ImageDecoding::raiseAllocationLimit()
{
    // The limit is process-wide in Qt; call_once sets it a single time even when several threads
    // decode their first image together.
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(allocationLimitMegabytes); });
}

bool ImageDecoding::isHeif(const QByteArray &head)
{
    // An ISO media file carries "ftyp" in bytes 4 to 7 and its major brand in bytes 8 to 11, so
    // twelve bytes are enough. Only the major brand is compared, not the compatible ones after it.
    if (head.size() < 12 || head.mid(4, 4) != "ftyp")
        return false;
    static const QByteArrayList brands = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif"};
    return brands.contains(head.mid(8, 4));
}

bool ImageDecoding::jpegLooksComplete(const QByteArray &data)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype size = data.size();
    // Starts behind the two-byte start marker, which the caller has already checked with isJpeg().
    qsizetype pos = 2;
    // Walk the marker segments up to the first scan; their lengths let us skip embedded
    // thumbnails, whose own end markers would otherwise count.
    while (pos + 4 <= size) {
        if (bytes[pos] != 0xFF)
            return false;
        const uchar marker = bytes[pos + 1];
        // A marker may be preceded by extra 0xFF fill bytes; moving one byte on makes the next
        // 0xFF the candidate.
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        // An end marker before any scan means there is no image data.
        if (marker == 0xD9)
            return false;
        // The big-endian length counts its own two bytes but not the marker, so less than 2 is
        // invalid. Bytes 00 10 mean 16 and move `pos` on by 18.
        const qsizetype length = (qsizetype(bytes[pos + 2]) << 8) | bytes[pos + 3];
        if (length < 2)
            return false;
        pos += 2 + length;
        if (marker == 0xDA)
            break;
    }
    // The last segment claims to reach the end of the file or beyond, which leaves no scan data.
    if (pos >= size)
        return false;
    // In entropy-coded data 0xFF is always followed by a stuffed zero, a restart marker or a real
    // marker, so the first FF D9 from here on is the image's end.
    const char *cursor = data.constData() + pos;
    const char *end = data.constData() + size;
    // Both the loop and memchr() stop short of the last byte, so cursor[1] stays inside the
    // buffer.
    while (cursor < end - 1) {
        const void *found = std::memchr(cursor, 0xFF, size_t(end - cursor - 1));
        if (!found)
            return false;
        cursor = static_cast<const char *>(found);
        if (uchar(cursor[1]) == 0xD9)
            return true;
        ++cursor;
    }
    return false;
}

} // namespace tavrino
