// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/AssetFilter.h"

#include <optional>

namespace tavrino {

// The media filter of the quick playlists, albums and seasonal rules. Photos and videos together,
// or neither, restrict no media type.
struct QuickPlaylistFilters
{
    bool includePhotos = false;
    bool includeVideos = false;
    bool onlyFavorites = false;

    // The library filter, or none when nothing is restricted.
    std::optional<AssetFilter> predicate() const;
    // predicate(), or the filter that lets everything through.
    AssetFilter filter() const { return predicate().value_or(AssetFilter()); }

    friend bool operator==(const QuickPlaylistFilters &, const QuickPlaylistFilters &) = default;
};

} // namespace tavrino
