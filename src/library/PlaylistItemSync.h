// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/AssetEntry.h"
#include "library/SyncCounts.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

namespace tavrino {

class MediaItem;
class ModelContext;
class Playlist;

// Brings a playlist's items in step with a list of entries in bounded steps, so that a long list
// is applied over several turns of the event loop: one item per distinct identifier, in the
// entries' order, orders 0, 1, 2...; kept items keep their id and take the entry's kind.
//
// Each step leaves the context consistent, but only the last leaves the sync done: the caller
// holds the context's writes meanwhile. Once the playlist is removed or gone the sync stops and
// takes nothing more; what it already added went with the playlist.
class PlaylistItemSync
{
public:
    // At most this many items are created, changed or removed by one step.
    static constexpr qsizetype itemsPerStep = 256;

    PlaylistItemSync(Playlist &playlist, QList<AssetEntry> entries, ModelContext &context);

    // Does the next step; false once there is nothing left to do.
    bool step();
    void finish();
    [[nodiscard]] bool stopped() const;
    [[nodiscard]] SyncCounts counts() const { return m_counts; }

    // The playlist's items in the order of the identifiers' ranks, those without a rank last,
    // each group by order; every order is set to the item's new position.
    static void assignOrderByRank(Playlist &playlist, const QStringList &identifiers);

private:
    enum class Phase { plan, classify, removeDropped, applyEntries, sort, assignOrders, done };

    void plan();
    void classify();
    void removeDropped();
    void applyEntries();
    void sort();
    void assignOrders();
    void abandon();

    QPointer<Playlist> m_playlist;
    QPointer<ModelContext> m_context;
    QList<AssetEntry> m_entries;
    Phase m_phase = Phase::plan;
    qsizetype m_next = 0;
    QHash<QString, qsizetype> m_rank; // the first position of each identifier among the entries
    QHash<QString, MediaItem *> m_keeperById;
    QList<MediaItem *> m_dropped;
    QList<MediaItem *> m_sorted;
    SyncCounts m_counts;
};

} // namespace tavrino
