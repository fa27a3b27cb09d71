// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

namespace tavrino {

class MediaItem;
class ModelContext;
class Playlist;

// The items and time stamp of a playlist before a synchronisation, so that a sync whose save
// fails can put the playlist back as it was instead of leaving half its changes pending.
class PlaylistSnapshot
{
public:
    explicit PlaylistSnapshot(const Playlist &playlist);

    // Items the sync made leave the context; items it removed come back with their id, kind and
    // order (as new rows, since a removed object cannot rejoin); the stored sequence and
    // updatedAt are restored.
    void restore(Playlist &playlist, ModelContext &context) const;

private:
    struct Item
    {
        QPointer<MediaItem> object;
        QUuid id;
        QString localIdentifier;
        QString kindRawValue;
        qint64 order = 0;
    };

    bool m_hadList = false;
    QList<Item> m_items;
    QDateTime m_updatedAt;
};

} // namespace tavrino
