// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PlaylistSnapshot.h"

#include "model/MediaItem.h"
#include "model/Playlist.h"
#include "platform/store/ModelContext.h"

#include <QSet>

namespace tavrino {

// Copies a playlist's item values and time stamp, and later writes them back. Each saved item also
// keeps a guarded pointer, so restore reuses the objects that survived and rebuilds the others
// from the copied values.
PlaylistSnapshot::PlaylistSnapshot(const Playlist &playlist)
    : m_hadList(playlist.itemsStorage().has_value()), m_updatedAt(playlist.updatedAt())
{
    const QList<MediaItem *> items = playlist.items();
    m_items.reserve(items.size());
    for (MediaItem *item : items)
        m_items.append({item, item->id(), item->localIdentifier(), item->kindRawValue(), item->order()});
}

void PlaylistSnapshot::restore(Playlist &playlist, ModelContext &context) const
{
    QList<MediaItem *> restored;
    QSet<const MediaItem *> kept;
    for (const Item &saved : m_items) {
        MediaItem *item = saved.object;
        // The photo kind is only a placeholder; the loop over `restored` sets the saved kind.
        if (!item || item->isDeleted())
            item = new MediaItem(saved.id, saved.localIdentifier, MediaKind::photo, saved.order);
        else
            kept.insert(item);
        restored.append(item);
    }
    // This must run before setItemsStorage, while the list still names the items added since the
    // snapshot.
    for (MediaItem *item : playlist.items()) {
        if (!kept.contains(item))
            context.remove(item);
    }
    for (int i = 0; i < restored.size(); ++i) {
        restored[i]->setKindRawValue(m_items[i].kindRawValue);
        restored[i]->setOrder(m_items[i].order);
    }
    // A playlist that had no list gets none back, not an empty one.
    if (m_hadList || !restored.isEmpty())
        playlist.setItemsStorage(restored);
    else
        playlist.setItemsStorage(std::nullopt);
    for (MediaItem *item : std::as_const(restored))
        context.insert(item);
    playlist.setUpdatedAt(m_updatedAt);
}

} // namespace tavrino
