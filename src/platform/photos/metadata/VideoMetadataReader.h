// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/metadata/MediaReading.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavrino {

// Reads a video's duration, display size, creation date and location from its container with
// libavformat. Skips the file when it has no video stream or cannot be opened.
class VideoMetadataReader
{
public:
    static MediaReading read(const QByteArray &path, const QString &format);

    // ISO 6709 ("+52.5200+013.4050+034.000/"); none when malformed or out of range.
    static std::optional<GeoCoordinate> parseIso6709(const QString &text);
};

} // namespace tavrino
