// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media-writer/WriteResult.h"

#include <QByteArray>

namespace tavrino::media {

// Sets the display matrix of the video track in an ISO base media file (MP4, MOV) in place, so a
// player turns the frames by a quarter-turn multiple. Written directly because the ffmpeg command
// line of different releases disagrees about the sign of its rotate option.
class TrackMatrix
{
public:
    static WriteResult setRotation(const QString &path, int clockwiseDegrees);
    static WriteResult setRotation(QByteArray &file, int clockwiseDegrees);
};

} // namespace tavrino::media
