// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loading/LRUAssetCache.h"
#include "loading/LoadedAsset.h"
#include "loading/MediaRef.h"
#include "platform/photos/VideoRequest.h"
#include "platform/system/CancelToken.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <optional>

namespace tavrino {

struct LoaderContext;
class LivePhotoLoading;
class PrefetchCoordinator;
class VideoLoading;

// Prepares the upcoming items in the background: decodes photos into the asset cache, exports
// Live Photo clips, and copies videos that are not on this machine within the folder's bounds.
// Items not on this machine go first; a newer plan replaces an older one.
class PrefetchLoading
{
public:
    PrefetchLoading(LoaderContext &context, VideoLoading &videos, LivePhotoLoading &livePhotos);

    // Returns at once. A newer call's plan replaces an older one, whichever finishes its check first.
    void prefetch(const QList<MediaRef> &items, const std::optional<QString> &currentIdentifier);
    [[nodiscard]] bool isPrefetching(const QString &localIdentifier) const
    {
        return m_prefetchingIdentifiers.contains(localIdentifier);
    }
    // Resumes once the prefetch of the identifier has ended or the token is cancelled.
    [[nodiscard]] QCoro::Task<> prefetchEnded(QString localIdentifier, CancelToken token);
    // The cache entries the plan needs: the items in prefetch and the planned ones, nearest first.
    [[nodiscard]] LRUAssetCache<LoadedAsset>::Protection cacheProtection() const;
    // Forgets the plan and cancels every prefetch job.
    void cleanUp();

    [[nodiscard]] QSet<QString> prefetchingIdentifiers() const { return m_prefetchingIdentifiers; }
    [[nodiscard]] PrefetchCoordinator &coordinator() const { return *m_coordinator; }

private:
    struct Plan
    {
        QList<MediaRef> items;
        // The items whose data is on this machine.
        QSet<QString> local;
    };

    [[nodiscard]] QCoro::Task<Plan> prioritize(QList<MediaRef> items);
    QCoro::Task<> schedulePlan(QList<MediaRef> items, quint64 sequence);
    QCoro::Task<> prefetchItem(MediaRef item, CancelToken token);
    QCoro::Task<> warmVideo(MediaRef item, CancelToken token);
    QCoro::Task<> warmLivePhotoVideo(MediaRef item, CancelToken token);
    // Whether the folder is within the bounds of prefetched copies: below the limit before a
    // copy, at most at it once one is complete.
    [[nodiscard]] bool copyFits(bool reachingTheLimit = false) const;
    // Stops a prefetched copy that would take the folder beyond its bounds.
    [[nodiscard]] DownloadProgressHandler copyBound() const;
    void setPrefetching(const QString &localIdentifier, bool prefetching);

    LoaderContext &m_context;
    VideoLoading &m_videos;
    LivePhotoLoading &m_livePhotos;
    PrefetchCoordinator *m_coordinator = nullptr;
    QSet<QString> m_prefetchingIdentifiers;
    // Every item of the latest prefetch call in play order, also those already cached.
    QStringList m_plannedIdentifiers;
    // The items of the scheduled prefetch plan whose data is on this machine.
    QSet<QString> m_localPrefetchIdentifiers;
    quint64 m_nextPlan = 1;
    quint64 m_scheduledPlan = 0;
};

} // namespace tavrino
