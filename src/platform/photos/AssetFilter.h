// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoEnums.h"

#include <QDateTime>
#include <QList>

namespace tavrino {

// Restricts an asset query. An empty media-type list means every media type.
struct AssetFilter
{
    QList<MediaType> mediaTypes;
    bool favoritesOnly = false;

    friend bool operator==(const AssetFilter &, const AssetFilter &) = default;
};

// A half-open interval of creation dates: start <= date < end.
struct DateRange
{
    QDateTime start;
    QDateTime end;

    friend bool operator==(const DateRange &, const DateRange &) = default;
};

} // namespace tavrino
