// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PhotosPickerService.h"

#include "platform/photos/PhotoLibrary.h"

namespace tavrino {

// Fetches a collection without a filter and converts the assets to entries. A missing result is
// passed on as none, so that callers can tell it from an empty album.
std::optional<QList<AssetEntry>> PhotosPickerService::assetEntries(const QString &collectionIdentifier) const
{
    const std::optional<QList<PhotoAsset>> assets = m_library.fetchCollectionAssets(collectionIdentifier, AssetFilter(),
                                                                                    AssetSort::collectionOrder);
    if (!assets)
        return std::nullopt;
    return AssetEntry::fromAssets(*assets);
}

} // namespace tavrino
