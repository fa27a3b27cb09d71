// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media-writer/MediaTags.h"
#include "media-writer/WriteResult.h"

#include <QByteArray>

namespace tavrino::media {

// Extra XMP a writer adds beside the caller's tags (a motion photo's clip directory).
struct MotionPhotoXmp
{
    qint64 clipLength = 0;
};

// Writes EXIF and XMP with exiv2. exiv2 reports failures by exception; they end here and come
// back as a WriteResult.
class MetadataTagger
{
public:
    static WriteResult tagJpeg(const QString &path, const JpegTags &tags,
                               const std::optional<MotionPhotoXmp> &motion = std::nullopt);
    // A TIFF-structured EXIF block, as HEIF stores it in its Exif item.
    static WriteResult exifBlock(const HeicTags &tags, QByteArray &block);
    static WriteResult sidecarPacket(const SidecarTags &tags, QByteArray &packet);
};

} // namespace tavrino::media
