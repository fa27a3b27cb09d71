// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoEnums.h"

#include <QString>

#include <optional>

namespace tavrino {

// One stored piece of an asset: its original file or a Live Photo's paired clip.
struct PhotoResource
{
    QString assetLocalIdentifier;
    ResourceType type = ResourceType::photo;
    QString originalFilename;
    // True when the data is on this machine's local disk, false when it would first have to be
    // fetched (network or FUSE mount, cloud placeholder, missing volume); none when unknown.
    std::optional<bool> locallyAvailable;

    friend bool operator==(const PhotoResource &, const PhotoResource &) = default;
};

} // namespace tavrino
