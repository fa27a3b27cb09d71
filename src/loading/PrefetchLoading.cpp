// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/PrefetchLoading.h"

#include "loading/AssetLoader.h"
#include "loading/LibraryRequest.h"
#include "loading/LivePhotoLoading.h"
#include "loading/LoaderContext.h"
#include "loading/MediaAvailabilityServiceProtocol.h"
#include "loading/PrefetchCoordinator.h"
#include "loading/PrefetchPlanning.h"
#include "loading/SetMembership.h"
#include "loading/VideoLoading.h"

namespace tavrino {

// Prepares upcoming playlist items before they are shown. prefetch() drops video copies no longer
// needed and filters out what is ready, schedulePlan() has prioritize() order the rest by
// availability, and the coordinator then runs prefetchItem() for each within its limit. Photos and
// panoramas end up in the loader's cache, while videos and live photos are warmed through their
// own loading objects. The set of identifiers being prefetched is shared state: prefetchEnded()
// waits on it and cacheProtection() reads it.
PrefetchLoading::PrefetchLoading(LoaderContext &context, VideoLoading &videos, LivePhotoLoading &livePhotos)
    : m_context(context), m_videos(videos), m_livePhotos(livePhotos)
{
    QPointer<AssetLoader> self(&context.loader);
    // The loader is the coordinator's parent and deletes it. The job touches `this` only after
    // checking that the loader still exists.
    m_coordinator = new PrefetchCoordinator(
        AssetLoader::maxParallelPrefetch,
        [self, this](MediaRef item, CancelToken token) -> QCoro::Task<> {
            if (self)
                co_await prefetchItem(std::move(item), std::move(token));
        },
        &context.loader);
}

void PrefetchLoading::prefetch(const QList<MediaRef> &items, const std::optional<QString> &currentIdentifier)
{
    // Without a new current item the earlier one stays in force.
    if (currentIdentifier)
        m_context.currentIdentifier = currentIdentifier;
    // Holds the whole plan, items already cached included, because cacheProtection() must protect
    // those too.
    m_plannedIdentifiers.clear();
    for (const MediaRef &item : items)
        m_plannedIdentifiers.append(item.localIdentifier);
    QSet<QString> window(m_plannedIdentifiers.cbegin(), m_plannedIdentifiers.cend());
    if (m_context.currentIdentifier)
        window.insert(*m_context.currentIdentifier);
    // Copies outside the window go before the new plan starts jobs, as copyFits() measures what
    // the folder holds.
    m_videos.removeVideoCopies([&window](const QString &localIdentifier) { return !window.contains(localIdentifier); });
    QList<MediaRef> filtered;
    for (const MediaRef &item : items) {
        if (m_context.loader.assetCache().contains(item.localIdentifier))
            continue;
        if (item.kind == MediaKind::video && m_videos.exportedFile(item.localIdentifier))
            continue;
        filtered.append(item);
    }
    // The number is taken at the call, so it follows the order of the plans, not of their checks.
    // Example: if plan 2 finishes its check before plan 1, plan 1 finds 2 recorded and is dropped.
    schedulePlan(filtered, m_nextPlan++);
}

QCoro::Task<> PrefetchLoading::schedulePlan(QList<MediaRef> items, quint64 sequence)
{
    QPointer<AssetLoader> self(&m_context.loader);
    const Plan ordered = co_await prioritize(items);
    // A plan whose check finished after a newer plan was scheduled is out of date.
    if (!self || sequence < m_scheduledPlan)
        co_return;
    m_scheduledPlan = sequence;
    // Set before schedule(), which may start jobs at once, and warmVideo() reads this set.
    m_localPrefetchIdentifiers = ordered.local;
    QSet<QString> keep;
    // The current item may have left the plan while its job still runs; cancelling that would
    // spoil the load waiting for it.
    if (m_context.currentIdentifier)
        keep.insert(*m_context.currentIdentifier);
    m_coordinator->schedule(ordered.items, keep);
}

QCoro::Task<PrefetchLoading::Plan> PrefetchLoading::prioritize(QList<MediaRef> items)
{
    // Without a service the order stays as given and nothing is known to be local, so videos count
    // as candidates for a copy.
    if (items.isEmpty() || !m_context.availability)
        co_return Plan{items, {}};
    QStringList identifiers;
    for (const MediaRef &item : items)
        identifiers.append(item.localIdentifier);
    std::shared_ptr<MediaAvailabilityServiceProtocol> service = m_context.availability;
    const QHash<QString, bool> availability = co_await service->checkAvailability(identifiers);
    Plan plan{orderByAvailability(items, availability), {}};
    for (auto it = availability.cbegin(); it != availability.cend(); ++it) {
        if (it.value())
            plan.local.insert(it.key());
    }
    co_return plan;
}

// Suspends until the identifier leaves the set of running prefetches or the token is cancelled,
// whichever comes first. The set is looked at only when it changes, so call this while the
// identifier is being prefetched. The caller is not told which of the two ended the wait.
QCoro::Task<> PrefetchLoading::prefetchEnded(QString localIdentifier, CancelToken token)
{
    AssetLoader *loader = &m_context.loader;
    // Both live outside the callback because they have to last through the await.
    QMetaObject::Connection connection;
    CancelToken::Registration registration;
    co_await awaitCallback<bool>([&](std::function<void(bool)> resume) {
        connection = QObject::connect(loader, &AssetLoader::prefetchingIdentifiersChanged, loader,
                                      [this, localIdentifier, resume] {
                                          if (!isPrefetching(localIdentifier))
                                              resume(true);
                                      });
        registration = token.onCancel([resume] { resume(false); });
    });
    // Otherwise later changes of the set would go on calling `resume` for a wait that is over.
    QObject::disconnect(connection);
}

// Protects the items being prefetched and the planned ones. The plan's order is passed on as well,
// so that the cache can tell near items from far ones.
LRUAssetCache<LoadedAsset>::Protection PrefetchLoading::cacheProtection() const
{
    LRUAssetCache<LoadedAsset>::Protection protecting(m_prefetchingIdentifiers);
    for (const QString &planned : std::as_const(m_plannedIdentifiers))
        protecting.keys.insert(planned);
    protecting.nearestFirst = m_plannedIdentifiers;
    return protecting;
}

void PrefetchLoading::cleanUp()
{
    m_plannedIdentifiers.clear();
    // Emptied here without waiting for the jobs to wind down; the signal wakes whoever waits in
    // prefetchEnded().
    if (!m_prefetchingIdentifiers.isEmpty()) {
        m_prefetchingIdentifiers.clear();
        emit m_context.loader.prefetchingIdentifiersChanged();
    }
    m_coordinator->cancelAll();
}

// Asked before a copy is started, and with `reachingTheLimit` once one is finished. With a limit
// of 100 bytes and 100 in use, no new copy starts, but one that just filled the folder to 100 may
// stay. Free space that is unknown, given as a negative number, does not stand in the way.
bool PrefetchLoading::copyFits(bool reachingTheLimit) const
{
    const AssetLoaderOptions &options = m_context.options;
    const qint64 used = m_context.files->bytesInUse();
    const qint64 free = m_context.files->freeBytes();
    return (reachingTheLimit ? used <= options.prefetchCopyLimit : used < options.prefetchCopyLimit)
        && (free < 0 || free >= options.freeSpaceReserve);
}

DownloadProgressHandler PrefetchLoading::copyBound() const
{
    // Captures its own copies and not this object, since a running export may outlast it.
    return [files = m_context.files, limit = m_context.options.prefetchCopyLimit,
            reserve = m_context.options.freeSpaceReserve](double, const std::optional<PhotoError> &, bool &stop) {
        const qint64 free = files->freeBytes();
        // The file being written counts in bytesInUse(), so a copy that grows too large is stopped
        // on the way. Reaching the limit exactly is allowed, as in copyFits(true).
        if (files->bytesInUse() > limit || (free >= 0 && free < reserve))
            stop = true;
    };
}

void PrefetchLoading::setPrefetching(const QString &localIdentifier, bool prefetching)
{
    // Signals only real changes of the set, so setting the same state again wakes nobody.
    if (setMembership(m_prefetchingIdentifiers, localIdentifier, prefetching))
        emit m_context.loader.prefetchingIdentifiersChanged();
}

QCoro::Task<> PrefetchLoading::prefetchItem(MediaRef item, CancelToken token)
{
    const QString key = item.localIdentifier;
    AssetLoader &loader = m_context.loader;
    if (isPrefetching(key) || loader.assetCache().contains(key))
        co_return;
    // Marked before the first await, so that a load of the same item arriving meanwhile can see
    // this job and wait for it.
    setPrefetching(key, true);
    QPointer<AssetLoader> self(&loader);
    switch (item.kind) {
    case MediaKind::video:
        co_await warmVideo(item, token);
        break;
    case MediaKind::livePhoto:
        co_await warmLivePhotoVideo(item, token);
        break;
    case MediaKind::photo:
    case MediaKind::panorama: {
        std::optional<LoadedAsset> result = co_await loader.loadAsset(item, false, std::nullopt, token);
        // A cancelled job's image is not cached, nor is a result of another kind than a photo.
        // `self` comes first because the loader may have gone during the await.
        if (self && !token.isCancelled() && result && result->kind == LoadedAsset::Kind::photo)
            loader.cacheAsset(*result, key);
        break;
    }
    }
    // Every way out of the switch leads here, failed and cancelled loads included; a mark left
    // behind would keep prefetchEnded() waiting.
    if (self)
        setPrefetching(key, false);
}

QCoro::Task<> PrefetchLoading::warmVideo(MediaRef item, CancelToken token)
{
    // prefetch() checked this too, but the item may have waited in the queue since then and got
    // its copy meanwhile.
    if (m_videos.exportedFile(item.localIdentifier) || !m_context.library)
        co_return;
    // A video on this machine plays in place when its turn comes; a copy would only fill the disk.
    if (m_localPrefetchIdentifiers.contains(item.localIdentifier) || !copyFits())
        co_return;
    const std::optional<PhotoAsset> asset = m_context.library->fetchAsset(item.localIdentifier);
    if (!asset)
        co_return;
    QPointer<AssetLoader> self(&m_context.loader);
    const std::optional<LoadedAsset> exported = co_await m_videos.exportVideoFile(
        *asset, AssetLoader::displayName(*asset), copyBound(), token);
    // A copy whose last bytes took the folder beyond its bounds does not stay.
    if (self && exported && !copyFits(true)) {
        // The predicate picks this item alone, so copies of other planned videos stay.
        const QString key = item.localIdentifier;
        m_videos.removeVideoCopies([&key](const QString &localIdentifier) { return localIdentifier == key; });
    }
}

QCoro::Task<> PrefetchLoading::warmLivePhotoVideo(MediaRef item, CancelToken token)
{
    // A clip that exists or is being exported needs no second export.
    if (m_livePhotos.clipFile(item.localIdentifier) || m_livePhotos.isExporting(item.localIdentifier)
        || !m_context.library) {
        co_return;
    }
    const std::optional<PhotoAsset> asset = m_context.library->fetchAsset(item.localIdentifier);
    if (!asset)
        co_return;
    // The returned asset is dropped: unlike a photo, a live photo is not put in the cache here.
    co_await m_livePhotos.loadLivePhotoOrFallback(*asset, QString(), true, token);
}

} // namespace tavrino
