// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoEnums.h"

#include <QList>
#include <QString>

namespace tavrino {

// An album (`album:<relative dir>`), a folder (`folder:<relative dir>`) or a smart album
// (`smart:<name>`). Folders carry their children; albums and smart albums carry the number of
// assets they held when the value was made.
struct PhotoCollection
{
    QString localIdentifier;
    QString localizedTitle;
    CollectionKind kind = CollectionKind::album;
    int estimatedAssetCount = 0;
    QList<PhotoCollection> children;

    friend bool operator==(const PhotoCollection &, const PhotoCollection &) = default;
};

} // namespace tavrino
