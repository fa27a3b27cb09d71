// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/ImageRequest.h"

#include <atomic>
#include <optional>

namespace tavrino {

// The id of one pending library request, written once when the request call returns and read by
// a cancellation that may come from another thread.
class RequestIDBox
{
public:
    std::optional<ImageRequestID> id() const
    {
        const ImageRequestID value = m_id.load();
        return value == invalidImageRequestID ? std::nullopt : std::optional<ImageRequestID>(value);
    }
    void set(ImageRequestID id) { m_id.store(id); }

private:
    std::atomic<ImageRequestID> m_id{invalidImageRequestID};
};

} // namespace tavrino
