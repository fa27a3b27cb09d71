// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <optional>

namespace tavrino {

// The segments ahead of a JPEG's image data that metadata and previews come from, read the way
// exiv2 reads them (the first EXIF and the first XMP segment, the first start-of-frame) but only
// those bytes: large segments nobody needs are stepped over, not read.
class JpegHeader
{
public:
    struct [[nodiscard]] Segments
    {
        // The TIFF structure of the EXIF segment, without its "Exif" signature.
        QByteArray exif;
        QByteArray xmpPacket;
        int width = 0;
        int height = 0;
        // How much of the file was read to find them.
        qint64 bytesRead = 0;
    };

    // Reads from an open descriptor, whose position is left alone. None when the header is not
    // what a well-formed JPEG holds (no start marker, a truncated or undersized segment, an ICC
    // profile whose declared size is off): exiv2 then decides what such a file yields.
    static std::optional<Segments> read(int fd);
};

} // namespace tavrino
