// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/MediaItem.h"
#include "model/MediaKind.h"

#include <QString>

namespace tavrino {

// What loading needs of a playlist item, taken at the call: loads outlive no store object.
struct MediaRef
{
    QString localIdentifier;
    MediaKind kind = MediaKind::photo;

    static MediaRef of(const MediaItem &item) { return {item.localIdentifier(), item.kind()}; }

    friend bool operator==(const MediaRef &, const MediaRef &) = default;
};

} // namespace tavrino
