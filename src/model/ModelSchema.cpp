// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/ModelSchema.h"

#include "model/MediaItem.h"
#include "model/PlaybackState.h"
#include "model/Playlist.h"
#include "model/PlaylistSettings.h"

namespace tavrino {

// Builds the schema once, on the first call. The entity descriptions, passed by address, are
// statics completed before it, so they are destroyed after it.
const StoreSchema &ModelSchema::schema()
{
    static const StoreSchema schema(applicationId, version,
                                    {&MediaItem::entityDescription(), &Playlist::entityDescription(),
                                     &PlaylistSettings::entityDescription(), &PlaybackState::entityDescription()});
    return schema;
}

} // namespace tavrino
