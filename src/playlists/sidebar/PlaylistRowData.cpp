// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlists/sidebar/PlaylistRowData.h"

#include "model/Playlist.h"

namespace tavrino {

using namespace Qt::StringLiterals;

// Builds a sidebar row's values as a snapshot of one playlist. of() copies names, count and
// thumbnail identifier, and the two text methods work from those copies alone, so a later change
// to the playlist needs a new call.
PlaylistRowData PlaylistRowData::of(const Playlist &playlist)
{
    PlaylistRowData row;
    row.name = playlist.name();
    const std::optional<QList<MediaItem *>> items = playlist.itemsStorage();
    // Missing item storage counts as zero.
    row.itemCount = items ? items->size() : 0;
    const std::optional<QString> albumTitle = playlist.referencedAlbumTitle();
    row.hasAlbumLabel = playlist.referencedAlbumLocalIdentifier() && albumTitle;
    // Filled even when the identifier is missing, so the flag, not the text, decides whether the
    // label shows.
    row.albumTitle = albumTitle.value_or(QString());
    const std::optional<QString> ruleName = playlist.seasonalRuleDisplayName();
    row.hasRuleLabel = playlist.seasonalRuleJSON() && ruleName;
    row.ruleName = ruleName.value_or(QString());
    if (const MediaItem *first = playlist.firstItemByOrder())
        row.thumbnailIdentifier = first->localIdentifier();
    return row;
}

QString PlaylistRowData::itemCountText() const
{
    return QString::number(itemCount) + u" Medien"_s;
}

QString PlaylistRowData::accessibleName() const
{
    return name + u", "_s + itemCountText();
}

} // namespace tavrino
