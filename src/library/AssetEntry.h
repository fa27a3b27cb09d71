// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/MediaKind.h"

#include <QList>
#include <QString>

namespace tavrino {

struct PhotoAsset;

// A reference to a library asset with the kind it had when the entry was made. Lists of entries
// keep the order of the query they came from and are not de-duplicated.
struct AssetEntry
{
    QString localIdentifier;
    MediaKind kind = MediaKind::photo;

    static AssetEntry fromAsset(const PhotoAsset &asset);
    static QList<AssetEntry> fromAssets(const QList<PhotoAsset> &assets);

    friend bool operator==(const AssetEntry &, const AssetEntry &) = default;
};

} // namespace tavrino
