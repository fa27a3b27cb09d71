// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoError.h"
#include "platform/photos/VideoRequest.h"

#include <functional>
#include <optional>

namespace tavrino {

struct ResourceWriteOptions
{
    bool networkAccessAllowed = false;
    // Byte progress of the copy, 0 to 1; runs on a worker thread.
    DownloadProgressHandler progressHandler;
};

// Delivered on the GUI thread, exactly once: none on success, else the failure. A failed write
// leaves no file at the target path.
using ResourceWriteCompletion = std::function<void(const std::optional<PhotoError> &error)>;

} // namespace tavrino
