// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/media/VideoItem.h"

#include <QImage>

#include <memory>

namespace tavrino {

// The result of loading one item: a photo (or panorama), a Live Photo's clip with its still, or
// a video (also a Live Photo's clip alone when its still is skipped). Images are shared; a video
// item goes to one consumer only.
struct LoadedAsset
{
    enum class Kind { photo, livePhotoVideo, video };

    Kind kind = Kind::photo;
    QImage image;
    std::shared_ptr<VideoItem> videoItem;

    static LoadedAsset photo(QImage image) { return {Kind::photo, std::move(image), {}}; }
    static LoadedAsset livePhotoVideo(std::shared_ptr<VideoItem> item, QImage still)
    {
        return {Kind::livePhotoVideo, std::move(still), std::move(item)};
    }
    static LoadedAsset video(std::shared_ptr<VideoItem> item) { return {Kind::video, {}, std::move(item)}; }
};

} // namespace tavrino
