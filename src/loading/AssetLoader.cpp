// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/AssetLoader.h"

#include "loading/LivePhotoLoading.h"
#include "loading/MediaAvailabilityService.h"
#include "loading/PhotoLoading.h"
#include "loading/PrefetchLoading.h"
#include "loading/ResourceFileWriter.h"
#include "loading/VideoLoading.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/system/ImageRelease.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <qcorofuture.h>

namespace tavrino {

namespace {

// Answers requests for media by trying the cheapest source first: the cache, then a file already
// exported, then a running prefetch, and only then a fresh load by the class for that medium.
// Those classes share one context, which the constructor must complete before it creates them.
// Finished photos go back into the cache under a protection that combines the prefetch plan with
// the item last requested. Loads are coroutines that can outlast the loader, so they check that it
// still exists before touching its members again. Clean-up empties the cache first and removes
// leftover files last.
QCoro::Task<bool> probeFile(std::shared_ptr<VideoItem> item, CancelToken token)
{
    const VideoItem::Playability playability = co_await item->loadPlayability(token);
    item->applyPlayability(playability);
    co_return playability.playable;
}

// The largest picture any screen can show, with room for the Ken Burns zoom.
QSize screenDecodeLimit()
{
    QSize largest;
    // Screens can be asked for only under a QGuiApplication; with a plain QCoreApplication the
    // size stays empty and the fallback below applies.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Width and height grow separately: screens of 2560x1080 and 1920x1200 pixels give
        // 2560x1200, a box that covers both.
        for (const QScreen *screen : QGuiApplication::screens())
            largest = largest.expandedTo(screen->size() * screen->devicePixelRatio());
    }
    if (largest.isEmpty())
        largest = QSize(3840, 2160);
    // The fallback of 3840x2160 becomes 4416x2484.
    return largest * 1.15;
}

// Only the decoded image counts towards the cache's byte limit; an entry with a null image counts
// as 0 bytes and is bound by the entry count alone.
qint64 cachedBytes(const LoadedAsset &asset)
{
    return asset.image.sizeInBytes();
}

// Evictions happen on the GUI thread, as photos come in; freeing the photos they drop is not
// its work.
void releaseCached(LoadedAsset &&asset)
{
    releaseImageOffThread(std::move(asset.image));
}

} // namespace

// The options are moved into the context first, and the cache then reads its byte limit from
// there, not from the moved-from parameter. This relies on the context being declared before the
// cache.
AssetLoader::AssetLoader(PhotoLibrary &library, Scheduler &scheduler, Options options, QObject *parent)
    : QObject(parent),
      m_context{*this, &library, scheduler, std::move(options), nullptr, nullptr, std::nullopt},
      m_assetCache(cacheCapacity, m_context.options.cacheByteLimit, cachedBytes, releaseCached)
{
    Options &settings = m_context.options;
    m_context.files = std::make_shared<LoaderFiles>(settings.temporaryParent);
    if (settings.photoDecodeLimit.isEmpty())
        settings.photoDecodeLimit = screenDecodeLimit();
    // Must follow the photo limit, whose default may only just have been filled in, since the
    // height is derived from it.
    if (settings.panoramaDecodeHeight <= 0)
        settings.panoramaDecodeHeight = settings.photoDecodeLimit.height();
    if (!settings.playabilityProbe)
        settings.playabilityProbe = probeFile;
    m_context.availability = settings.availabilityService
        ? settings.availabilityService
        : std::make_shared<MediaAvailabilityService>(library, MediaAvailabilityService::Strategy::automatic);
    // Created in order of dependence, as later classes keep using earlier ones; the members are
    // declared in the same order, so destruction runs backwards and prefetching goes first.
    m_photos = std::make_unique<PhotoLoading>(m_context);
    m_writer = std::make_unique<ResourceFileWriter>(m_context);
    m_videos = std::make_unique<VideoLoading>(m_context, *m_writer);
    m_livePhotos = std::make_unique<LivePhotoLoading>(m_context, *m_photos, *m_writer);
    m_prefetch = std::make_unique<PrefetchLoading>(m_context, *m_videos, *m_livePhotos);
}

