// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loading/LRUAssetCache.h"
#include "loading/LoadedAsset.h"
#include "loading/LoaderFiles.h"
#include "loading/MediaRef.h"
#include "platform/photos/ImageRequest.h"
#include "platform/photos/PhotoAsset.h"
#include "platform/photos/VideoRequest.h"
#include "platform/system/CancelToken.h"
#include "platform/system/Scheduler.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrino {

class MediaAvailabilityServiceProtocol;
class PhotoLibrary;
class PrefetchCoordinator;
class RequestIDBox;

// Turns playlist items into something the player can show: photos at the size the player can
// use, thumbnails, Live Photo clips exported into the loader's private folder, and videos played
// in place under a duration limit, or downloaded or exported with retries. Owns every piece of
// loading state of one player window (cache, exported files, prefetch jobs, buffering monitors);
// cleanUp() releases it all and leaves the loader usable. Lives on the GUI thread; every wait
// goes through the injected Scheduler, and every load takes a CancelToken that also cancels the
// library request it waits for.
class AssetLoader : public QObject
{
    Q_OBJECT

public:
    // Whether a video item's file can be played; resumed on the GUI thread.
    using PlayabilityProbe = std::function<QCoro::Task<bool>(std::shared_ptr<VideoItem> item, CancelToken token)>;

    struct Options
    {
        // The loader's private folder is made inside; empty: the cache location.
        QString temporaryParent;
        // Photos are decoded no larger than fits this box; empty: the largest screen's size x
        // device pixel ratio x 1.15 (a 4K screen's where there is none).
        QSize photoDecodeLimit;
        // Panoramas are decoded at this height (the stage height); 0: the photo box's height.
        int panoramaDecodeHeight = 0;
        // Decodes photos at their full pixel size instead, for a caller that needs every pixel.
        bool fullSizePhotos = false;
        // No decoded side exceeds the GPU's texture limit.
        int maxTextureSize = 16384;
        // The decoded images the asset cache may hold; the photo on screen always stays.
        qint64 cacheByteLimit = 768LL * 1024 * 1024;
        // Empty: probe the file with libavformat.
        PlayabilityProbe playabilityProbe;
        // Empty: a MediaAvailabilityService with the automatic strategy over the library.
        std::shared_ptr<MediaAvailabilityServiceProtocol> availabilityService;
        // Prefetched copies of videos that are not on this machine start only below this many
        // bytes in the loader's folder, and stop once they would go beyond it.
        qint64 prefetchCopyLimit = qint64(2) << 30;
        // Nor do they leave less than this many bytes free on the folder's file system.
        qint64 freeSpaceReserve = qint64(1) << 30;
    };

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
    bool isCached(const QString &localIdentifier, MediaKind kind) const;
    void cleanUp();

    QCoro::Task<std::optional<LoadedAsset>> loadAsset(MediaRef item, bool skipStillImage,
        std::optional<double> maxVideoDuration, CancelToken token = {});
    void cacheAsset(const LoadedAsset &asset, const QString &localIdentifier);
    // The name log lines use: the first resource's file name, else the local identifier.
    static QString displayName(const PhotoAsset &asset);

    QCoro::Task<std::optional<LoadedAsset>> loadPhoto(PhotoAsset asset, bool panorama, CancelToken token = {});
    // A small image for lists and the title frame, filled to `targetSize`; null when there is
    // none. Runs to its end: the token only lets an image provider give up early.
    QCoro::Task<QImage> loadThumbnail(MediaRef item, QSize targetSize, CancelToken token = {});
    std::optional<QSize> pixelSize(const QString &localIdentifier) const;
    // The size a photo of the asset is decoded at.
    QSize decodeSize(const PhotoAsset &asset, bool panorama) const;

    // Prepares the upcoming items in the background, items not on this machine first; returns
    // at once. A newer call's plan replaces an older one, whichever finishes its check first.
    void prefetch(const QList<MediaRef> &items, const std::optional<QString> &currentIdentifier,
        std::optional<double> maxVideoDuration);

    QCoro::Task<std::optional<LoadedAsset>> loadVideo(PhotoAsset asset, QString name,
        std::optional<double> maxDuration, CancelToken token = {});
    QCoro::Task<std::optional<LoadedAsset>> requestPlayerItemStreaming(PhotoAsset asset, QString name,
        std::optional<double> maxDuration, CancelToken token = {});
    QCoro::Task<std::optional<LoadedAsset>> requestAVAssetVideo(PhotoAsset asset, QString name, CancelToken token = {});
    QCoro::Task<std::optional<LoadedAsset>> exportVideoLocally(PhotoAsset asset, QString name, CancelToken token = {});
    QCoro::Task<std::optional<LoadedAsset>> loadLivePhotoOrFallback(PhotoAsset asset, QString name,
        bool skipStillImage, CancelToken token = {});

    // The progress handler of one download: logs each report and, once the load is cancelled,
    // sets the stop flag. Runs on the library's worker thread.
    static DownloadProgressHandler downloadProgressHandler(const QString &name, CancelToken token);

