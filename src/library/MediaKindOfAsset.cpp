// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/MediaKindOfAsset.h"

#include "platform/photos/PhotoAsset.h"

namespace tavrino {

// Reduces an asset to one media kind. The order of the tests matters: an image flagged both live
// and panorama returns at the live test, so it never reaches the panorama one.
MediaKind mediaKindOfAsset(const PhotoAsset &asset)
{
    switch (asset.mediaType) {
    case MediaType::video:
        return MediaKind::video;
    case MediaType::image:
        if (asset.mediaSubtypes.testFlag(MediaSubtype::photoLive))
            return MediaKind::livePhoto;
        if (asset.mediaSubtypes.testFlag(MediaSubtype::photoPanorama))
            return MediaKind::panorama;
        return MediaKind::photo;
    default:
        return MediaKind::photo;
    }
}

} // namespace tavrino
