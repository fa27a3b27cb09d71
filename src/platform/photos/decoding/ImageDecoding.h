// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoEnums.h"
#include "platform/photos/decoding/DecodedImage.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace tavrino {

// Turns a library file into pixels, upright: JPEG, PNG, GIF, TIFF and WebP through QImageReader
// bound to the format the content shows (scaled while decoding where the format allows), HEIC/HEIF
// and AVIF through libheif, videos through one frame near their start. Only regular files are
// read. A frame that would decode to more pixels than a budget fails like a damaged file.
// Stateless and thread-safe: it runs on worker threads.
class ImageDecoding
{
public:
    // Decodes at ImageSizing::deliveredSize(), for the fast and the exact resize mode alike (JPEGs
    // are scaled while decoding, so exact costs nothing extra); with ImageResizeMode::none the full
    // size is decoded. A stored preview that covers the delivered size and shows the whole picture
    // (a JPEG's EXIF thumbnail, read with the file's header alone; a HEIC's thumbnail item) stands
    // in for the photo.
    [[nodiscard]] static DecodedImage decode(const QString &filePath, MediaType mediaType, QSize target,
                                             ContentMode mode, ImageResizeMode resizeMode);

    // A small preview stored in the file (the EXIF thumbnail of a JPEG, read only as a JPEG; the
    // thumbnail item of a HEIC), upright and no larger than needed for `target`. Null when the
    // file holds none, or one too large to be a preview.
    [[nodiscard]] static QImage embeddedPreview(const QString &filePath, MediaType mediaType, QSize target,
                                                ContentMode mode);

    // Qt refuses images above 128 MB by default; a 48 MP photo or a long panorama is larger.
    static void raiseAllocationLimit();
};

} // namespace tavrino
