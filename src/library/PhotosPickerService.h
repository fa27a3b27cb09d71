// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/AssetEntry.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrino {

class PhotoLibrary;

// Reads all assets of one album or smart album as entries, in the album's own order.
class PhotosPickerService
{
public:
    explicit PhotosPickerService(const PhotoLibrary &library) : m_library(library) {}

    // None when the collection no longer exists; an album that exists but holds nothing gives an
    // empty list.
    std::optional<QList<AssetEntry>> assetEntries(const QString &collectionIdentifier) const;

private:
    const PhotoLibrary &m_library;
};

} // namespace tavrino
