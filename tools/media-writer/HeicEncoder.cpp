// SPDX-License-Identifier: GPL-3.0-or-later
#include "media-writer/HeicEncoder.h"

#include <QFile>

#include <libheif/heif.h>

#include <cstring>
#include <memory>

namespace tavrino::media {

namespace {

// Encodes a QImage to HEIF in memory through libheif's C interface, then writes the bytes with
// QFile. The deleters let unique_ptr release the libheif objects on every return path, so early
// error returns need no clean-up. Order matters: the primary image is encoded first because the
// thumbnail and the Exif block are attached to the handle it yields, and the context is serialised
// after both. The target path is not opened until all encoding has succeeded.
struct ContextDeleter
{
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct ImageDeleter
{
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct EncoderDeleter
{
    void operator()(heif_encoder *encoder) const { heif_encoder_release(encoder); }
};
struct HandleDeleter
{
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct OptionsDeleter
{
    void operator()(heif_encoding_options *options) const { heif_encoding_options_free(options); }
};

QString describe(const heif_error &error)
{
    return QStringLiteral("libheif: ") + QString::fromUtf8(error.message ? error.message : "unknown error");
}

using HeifImage = std::unique_ptr<heif_image, ImageDeleter>;

// Hands the result back through `image`; the RGB888 conversion drops any alpha channel. After a
// failure `image` may hold a partly built picture, which its owner releases.
WriteResult heifImage(const QImage &picture, HeifImage &image)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    const int width = rgb.width();
    const int height = rgb.height();
    heif_image *rawImage = nullptr;
    heif_error error = heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage);
    // Ownership is taken before the error check, as with the other raw pointers below; unique_ptr
    // skips its deleter when the pointer is null.
    image.reset(rawImage);
    if (error.code != heif_error_Ok)
        return WriteResult::failure(describe(error));
    error = heif_image_add_plane(image.get(), heif_channel_interleaved, width, height, 8);
    if (error.code != heif_error_Ok)
        return WriteResult::failure(describe(error));
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    // Rows are copied one by one because the line lengths can differ: QImage pads RGB888 lines to
    // 4 bytes, so a width of 5 means 15 pixel bytes in a 16-byte line, while the plane has its own
    // stride.
    for (int y = 0; y < height; ++y)
        std::memcpy(plane + qsizetype(y) * stride, rgb.constScanLine(y), size_t(width) * 3);
    return {};
}

} // namespace

bool HeicEncoder::available()
{
    // HEVC encoding depends on how libheif was built and which plugins it finds, so it is asked at
    // run time.
    return heif_have_encoder_for_format(heif_compression_HEVC) != 0;
}

WriteResult HeicEncoder::write(const QString &path, const QImage &stored, int orientation, const QByteArray &exif,
                               const HeicThumbnail &thumbnail)
{
    if (!available())
        return WriteResult::failure(QStringLiteral("libheif has no HEVC encoder"));
    // Declared first and therefore destroyed last, after the images and handles used with it.
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    HeifImage image;
    if (WriteResult converted = heifImage(stored, image); !converted)
        return converted;

    heif_encoder *rawEncoder = nullptr;
    heif_error error = heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder);
    std::unique_ptr<heif_encoder, EncoderDeleter> encoder(rawEncoder);
    if (error.code != heif_error_Ok)
        return WriteResult::failure(describe(error));
    heif_encoder_set_lossy_quality(encoder.get(), 80);
    heif_encoder_set_logging_level(encoder.get(), 0);
    heif_encoder_set_parameter(encoder.get(), "x265:log-level", "none");
    heif_encoder_set_parameter(encoder.get(), "preset", "veryfast");

    std::unique_ptr<heif_encoding_options, OptionsDeleter> options(heif_encoding_options_alloc());
    // heif_orientation uses the EXIF numbers, so a cast is enough. Values outside 1-8, such as 0
    // for none, keep the library's default.
    if (orientation >= 1 && orientation <= 8)
        options->image_orientation = static_cast<heif_orientation>(orientation);
    heif_image_handle *rawHandle = nullptr;
    error = heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(), &rawHandle);
    std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);
    if (error.code != heif_error_Ok)
        return WriteResult::failure(describe(error));
    if (!thumbnail.picture.isNull()) {
        HeifImage thumbnailImage;
        if (WriteResult converted = heifImage(thumbnail.picture, thumbnailImage); !converted)
            return converted;
        heif_image_handle *rawThumbnail = nullptr;
        // The primary's encoder and options are reused, so quality and orientation settings match.
        error = heif_context_encode_thumbnail(context.get(), thumbnailImage.get(), handle.get(), encoder.get(),
                                              options.get(), thumbnail.side, &rawThumbnail);
        std::unique_ptr<heif_image_handle, HandleDeleter> thumbnailHandle(rawThumbnail);
        if (error.code != heif_error_Ok)
            return WriteResult::failure(describe(error));
    }
    if (!exif.isEmpty()) {
        error = heif_context_add_exif_metadata(context.get(), handle.get(), exif.constData(), int(exif.size()));
        if (error.code != heif_error_Ok)
            return WriteResult::failure(describe(error));
    }
    // heif_context_write_to_file reports success even when the file cannot be created, so the
    // bytes come back to us and are written with our own error checks.
    QByteArray encoded;
    // The leading 1 is the struct's version. Only a lambda without captures converts to the C
    // function pointer, so the byte array arrives through the user pointer; appending lets the
    // data come in several pieces.
    heif_writer writer{1, [](heif_context *, const void *data, size_t size, void *target) {
                           static_cast<QByteArray *>(target)->append(static_cast<const char *>(data), qsizetype(size));
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
                       }};
    error = heif_context_write(context.get(), &writer, &encoded);
    if (error.code != heif_error_Ok)
        return WriteResult::failure(describe(error));
    QFile file(path);
    // A short write counts as a failure too, and the write is not tried when opening fails.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(encoded) != encoded.size())
        return WriteResult::failure(file.errorString());
    return {};
}

} // namespace tavrino::media
