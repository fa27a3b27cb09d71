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
    // The most pixels an image decoded whole (four bytes each) can have.
    static constexpr qint64 maximumDecodedPixels = qint64(allocationLimitMegabytes) * 1024 * 1024 / 4;

    // A format as ContentSniffer names it ("jpeg", "heif", "tiff"): HEIF and AVIF through
    // libheif, everything else through the Qt image plugins installed on this machine.
    static bool isDecodable(const QString &format);
};

} // namespace tavrino
