// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loading/AssetLoaderOptions.h"
#include "loading/LRUAssetCache.h"
#include "loading/LoadedAsset.h"
#include "loading/LoaderContext.h"
#include "loading/MediaRef.h"
#include "platform/photos/PhotoAsset.h"
#include "platform/system/CancelToken.h"
#include "platform/system/Scheduler.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace tavrino {

class LivePhotoLoading;
class MediaAvailabilityServiceProtocol;
class PhotoLibrary;
class PhotoLoading;
class PrefetchCoordinator;
class PrefetchLoading;
class ResourceFileWriter;
class VideoLoading;

// Turns playlist items into something the player can show: photos at the size the player can
// use, thumbnails, Live Photo clips exported into the loader's private folder, and videos played
// in place under a duration limit, or downloaded or exported with retries. Owns every piece of
// loading state of one player window (cache, exported files, prefetch jobs, buffering monitors);
// cleanUp() releases it all and leaves the loader usable. Lives on the GUI thread; every wait
// goes through the injected Scheduler, and every load takes a CancelToken that also cancels the
// library request it waits for.
//
// Keeps what all loading shares (the cache, the folder, the availability check) and hands each
// kind of medium to the class for it: PhotoLoading, VideoLoading, LivePhotoLoading, and
// PrefetchLoading for the upcoming items.
class AssetLoader : public QObject
{
    Q_OBJECT

public:
    using PlayabilityProbe = AssetLoaderOptions::PlayabilityProbe;
    using Options = AssetLoaderOptions;

    static constexpr int cacheCapacity = 8;
    static constexpr int maxParallelPrefetch = 3;
    static constexpr int maxVideoAttempts = 3;

    AssetLoader(PhotoLibrary &library, Scheduler &scheduler, Options options, QObject *parent = nullptr);
    AssetLoader(PhotoLibrary &library, Scheduler &scheduler, QObject *parent = nullptr);
    ~AssetLoader() override;

    // The item about to be shown. Photos come from the cache and stay there; a cached clip or
    // video is handed out once. An absent result means failure or cancellation.
    QCoro::Task<std::optional<LoadedAsset>> load(MediaRef item, bool skipStillImage,
                                                 std::optional<double> maxVideoDuration, CancelToken token = {});
    // Whether load() can serve the item without a download or export.
    [[nodiscard]] bool isCached(const QString &localIdentifier, MediaKind kind) const;
    void cleanUp();

    // Loads without looking at the cache.
    QCoro::Task<std::optional<LoadedAsset>> loadAsset(MediaRef item, bool skipStillImage,
                                                      std::optional<double> maxVideoDuration, CancelToken token = {});
    void cacheAsset(const LoadedAsset &asset, const QString &localIdentifier);
    // The name log lines use: the first resource's file name, else the local identifier.
    [[nodiscard]] static QString displayName(const PhotoAsset &asset);

    // A small image for lists and the title frame, filled to `targetSize`; null when there is
    // none. Runs to its end: the token only lets an image provider give up early.
    QCoro::Task<QImage> loadThumbnail(MediaRef item, QSize targetSize, CancelToken token = {});
    [[nodiscard]] std::optional<QSize> pixelSize(const QString &localIdentifier) const;
    // The size a photo of the asset is decoded at.
    [[nodiscard]] QSize decodeSize(const PhotoAsset &asset, bool panorama) const;

    // Prepares the upcoming items in the background, items not on this machine first; returns
    // at once. A newer call's plan replaces an older one, whichever finishes its check first.
    void prefetch(const QList<MediaRef> &items, const std::optional<QString> &currentIdentifier,
                  std::optional<double> maxVideoDuration);

    // State, for the player and for tests.
    [[nodiscard]] const LRUAssetCache<LoadedAsset> &assetCache() const { return m_assetCache; }
    [[nodiscard]] QSet<QString> prefetchingIdentifiers() const;
    [[nodiscard]] QHash<QString, QString> videoURLCache() const;
    [[nodiscard]] QHash<QString, QString> livePhotoVideoURLCache() const;
    [[nodiscard]] QSet<QString> livePhotoExportingIdentifiers() const;
    [[nodiscard]] QStringList exportedVideoTempURLs() const;
    [[nodiscard]] QStringList bufferingMonitorIdentifiers() const;
    [[nodiscard]] PrefetchCoordinator &coordinator() const;
    [[nodiscard]] MediaAvailabilityServiceProtocol *availabilityService() const { return m_context.availability.get(); }
    [[nodiscard]] QString temporaryDirectory() const { return m_context.files->directory(); }
    [[nodiscard]] VideoLoading &videos() const { return *m_videos; }
    [[nodiscard]] LivePhotoLoading &livePhotos() const { return *m_livePhotos; }

signals:
    void prefetchingIdentifiersChanged();
    void videoURLCacheChanged();
    void livePhotoVideoURLCacheChanged();
    void livePhotoExportingIdentifiersChanged();
    void exportedVideoTempURLsChanged();
    void bufferingMonitorTasksChanged();

private:
    LoaderContext m_context;
    LRUAssetCache<LoadedAsset> m_assetCache;
    std::unique_ptr<PhotoLoading> m_photos;
    std::unique_ptr<ResourceFileWriter> m_writer;
    std::unique_ptr<VideoLoading> m_videos;
    std::unique_ptr<LivePhotoLoading> m_livePhotos;
    std::unique_ptr<PrefetchLoading> m_prefetch;
};

} // namespace tavrino
