// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>

#include <functional>
#include <optional>

namespace tavrino {

class MediaItem;

// The orderings of the editor's "Sortieren" menu.
enum class MediaSortMode { oldestFirst, newestFirst, videosLast, videosFirst };
// Which items a removal entry of the "Sortieren" menu takes away.
enum class MediaRemovalMode { videos, photos, all };

// List operations over the items of one playlist: the sorts and removals of the "Sortieren" menu
// and the renumbering of `order` to 0..n-1. They write nothing but `order`, and only where the
// name says "Renumber"; the store and the library are the caller's business.
class MediaItemOrdering
{
public:
    using DateLookup = std::function<std::optional<QDateTime>(const MediaItem &)>;

    // Only the exact kind text "video" is a video; an unknown kind counts as a photo.
    [[nodiscard]] static bool isVideo(const MediaItem &item);

    // A new list of the same items; the input list is left as it was. Date modes place undated
    // items last; ties in date, and every order inside the video modes, keep the order sequence.
    [[nodiscard]] static QList<MediaItem *> sortMediaItems(const QList<MediaItem *> &items, MediaSortMode mode,
                                                           const DateLookup &lookup);
    // As sortMediaItems, and every item's order becomes its index in the result.
    static QList<MediaItem *> sortMediaItemsAndRenumber(const QList<MediaItem *> &items, MediaSortMode mode,
                                                        const DateLookup &lookup);
    // In input sequence.
    [[nodiscard]] static QList<MediaItem *> mediaItemsToRemove(const QList<MediaItem *> &items, MediaRemovalMode mode);
    // In order sequence.
    [[nodiscard]] static QList<MediaItem *> mediaItemsKeptAfterRemoval(MediaRemovalMode mode,
                                                                       const QList<MediaItem *> &items);
    // As mediaItemsKeptAfterRemoval, and the kept items' orders become 0..n-1.
    static QList<MediaItem *> keepMediaItemsAndRenumber(MediaRemovalMode mode, const QList<MediaItem *> &items);

    struct Positioned
    {
        qsizetype position = 0;
        MediaItem *item = nullptr;
    };
    [[nodiscard]] static bool compareByCreationDate(const Positioned &first, const Positioned &second,
                                                    MediaSortMode mode, const DateLookup &lookup);
    [[nodiscard]] static bool compareByOrder(const MediaItem *first, const MediaItem *second);

    // Stable, so equal orders keep their input sequence.
    [[nodiscard]] static QList<MediaItem *> sortedByOrder(QList<MediaItem *> items);
    static void renumber(const QList<MediaItem *> &items);
};

} // namespace tavrino
