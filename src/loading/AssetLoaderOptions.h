// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/media/VideoItem.h"
#include "platform/system/CancelToken.h"

#include <QSize>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>

namespace tavrino {

class MediaAvailabilityServiceProtocol;

// How one asset loader decodes, caches and copies; an empty field takes the default named.
struct AssetLoaderOptions
{
    // Whether a video item's file can be played; resumed on the GUI thread.
    using PlayabilityProbe = std::function<QCoro::Task<bool>(std::shared_ptr<VideoItem> item, CancelToken token)>;

    // The loader's private folder is made inside; empty: the cache location.
    QString temporaryParent;
    // Photos are decoded no larger than fits this box; empty: the largest screen's size x
    // device pixel ratio x 1.15 (a 4K screen's where there is none).
    QSize photoDecodeLimit;
    // Panoramas are decoded at this height (the stage height); 0: the photo box's height.
    int panoramaDecodeHeight = 0;
    // Decodes photos at their full pixel size instead, for a caller that needs every pixel.
    bool fullSizePhotos = false;
    // No decoded side exceeds the GPU's texture limit.
    int maxTextureSize = 16384;
    // The decoded images the asset cache may hold; the photo on screen always stays.
    qint64 cacheByteLimit = 768LL * 1024 * 1024;
    // Empty: probe the file with libavformat.
    PlayabilityProbe playabilityProbe;
    // Empty: a MediaAvailabilityService with the automatic strategy over the library.
    std::shared_ptr<MediaAvailabilityServiceProtocol> availabilityService;
    // Prefetched copies of videos that are not on this machine start only below this many
    // bytes in the loader's folder, and stop once they would go beyond it.
    qint64 prefetchCopyLimit = qint64(2) << 30;
    // Nor do they leave less than this many bytes free on the folder's file system.
    qint64 freeSpaceReserve = qint64(1) << 30;
};

} // namespace tavrino
