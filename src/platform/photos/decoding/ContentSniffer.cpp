// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/ContentSniffer.h"

#include <array>

namespace tavrino {

namespace {

// Names a file's media type and format by comparing its first bytes with known signatures, the
// first match winning. The helper compares at a given offset and fails when the data ends too
// early. Explicit lengths let a signature contain zero bytes, as TIFF's do.
bool startsWith(const QByteArray &data, const char *prefix, qsizetype length, qsizetype at = 0)
{
    return data.size() >= at + length && data.mid(at, length) == QByteArray::fromRawData(prefix, length);
}

} // namespace

ContentSniffer::Kind ContentSniffer::classify(const QByteArray &header)
{
    const auto image = [](const char *format) { return Kind{MediaType::image, QString::fromLatin1(format)}; };
    const auto video = [](const char *format) { return Kind{MediaType::video, QString::fromLatin1(format)}; };

    if (startsWith(header, "\xFF\xD8\xFF", 3))
        return image("jpeg");
    if (startsWith(header, "\x89PNG\r\n\x1A\n", 8))
        return image("png");
    if (startsWith(header, "GIF87a", 6) || startsWith(header, "GIF89a", 6))
        return image("gif");
    if (startsWith(header, "II*\0", 4) || startsWith(header, "MM\0*", 4))
        return image("tiff");
    // Bytes 4 to 7 hold the RIFF chunk size, so the form type that separates WebP from AVI starts
    // at 8.
    if (startsWith(header, "RIFF", 4) && startsWith(header, "WEBP", 4, 8))
        return image("webp");
    if (startsWith(header, "RIFF", 4) && startsWith(header, "AVI ", 4, 8))
        return video("avi");
    // WebM shares this EBML signature and is reported as matroska too.
    if (startsWith(header, "\x1A\x45\xDF\xA3", 4))
        return video("matroska");
    if (startsWith(header, "ftyp", 4, 4)) {
        // ISO base media: the major brand and the compatible brands tell still from moving.
        static constexpr std::array<const char *, 9> stillBrands{"heic", "heix", "heim", "heis", "mif1",
                                                                 "msf1", "avif", "avis", "hevc"};
        // The major brand follows the 4-byte box size and the 4-byte type.
        const QByteArray major = header.mid(8, 4);
        for (const char *brand : stillBrands) {
            // Brands "avif" and "avis" give avif; the other listed ones, such as "mif1", give
            // heif.
            if (major == brand)
                return image(major.startsWith("av") ? "avif" : "heif");
        }
        // An unlisted brand counts as video: "isom" becomes mp4.
        return video(major.startsWith("qt") ? "quicktime" : "mp4");
    }
    // Old QuickTime files may start with other atoms before ftyp.
    if (startsWith(header, "moov", 4, 4) || startsWith(header, "mdat", 4, 4) || startsWith(header, "wide", 4, 4))
        return video("quicktime");
    // No signature matched: unknown media type, empty format.
    return {};
}

} // namespace tavrino
