// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/metadata/MediaReading.h"

#include <QString>

#include <optional>

namespace tavrino {

// Reads one file of the library: decides by its content whether it is a photo or a video and
// reads its metadata. The file is opened once, read-only and without blocking, and checked to be
// a regular file before any reader touches it, so a FIFO swapped in after listing cannot hang it.
class MediaProbe
{
public:
    // `sidecarPath` is an XMP sidecar to read with it, empty for none; `logName` names the file
    // in log lines and reasons (the path when empty). Skips files that are not photos or videos,
    // images the decoder cannot show, and files that cannot be read, each with its reason; a
    // missing date falls back to the mtime.
    static MediaReading probe(const QString &path, const QString &sidecarPath = {}, const QString &logName = {});
};

} // namespace tavrino