AssetLoader::AssetLoader(PhotoLibrary &library, Scheduler &scheduler, QObject *parent)
    : AssetLoader(library, scheduler, Options{}, parent)
{
}

AssetLoader::~AssetLoader()
{
    cleanUp();
    // Availability checks over the borrowed library, this loader's or an editor's beside it, may
    // still run on their worker thread; the library may go right after this loader.
    MediaAvailabilityService::waitForChecks();
}

QCoro::Task<std::optional<LoadedAsset>> AssetLoader::load(MediaRef item, bool skipStillImage,
                                                          std::optional<double> maxVideoDuration, CancelToken token)
{
    const QString key = item.localIdentifier;
    // Set before the first suspension, so a prefetch that finishes while this load waits already
    // protects the new item in the cache.
    m_context.currentIdentifier = key;
    if (std::optional<LoadedAsset> cached = m_assetCache.value(key)) {
        // The local copy stays valid after the removal, and the next request for this clip or
        // video has to obtain a new item.
        if (cached->kind != LoadedAsset::Kind::photo)
            m_assetCache.removeValue(key);
        co_return cached;
    }
    if (item.kind == MediaKind::video) {
        if (const std::optional<QString> exported = m_videos->exportedFile(key))
            co_return LoadedAsset::video(VideoItem::fromLocalFile(*exported));
    }
    // The loader can be destroyed during either wait below; this pointer then turns null, and no
    // member may be used.
    QPointer<AssetLoader> self(this);
    // A photo whose prefetch is decoding it is taken from that prefetch, never decoded twice.
    if ((item.kind == MediaKind::photo || item.kind == MediaKind::panorama) && m_prefetch->isPrefetching(key)) {
        co_await m_prefetch->prefetchEnded(key, token);
        if (!self || token.isCancelled())
            co_return std::nullopt;
        // The prefetch may have failed, or its photo may already have been evicted. In that case
        // control falls through to an ordinary load.
        if (std::optional<LoadedAsset> prefetched = m_assetCache.value(key);
            prefetched && prefetched->kind == LoadedAsset::Kind::photo)
            co_return prefetched;
    }
    std::optional<LoadedAsset> result = co_await loadAsset(item, skipStillImage, maxVideoDuration, token);
    // Clips and videos are returned without being stored here. If the loader has gone, the caller
    // still gets the result, just uncached.
    if (self && result && result->kind == LoadedAsset::Kind::photo)
        cacheAsset(*result, key);
    co_return result;
}

QCoro::Task<std::optional<LoadedAsset>> AssetLoader::loadAsset(MediaRef item, bool skipStillImage,
                                                               std::optional<double> maxVideoDuration,
                                                               CancelToken token)
{
    if (token.isCancelled() || !m_context.library)
        co_return std::nullopt;
    // The asset is looked up anew on each load, so one that the library no longer finds ends as an
    // absent result.
    const std::optional<PhotoAsset> asset = m_context.library->fetchAsset(item.localIdentifier);
    if (!asset)
        co_return std::nullopt;
    std::optional<LoadedAsset> result;
    switch (item.kind) {
    case MediaKind::livePhoto:
        result = co_await m_livePhotos->loadLivePhotoOrFallback(*asset, displayName(*asset), skipStillImage, token);
        break;
    case MediaKind::video:
        result = co_await m_videos->loadVideo(*asset, displayName(*asset), maxVideoDuration, token);
        break;
    // Panoramas take the same path as photos; the flag alone selects their different decode size.
    case MediaKind::panorama:
        result = co_await m_photos->loadPhoto(*asset, true, token);
        break;
    case MediaKind::photo:
        result = co_await m_photos->loadPhoto(*asset, false, token);
        break;
    }
    co_return result;
}

