// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/metadata/MediaMetadata.h"

#include <QString>

#include <optional>

namespace tavrino {

// What reading one library file gave: its metadata, or the reason it is not indexed, for the one
// log line the scanner writes about it.
struct [[nodiscard]] MediaReading
{
    std::optional<MediaMetadata> metadata;
    QString skipReason;

    static MediaReading skipped(QString reason) { return {std::nullopt, std::move(reason)}; }
    explicit operator bool() const { return metadata.has_value(); }
};

} // namespace tavrino
