// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/geo/GeoCoordinate.h"
#include "platform/photos/PhotoEnums.h"
#include "platform/photos/PhotoResource.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tavrino {

// A photo or video of the library as the index recorded it. A snapshot: it does not follow later
// changes of the library.
struct PhotoAsset
{
    // The path relative to the library root with "/" separators; resolved only through the index.
    QString localIdentifier;
    MediaType mediaType = MediaType::unknown;
    MediaSubtypes mediaSubtypes;
    std::optional<QDateTime> creationDate;
    std::optional<GeoCoordinate> location;
    bool isFavorite = false;
    // In display orientation.
    int pixelWidth = 0;
    int pixelHeight = 0;
    // Seconds; 0 for stills.
    double duration = 0.0;
    QList<PhotoResource> resources;

    bool isLivePhoto() const { return mediaSubtypes.testFlag(MediaSubtype::photoLive); }
    bool isPanorama() const { return mediaSubtypes.testFlag(MediaSubtype::photoPanorama); }

    friend bool operator==(const PhotoAsset &, const PhotoAsset &) = default;
};

} // namespace tavrino
