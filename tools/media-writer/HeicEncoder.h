// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media-writer/WriteResult.h"

#include <QByteArray>
#include <QImage>

namespace tavrino::media {

// Encodes one HEVC-coded HEIF still with libheif (its x265 encoder).
class HeicEncoder
{
public:
    static bool available();
    // `stored` is written as the coded pixels; `orientation` (EXIF numbering) becomes the HEIF
    // irot/imir transform; `exif` (TIFF-structured) goes into the Exif item when not empty.
    static WriteResult write(const QString &path, const QImage &stored, int orientation, const QByteArray &exif);
};

} // namespace tavrino::media
