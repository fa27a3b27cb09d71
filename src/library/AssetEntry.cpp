// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/AssetEntry.h"

#include "library/MediaKindOfAsset.h"
#include "platform/photos/PhotoAsset.h"

namespace tavrino {

// Reduces library assets to identifier and media kind, one entry per asset in the given order;
// duplicates stay in, and an empty list gives an empty list.
AssetEntry AssetEntry::fromAsset(const PhotoAsset &asset)
{
    return {asset.localIdentifier, mediaKindOfAsset(asset)};
}

QList<AssetEntry> AssetEntry::fromAssets(const QList<PhotoAsset> &assets)
{
    QList<AssetEntry> entries;
    entries.reserve(assets.size());
    for (const PhotoAsset &asset : assets)
        entries.append(fromAsset(asset));
    return entries;
}

} // namespace tavrino
