// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/geo/GeoCoordinate.h"
#include "platform/photos/PhotoEnums.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavrino {

// What the scanner reads from one media file. A field that could not be read is left unset;
// only a file that is not a photo or video at all is refused as a whole.
struct MediaMetadata
{
    MediaType mediaType = MediaType::unknown;
    // Content format, lower case: "jpeg", "png", "heif", "mp4", ...
    QString format;
    std::optional<QDateTime> creationDate;
    std::optional<GeoCoordinate> location;
    bool favorite = false;
    int pixelWidth = 0;
    int pixelHeight = 0;
    double duration = 0.0;
    bool panoramaTagged = false;
    QString cameraMake;
    QString lensModel;
    qint64 embeddedVideoOffset = 0;
    qint64 embeddedVideoLength = 0;

    friend bool operator==(const MediaMetadata &, const MediaMetadata &) = default;
};

} // namespace tavrino
