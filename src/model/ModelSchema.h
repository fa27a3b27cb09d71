// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/store/StoreSchema.h"

namespace tavrino {

// The store of the playlists: MediaItem, Playlist, PlaylistSettings and PlaybackState, schema
// version 1 (1.0.0).
class ModelSchema
{
public:
    static constexpr qint32 applicationId = 0x5456524e; // "TVRN"
    static constexpr int version = 1;

    static const StoreSchema &schema();
};

} // namespace tavrino
