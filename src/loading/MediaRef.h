// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/MediaItem.h"
#include "model/MediaKind.h"

#include <QList>
#include <QString>

namespace tavrino {

// What loading needs of a playlist item, taken at the call: loads outlive no store object.
struct MediaRef
{
    QString localIdentifier;
    MediaKind kind = MediaKind::photo;

    static MediaRef of(const MediaItem &item) { return {item.localIdentifier(), item.kind()}; }
    // Those of the items that are there, in their order.
    static QList<MediaRef> listOf(const QList<MediaItem *> &items)
    {
        QList<MediaRef> refs;
        for (const MediaItem *item : items) {
            if (item)
                refs << of(*item);
        }
        return refs;
    }

    friend bool operator==(const MediaRef &, const MediaRef &) = default;
};

} // namespace tavrino
