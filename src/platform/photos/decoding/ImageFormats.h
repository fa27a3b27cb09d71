// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tavrino {

// What the image decoder can turn into pixels. The scanner indexes exactly these, so that no
// asset is listed that can never be shown; the decoder keeps to the same limits.
class ImageFormats
{
public:
    // Files larger than this are not photos we can show; reading them whole would only waste memory.
    static constexpr qint64 maximumFileSize = 1024LL * 1024 * 1024;
    // Qt refuses images above 128 MB by default; a 48 MP photo or a long panorama is larger.
    static constexpr int allocationLimitMegabytes = 2048;
    // Where a format cannot decode at a smaller size, the whole frame is decoded first: a budget a
    // 100-megapixel camera's photo fits in, yet far below what a few bytes can claim.
    static constexpr qint64 maximumDecodedPixels = 128LL * 1024 * 1024;
    static_assert(maximumDecodedPixels * 4 <= qint64(allocationLimitMegabytes) * 1024 * 1024);

    // Formats are named as ContentSniffer names them ("jpeg", "heif", "tiff").
    [[nodiscard]] static bool decodedByLibheif(const QString &format);
    // Raster formats only, each read by its own plugin: a plugin picked by content (SVG) could
    // load other files the image refers to.
    [[nodiscard]] static bool decodedByQt(const QString &format);
    // Through libheif or a Qt plugin installed on this machine.
    [[nodiscard]] static bool isDecodable(const QString &format);
};

} // namespace tavrino
