// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoEnums.h"
#include "platform/photos/decoding/DecodedImage.h"

#include <QSize>
#include <QString>

namespace tavrino {

// A still of a video for thumbnails and previews, read with FFmpeg: the first frame near the
// start that is not a black fade-in, turned upright by the stream's display matrix.
class VideoFrames
{
public:
    // The frame is delivered at ImageSizing::deliveredSize() for `target`; an invalid target
    // gives the frame at its display size.
    [[nodiscard]] static DecodedImage firstGoodFrame(const QString &filePath, QSize target = {},
                                                     ContentMode mode = ContentMode::aspectFit);

    // Clockwise quarter turns (0 to 3) that show the stream upright, from a display matrix as
    // FFmpeg stores it; null means no matrix.
    [[nodiscard]] static int quarterTurnsForDisplayMatrix(const qint32 *matrix);
};

} // namespace tavrino
