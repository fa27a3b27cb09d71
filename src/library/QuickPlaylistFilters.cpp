// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/QuickPlaylistFilters.h"

namespace tavrino {

// Turns the switches into a library filter. A media type is set only when exactly one of the two
// is chosen; with both or neither the type list stays empty.
std::optional<AssetFilter> QuickPlaylistFilters::predicate() const
{
    QList<MediaType> types;
    if (includePhotos)
        types.append(MediaType::image);
    if (includeVideos)
        types.append(MediaType::video);
    AssetFilter filter;
    if (types.size() == 1)
        filter.mediaTypes = types;
    filter.favoritesOnly = onlyFavorites;
    if (filter.mediaTypes.isEmpty() && !filter.favoritesOnly)
        return std::nullopt;
    return filter;
}

} // namespace tavrino
