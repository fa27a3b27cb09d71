// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tavrino {

class Playlist;

// What one sidebar row shows of its playlist, read live from the playlist each time.
struct PlaylistRowData
{
    QString name;
    qsizetype itemCount = 0;
    // The album label shows only when the playlist has both an album identifier and a title.
    bool hasAlbumLabel = false;
    QString albumTitle;
    // The calendar label shows only when the playlist has both a rule and its display name.
    bool hasRuleLabel = false;
    QString ruleName;
    // The first item's (by order) asset, empty for a playlist without items.
    QString thumbnailIdentifier;

    // The row's thumbnail is a square whose corners round by a tenth of its side.
    static constexpr qreal thumbnailCornerShare = 0.1;

    [[nodiscard]] static PlaylistRowData of(const Playlist &playlist);

    // "12 Medien".
    [[nodiscard]] QString itemCountText() const;
    // The row as one element for screen readers: "Urlaub, 12 Medien".
    [[nodiscard]] QString accessibleName() const;
};

} // namespace tavrino
