// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlists/editor/MediaItemOrdering.h"

#include "model/MediaItem.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tavrino {

// Computes new sequences for a playlist's media items and writes a sequence back as consecutive
// order numbers. The sorts first bring the items into order sequence, then either split them into
// videos and others or compare creation dates through a lookup the caller supplies. The removal
// functions divide a list by the same video test, so what is removed and what is kept complement
// each other. Nothing is stored between calls, and items are changed only through renumber.
bool MediaItemOrdering::isVideo(const MediaItem &item)
{
    return item.kindRawValue() == u"video"_s;
}

bool MediaItemOrdering::compareByOrder(const MediaItem *first, const MediaItem *second)
{
    return first->order() < second->order();
}

QList<MediaItem *> MediaItemOrdering::sortedByOrder(QList<MediaItem *> items)
{
    // The parameter is a copy and begin() detaches it from the caller's list, so only the copy is
    // rearranged.
    std::stable_sort(items.begin(), items.end(), compareByOrder);
    return items;
}

// Goes by list position alone and ignores the old orders: items with orders 0, 3 and 5, passed in
// that sequence, become 0, 1 and 2.
void MediaItemOrdering::renumber(const QList<MediaItem *> &items)
{
    for (qsizetype index = 0; index < items.size(); ++index)
        items[index]->setOrder(index);
}

bool MediaItemOrdering::compareByCreationDate(const Positioned &first, const Positioned &second, MediaSortMode mode,
                                              const DateLookup &lookup)
{
    const std::optional<QDateTime> firstDate = lookup(*first.item);
    const std::optional<QDateTime> secondDate = lookup(*second.item);
    // Missing dates are settled before the mode is looked at, so undated items come last in both
    // date modes.
    if (!firstDate && !secondDate)
        return first.position < second.position;
    if (!firstDate)
        return false;
    if (!secondDate)
        return true;
    // Positions differ between entries, so no two entries tie and the unstable std::sort below
    // still gives a repeatable result.
    if (*firstDate == *secondDate)
        return first.position < second.position;
    switch (mode) {
    case MediaSortMode::oldestFirst:
        return *firstDate < *secondDate;
    case MediaSortMode::newestFirst:
        return *firstDate > *secondDate;
    case MediaSortMode::videosLast:
    case MediaSortMode::videosFirst:
        break;
    }
    return first.position < second.position;
}

QList<MediaItem *> MediaItemOrdering::sortMediaItems(const QList<MediaItem *> &items, MediaSortMode mode,
                                                     const DateLookup &lookup)
{
    const QList<MediaItem *> byOrder = sortedByOrder(items);
    QList<MediaItem *> videos;
    QList<MediaItem *> others;
    switch (mode) {
    case MediaSortMode::videosLast:
    case MediaSortMode::videosFirst:
        // Photo a, video v, photo b, video w give a, b, v, w for videosLast and v, w, a, b for
        // videosFirst.
        for (MediaItem *item : byOrder)
            (isVideo(*item) ? videos : others).append(item);
        return mode == MediaSortMode::videosLast ? others + videos : videos + others;
    case MediaSortMode::oldestFirst:
    case MediaSortMode::newestFirst:
        break;
    }
    QList<Positioned> pairs;
    pairs.reserve(byOrder.size());
    for (qsizetype position = 0; position < byOrder.size(); ++position)
        pairs.append({position, byOrder[position]});
    // Newest first, with A from 2020, B undated, C from 2022 and D dated as A, gives C, A, D, B.
    // The lookup runs at each comparison, so it must answer the same for an item throughout the
    // sort.
    std::sort(pairs.begin(), pairs.end(), [&](const Positioned &first, const Positioned &second) {
        return compareByCreationDate(first, second, mode, lookup);
    });
    QList<MediaItem *> sorted;
    sorted.reserve(pairs.size());
    for (const Positioned &pair : pairs)
        sorted.append(pair.item);
    return sorted;
}

QList<MediaItem *> MediaItemOrdering::sortMediaItemsAndRenumber(const QList<MediaItem *> &items, MediaSortMode mode,
                                                                const DateLookup &lookup)
{
    QList<MediaItem *> sorted = sortMediaItems(items, mode, lookup);
    renumber(sorted);
    return sorted;
}

QList<MediaItem *> MediaItemOrdering::mediaItemsToRemove(const QList<MediaItem *> &items, MediaRemovalMode mode)
{
    if (mode == MediaRemovalMode::all)
        return items;
    const bool removeVideos = mode == MediaRemovalMode::videos;
    QList<MediaItem *> removed;
    for (MediaItem *item : items) {
        if (isVideo(*item) == removeVideos)
            removed.append(item);
    }
    return removed;
}

QList<MediaItem *> MediaItemOrdering::mediaItemsKeptAfterRemoval(MediaRemovalMode mode, const QList<MediaItem *> &items)
{
    if (mode == MediaRemovalMode::all)
        return {};
    // The mode names what goes, so removing photos means keeping videos.
    const bool keepVideos = mode == MediaRemovalMode::photos;
    QList<MediaItem *> kept;
    for (MediaItem *item : sortedByOrder(items)) {
        if (isVideo(*item) == keepVideos)
            kept.append(item);
    }
    return kept;
}

QList<MediaItem *> MediaItemOrdering::keepMediaItemsAndRenumber(MediaRemovalMode mode, const QList<MediaItem *> &items)
{
    QList<MediaItem *> kept = mediaItemsKeptAfterRemoval(mode, items);
    renumber(kept);
    return kept;
}

} // namespace tavrino