void AssetLoader::cacheAsset(const LoadedAsset &asset, const QString &localIdentifier)
{
    // The items planned for prefetching and the one on screen are protected too, so an upcoming
    // photo is never evicted before it is shown and then decoded a second time. Only the byte
    // limit overrides that, for the planned items furthest ahead.
    LRUAssetCache<LoadedAsset>::Protection protecting = m_prefetch->cacheProtection();
    // The photo being stored need not be in the prefetch plan, so its own key is added; otherwise
    // storing it could make it a candidate for eviction.
    protecting.keys.insert(localIdentifier);
    if (m_context.currentIdentifier)
        protecting.kept = *m_context.currentIdentifier;
    m_assetCache.setValue(asset, localIdentifier, protecting);
}

bool AssetLoader::isCached(const QString &localIdentifier, MediaKind kind) const
{
    if (m_assetCache.contains(localIdentifier))
        return true;
    // Clips and videos can also be served from files on disk, so a miss in the cache is final only
    // for photos and panoramas.
    if (kind == MediaKind::livePhoto)
        return m_livePhotos->clipFile(localIdentifier).has_value();
    if (kind == MediaKind::video)
        return m_videos->exportedFile(localIdentifier).has_value();
    return false;
}

void AssetLoader::cleanUp()
{
    // The removed entries are handed back here, and passing each one on keeps the freeing of large
    // images off the GUI thread.
    for (auto &[key, asset] : m_assetCache.removeAll())
        releaseCached(std::move(asset));
    m_context.currentIdentifier.reset();
    m_prefetch->cleanUp();
    m_livePhotos->cleanUp();
    m_videos->cleanUp();
    // Clips whose write finished after their load was cancelled were never recorded; they are
    // ours all the same.
    m_context.files->removeAdopted();
}

QString AssetLoader::displayName(const PhotoAsset &asset)
{
    if (!asset.resources.isEmpty() && !asset.resources.first().originalFilename.isEmpty())
        return asset.resources.first().originalFilename;
    return asset.localIdentifier;
}

QCoro::Task<QImage> AssetLoader::loadThumbnail(MediaRef item, QSize targetSize, CancelToken token)
{
    // Not a coroutine itself: it hands on the task of the photo class, so nothing of this loader
    // runs after the wait.
    return m_photos->loadThumbnail(std::move(item), targetSize, std::move(token));
}

std::optional<QSize> AssetLoader::pixelSize(const QString &localIdentifier) const
{
    return m_photos->pixelSize(localIdentifier);
}

QSize AssetLoader::decodeSize(const PhotoAsset &asset, bool panorama) const
{
    return m_photos->decodeSize(asset, panorama);
}

void AssetLoader::prefetch(const QList<MediaRef> &items, const std::optional<QString> &currentIdentifier,
                           std::optional<double>)
{
    m_prefetch->prefetch(items, currentIdentifier);
}

QSet<QString> AssetLoader::prefetchingIdentifiers() const
{
    return m_prefetch->prefetchingIdentifiers();
}

QHash<QString, QString> AssetLoader::videoURLCache() const
{
    return m_videos->videoURLCache();
}

QHash<QString, QString> AssetLoader::livePhotoVideoURLCache() const
{
    return m_livePhotos->livePhotoVideoURLCache();
}

QSet<QString> AssetLoader::livePhotoExportingIdentifiers() const
{
    return m_livePhotos->livePhotoExportingIdentifiers();
}

QStringList AssetLoader::exportedVideoTempURLs() const
{
    return m_videos->exportedVideoTempURLs();
}

QStringList AssetLoader::bufferingMonitorIdentifiers() const
{
    return m_videos->bufferingMonitorIdentifiers();
}

PrefetchCoordinator &AssetLoader::coordinator() const
{
    // Clean-up leaves this object in place, so the pointer is set from construction until
    // destruction.
    return m_prefetch->coordinator();
}

} // namespace tavrino
