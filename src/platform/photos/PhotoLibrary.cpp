// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/PhotoLibrary.h"

namespace tavrino {

// Answers a single-asset lookup through the virtual list query, so an identifier that names no
// asset yields none.
std::optional<PhotoAsset> PhotoLibrary::fetchAsset(const QString &localIdentifier) const
{
    const QList<PhotoAsset> found = fetchAssets({localIdentifier});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

} // namespace tavrino
