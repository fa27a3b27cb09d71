// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media-writer/MediaTags.h"
#include "media-writer/WriteResult.h"

namespace tavrino::media {

// Makes a short H.264 clip (AAC audio when asked) with the ffmpeg command line, in MP4 or MOV by
// the file's suffix. ffmpeg runs with an argument list, never through a shell.
class ClipEncoder
{
public:
    static bool available();
    static WriteResult write(const QString &path, double seconds, QSize size, const ClipTags &tags);
};

} // namespace tavrino::media
