// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoEnums.h"
#include "platform/photos/PhotoError.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <optional>

namespace tavrino {

// Identifies one image, player-item or video request for cancelImageRequest(). 0 is never
// handed out.
using ImageRequestID = qint32;
inline constexpr ImageRequestID invalidImageRequestID = 0;

// Asks for the largest image the asset holds.
inline constexpr QSize maximumImageSize{-1, -1};

struct ImageRequestOptions
{
    ImageDeliveryMode deliveryMode = ImageDeliveryMode::opportunistic;
    ImageResizeMode resizeMode = ImageResizeMode::fast;
    // Whether data that is not on this machine may be fetched (copied from a remote mount).
    bool networkAccessAllowed = false;
    // A synchronous request runs its handler on the calling thread before requestImage returns;
    // such requests may come from any thread.
    bool synchronous = false;
};

// What came with a result. A degraded result is a quick preview and is followed by the final
// one; every request ends with exactly one result that is not degraded.
struct ImageResultInfo
{
    bool degraded = false;
    bool cancelled = false;
    // The image (or a better one) is not on this machine and network access was not allowed.
    bool inCloud = false;
    std::optional<PhotoError> error;
};

using ImageResultHandler = std::function<void(const QImage &image, const ImageResultInfo &info)>;

} // namespace tavrino
