// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/metadata/MediaReading.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavrino {

// Reads a still image's metadata: a JPEG's header segments directly (EXIF decoded by exiv2, XMP by
// our own packet reader, so many files are read at once), other formats and unusual JPEG headers
// with exiv2 (HEIF through its BMFF support) and, where that gives no size, with libheif or
// QImageReader. Files are only ever opened for reading; an XMP sidecar beside the image adds its
// rating, dates and position.
class ImageMetadataReader
{
public:
    // `path` is what the file can be opened by (it may be a /proc/self/fd link); `format` comes
    // from the sniffer. Skips the file when it is not a readable image, or when its size claims
    // more pixels than the decoder would make of it. `logName` names the file in log lines and
    // in the reason, in place of `path`.
    static MediaReading read(const QByteArray &path, const QString &format, qint64 fileSize,
                             const QByteArray &sidecarPath = {}, const QString &logName = {});

    // Sets exiv2 up for use from many threads; called before the first read.
    static void initialize();
};

} // namespace tavrino
