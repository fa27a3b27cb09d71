// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PlaylistItemSync.h"

#include "model/MediaItem.h"
#include "model/Playlist.h"
#include "platform/store/ModelContext.h"
#include "platform/store/RandomUuid.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

namespace tavrino {

namespace {

// The items sorted by rank, unranked ones last, each group by order.
QList<MediaItem *> sortedByRank(const QList<MediaItem *> &items, const QHash<QString, qsizetype> &rank)
{
    constexpr qsizetype unranked = std::numeric_limits<qsizetype>::max();
    // The keys are read once per item: looking them up inside the comparison costs ten times as
    // much on long lists.
    std::vector<std::tuple<qsizetype, qint64, MediaItem *>> keyed;
    keyed.reserve(items.size());
    for (MediaItem *item : items)
        keyed.emplace_back(rank.value(item->localIdentifier(), unranked), item->order(), item);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    QList<MediaItem *> sorted;
    sorted.reserve(items.size());
    for (const auto &entry : keyed)
        sorted.append(std::get<2>(entry));
    return sorted;
}

} // namespace

PlaylistItemSync::PlaylistItemSync(Playlist &playlist, QList<AssetEntry> entries, ModelContext &context)
    : m_playlist(&playlist), m_context(&context), m_entries(std::move(entries))
{
}

bool PlaylistItemSync::stopped() const
{
    return !m_playlist || m_playlist->isDeleted() || !m_context;
}

bool PlaylistItemSync::step()
{
    if (m_phase == Phase::done)
        return false;
    if (stopped()) {
        abandon();
        return false;
    }
    switch (m_phase) {
    case Phase::plan:
        plan();
        break;
    case Phase::classify:
        classify();
        break;
    case Phase::removeDropped:
        removeDropped();
        break;
    case Phase::applyEntries:
        applyEntries();
        break;
    case Phase::sort:
        sort();
        break;
    case Phase::assignOrders:
        assignOrders();
        break;
    case Phase::done:
        break;
    }
    return m_phase != Phase::done;
}

void PlaylistItemSync::finish()
{
    while (step()) {
    }
}

void PlaylistItemSync::plan()
{
    QList<AssetEntry> unique;
    unique.reserve(m_entries.size());
    m_rank.reserve(m_entries.size());
    for (const AssetEntry &entry : std::as_const(m_entries)) {
        if (m_rank.contains(entry.localIdentifier))
            continue;
        m_rank.insert(entry.localIdentifier, unique.size());
        unique.append(entry);
    }
    m_entries = std::move(unique);
    m_phase = Phase::classify;
}

void PlaylistItemSync::classify()
{
    const QList<MediaItem *> items = m_playlist->items();
    // Made at its full size at once: grown item by item, the table of a long list is rebuilt a
    // dozen times within this one turn.
    m_keeperById.reserve(items.size());
    for (MediaItem *item : items) {
        const QString identifier = item->localIdentifier();
        if (!m_rank.contains(identifier)) {
            m_dropped.append(item);
            continue;
        }
        // The keeper of a duplicate group has the lowest order, the first in the list on a tie.
        MediaItem *&keeper = m_keeperById[identifier];
        if (!keeper) {
            keeper = item;
        } else if (item->order() < keeper->order()) {
            m_dropped.append(keeper);
            keeper = item;
        } else {
            m_dropped.append(item);
        }
    }
    m_counts.removed = int(m_dropped.size());
    if (!m_dropped.isEmpty()) {
        QList<MediaItem *> kept;
        kept.reserve(items.size() - m_dropped.size());
        for (MediaItem *item : items) {
            if (m_keeperById.value(item->localIdentifier()) == item)
                kept.append(item);
        }
        // The dropped items leave the list at once; removing them from the context follows.
        m_playlist->setItemsStorage(kept);
    }
    m_phase = Phase::removeDropped;
}

void PlaylistItemSync::removeDropped()
{
    const qsizetype end = std::min(m_dropped.size(), m_next + itemsPerStep);
    for (; m_next < end; ++m_next)
        m_context->remove(m_dropped[m_next]);
    if (m_next == m_dropped.size()) {
        m_next = 0;
        m_phase = Phase::applyEntries;
    }
}

void PlaylistItemSync::applyEntries()
{
    const qsizetype end = std::min(m_entries.size(), m_next + itemsPerStep);
    for (; m_next < end; ++m_next) {
        const AssetEntry &entry = m_entries[m_next];
        const QString kind = toRawValue(entry.kind);
        if (MediaItem *item = m_keeperById.value(entry.localIdentifier)) {
            // Only a real change is an assignment: a re-sync of an unchanged album writes nothing.
            if (item->kindRawValue() != kind)
                item->setKindRawValue(kind);
            continue;
        }
        auto *item = new MediaItem(randomUuid(), entry.localIdentifier, entry.kind, 0);
        item->setPlaylist(m_playlist);
        m_context->insert(item);
        m_keeperById.insert(entry.localIdentifier, item);
        ++m_counts.added;
    }
    if (m_next == m_entries.size()) {
        m_next = 0;
        m_phase = Phase::sort;
    }
}

void PlaylistItemSync::sort()
{
    m_sorted = sortedByRank(m_playlist->items(), m_rank);
    if (m_sorted != m_playlist->items())
        m_playlist->setItemsStorage(m_sorted);
    m_phase = Phase::assignOrders;
}

void PlaylistItemSync::assignOrders()
{
    // Every assignment is a change to save, so only orders that differ are set.
    const qsizetype end = std::min(m_sorted.size(), m_next + itemsPerStep);
    for (; m_next < end; ++m_next) {
        if (m_sorted[m_next]->order() != m_next)
            m_sorted[m_next]->setOrder(m_next);
    }
    if (m_next == m_sorted.size())
        m_phase = Phase::done;
}

void PlaylistItemSync::abandon()
{
    // Dropped items already out of the list belong to no playlist: they go now rather than
    // being stored as orphans.
    if (m_context && m_phase == Phase::removeDropped) {
        for (; m_next < m_dropped.size(); ++m_next)
            m_context->remove(m_dropped[m_next]);
    }
    m_phase = Phase::done;
}

void PlaylistItemSync::assignOrderByRank(Playlist &playlist, const QStringList &identifiers)
{
    QHash<QString, qsizetype> rank;
    rank.reserve(identifiers.size());
    for (qsizetype i = 0; i < identifiers.size(); ++i)
        rank.insert(identifiers[i], i);
    const QList<MediaItem *> sorted = sortedByRank(playlist.items(), rank);
    if (sorted != playlist.items())
        playlist.setItemsStorage(sorted);
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        if (sorted[i]->order() != i)
            sorted[i]->setOrder(i);
    }
}

} // namespace tavrino
