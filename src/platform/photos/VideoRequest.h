// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/ImageRequest.h"
#include "platform/photos/PhotoEnums.h"
#include "platform/photos/PhotoError.h"

#include <QString>

#include <functional>
#include <optional>

namespace tavrino {

// Reports the share of a download done (0 to 1) or an error. Runs on a worker thread; setting
// `stop` to true ends the download, which then finishes as cancelled.
using DownloadProgressHandler = std::function<void(double progress, const std::optional<PhotoError> &error,
                                                   bool &stop)>;

struct VideoRequestOptions
{
    bool networkAccessAllowed = false;
    VideoDeliveryMode deliveryMode = VideoDeliveryMode::automatic;
    VideoVersion version = VideoVersion::current;
    DownloadProgressHandler progressHandler;
};

// A playable video file. For a player item it is the library's own file, played in place; for a
// video request it is a private copy in the staging cache when the original is not local, and
// the original when it is.
struct VideoFile
{
    QString filePath;
    bool isStagedCopy = false;
};

// Delivered on the GUI thread, exactly once per request. No file comes with an error or when the
// request was cancelled (info.cancelled).
using VideoResultHandler = std::function<void(const std::optional<VideoFile> &video, const ImageResultInfo &info)>;

} // namespace tavrino