    // State, for the player and for tests.
    const LRUAssetCache<LoadedAsset> &assetCache() const { return m_assetCache; }
    QSet<QString> prefetchingIdentifiers() const { return m_prefetchingIdentifiers; }
    QHash<QString, QString> videoURLCache() const { return m_videoURLCache; }
    QHash<QString, QString> livePhotoVideoURLCache() const { return m_livePhotoVideoURLCache; }
    QSet<QString> livePhotoExportingIdentifiers() const { return m_livePhotoExportingIdentifiers; }
    QStringList exportedVideoTempURLs() const { return m_exportedVideoTempURLs; }
    QStringList bufferingMonitorIdentifiers() const { return m_bufferingMonitorTasks.keys(); }
    PrefetchCoordinator &coordinator() const { return *m_coordinator; }
    MediaAvailabilityServiceProtocol *availabilityService() const { return m_availabilityService.get(); }
    QString temporaryDirectory() const { return m_files->directory(); }

signals:
    void prefetchingIdentifiersChanged();
    void videoURLCacheChanged();
    void livePhotoVideoURLCacheChanged();
    void livePhotoExportingIdentifiersChanged();
    void exportedVideoTempURLsChanged();
    void bufferingMonitorTasksChanged();

private:
    struct Monitor
    {
        quint64 serial = 0;
        std::shared_ptr<CancelSource> cancel;
    };

    QCoro::Task<> prefetchItem(MediaRef item, CancelToken token);
    // Resumes once the prefetch of the identifier has ended or the token is cancelled.
    QCoro::Task<> prefetchEnded(QString localIdentifier, CancelToken token);
    QCoro::Task<> warmVideo(MediaRef item, CancelToken token);
    QCoro::Task<> warmLivePhotoVideo(MediaRef item, CancelToken token);
    struct PrefetchPlan
    {
        QList<MediaRef> items;
        // The items whose data is on this machine.
        QSet<QString> local;
    };

    QCoro::Task<PrefetchPlan> prioritizeForPrefetch(QList<MediaRef> items);
    // Deletes the exported videos of the items for which `goes` is true.
    void removeVideoCopies(const std::function<bool(const QString &localIdentifier)> &goes);
    // Whether the folder is within the bounds of prefetched copies: below the limit before a
    // copy, at most at it once one is complete.
    bool prefetchCopyFits(bool reachingTheLimit = false) const;
    // Stops a prefetched copy that would take the folder beyond its bounds.
    DownloadProgressHandler prefetchCopyBound() const;
    QCoro::Task<std::optional<LoadedAsset>> exportVideoFile(PhotoAsset asset, QString name,
        DownloadProgressHandler progress, CancelToken token);
    QCoro::Task<bool> waitUntilPlayable(std::shared_ptr<VideoItem> item, QString name, CancelToken token);
    QCoro::Task<bool> writeResourceFile(PhotoResource resource, QString finalPath, QByteArray n, const char *failedFormat,
                                        const char *writtenFormat, DownloadProgressHandler progress = {});
    QCoro::Task<std::optional<LoadedAsset>> finishLivePhoto(std::shared_ptr<VideoItem> item, PhotoAsset asset,
        bool skipStillImage, CancelToken token);
    void startBufferingMonitor(std::shared_ptr<VideoItem> item, std::optional<ImageRequestID> requestID,
        const QString &name, const QString &localIdentifier, double maxDuration);
    static QCoro::Task<> monitorBuffering(QPointer<AssetLoader> self, Scheduler *scheduler,
        std::shared_ptr<VideoItem> item, std::optional<ImageRequestID> requestID, QString name,
        QString localIdentifier, double maxDuration, Monitor monitor);
    void monitorEnded(const QString &localIdentifier, quint64 serial);
    // Cancels the box's request at the library when the token is cancelled.
    CancelToken::Registration cancelRequestOn(const CancelToken &token, std::shared_ptr<RequestIDBox> box);
    // A file of the loader's folder, written for the asset `localIdentifier`.
    bool fileExists(const QString &path, const QString &localIdentifier) const;
    QString livePhotoFileName(const PhotoAsset &asset, const PhotoResource &resource) const;
    void setPrefetching(const QString &localIdentifier, bool prefetching);
    void setLivePhotoExporting(const QString &localIdentifier, bool exporting);

    QPointer<PhotoLibrary> m_library;
    Scheduler &m_scheduler;
    Options m_options;
    // Shared with the writes in flight, which may outlive the loader.
    std::shared_ptr<LoaderFiles> m_files;
    LRUAssetCache<LoadedAsset> m_assetCache;
    QSet<QString> m_prefetchingIdentifiers;
    QHash<QString, QString> m_videoURLCache;
    QHash<QString, QString> m_livePhotoVideoURLCache;
    QSet<QString> m_livePhotoExportingIdentifiers;
    QStringList m_exportedVideoTempURLs;
    QHash<QString, Monitor> m_bufferingMonitorTasks;
    std::shared_ptr<MediaAvailabilityServiceProtocol> m_availabilityService;
    PrefetchCoordinator *m_coordinator = nullptr;
    std::optional<QString> m_currentIdentifier;
    // Every item of the latest prefetch call in play order, also those already cached.
    QStringList m_plannedIdentifiers;
    // The items of the scheduled prefetch plan whose data is on this machine.
    QSet<QString> m_localPrefetchIdentifiers;
    quint64 m_nextMonitorSerial = 1;
    quint64 m_nextPrefetchPlan = 1;
    quint64 m_scheduledPrefetchPlan = 0;
};

} // namespace tavrino
