// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media-writer/WriteResult.h"

#include <QByteArray>
#include <QImage>

namespace tavrino::media {

// A thumbnail item of the primary image: `picture` scaled to fit a square of `side` pixels.
struct HeicThumbnail
{
    QImage picture;
    int side = 0;
};

// Encodes one HEVC-coded HEIF still with libheif (its x265 encoder).
class HeicEncoder
{
public:
    static bool available();

    // `stored` is written as the coded pixels; `orientation` (EXIF numbering) becomes the HEIF
    // irot/imir transform; `exif` (TIFF-structured) goes into the Exif item when not empty; a
    // thumbnail with a picture is added as the primary image's thumbnail item.
    static WriteResult write(const QString &path, const QImage &stored, int orientation, const QByteArray &exif,
                             const HeicThumbnail &thumbnail = {});
};

} // namespace tavrino::media
