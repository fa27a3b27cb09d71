// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/AssetFiles.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/index/IndexRecord.h"
#include "platform/photos/index/LibraryScanner.h"
#include "platform/photos/mounts/MountClassifier.h"
#include "platform/photos/mounts/VanishedMounts.h"
#include "platform/system/Scheduler.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QPointer>
#include <QThreadPool>

#include <map>
#include <memory>

class QFileSystemWatcher;

namespace tavrino {

class Clock;
class FileStager;
class FolderImageRequests;
class FolderVideoRequests;
class PhotoIndex;
class ThumbnailCache;

// The photo library of one folder tree chosen by the user. The tree is only ever read: an index
// in the cache location answers every query, a scanner on a worker thread keeps it current
// (at start, on file-system notifications and periodically), and changes are announced as
// library changes. Image, video and write requests go to the folder request classes. The assets
// of a share or drive mounted in the tree that goes away stay in the index, not available, until
// it is mounted again. A library folder that goes away makes the library unavailable (and its
// status denied) with the index kept; it is looked for until it is back.
class FolderPhotoLibrary final : public PhotoLibrary
{
    Q_OBJECT

public:
    struct Options
    {
        // Defaults: "photo-index.sqlite" and the cache folder in QStandardPaths::CacheLocation.
        QString indexPath;
        QString cacheDirectory;
        Duration rescanInterval = std::chrono::minutes(10);
        // File-system notifications are gathered this long before a rescan starts.
        Duration changeSettleDelay = std::chrono::seconds(1);
        // How often a missing library folder is looked for.
        Duration missingRootProbeInterval = std::chrono::seconds(2);
        int scanThreads = 0;
        // Default: MountClassifier::current.
        MountTableProvider mountTable;
    };

    FolderPhotoLibrary(Scheduler &scheduler, const Clock &clock, Options options, QObject *parent = nullptr);
    FolderPhotoLibrary(Scheduler &scheduler, const Clock &clock, QObject *parent = nullptr);
    ~FolderPhotoLibrary() override;

    AuthorizationStatus authorizationStatus() const override;
    bool isLibraryRootMissing() const override;
    QString libraryRoot() const override;
    QString chosenLibraryRoot() const override;
    AuthorizationStatus setLibraryRoot(const QString &path) override;
    // Uses `path` as the library for this run while no folder has been chosen, without
    // remembering it; a chosen folder keeps its place.
    void useLibraryRootUnlessChosen(const QString &path);
    LibraryState state() const override;

    QList<PhotoAsset> fetchAssets(const QStringList &localIdentifiers) const override;
    QList<PhotoAsset> fetchAssetsInDateRanges(const QList<DateRange> &ranges, const AssetFilter &filter) const override;
    std::optional<PhotoAsset> oldestDatedAsset() const override;
    QList<PhotoResource> assetResources(const QString &localIdentifier) const override;

    QList<PhotoCollection> topLevelUserCollections() const override;
    QList<PhotoCollection> smartAlbums() const override;
    std::optional<PhotoCollection> fetchCollection(const QString &collectionIdentifier) const override;
    std::optional<QList<PhotoAsset>> fetchCollectionAssets(const QString &collectionIdentifier,
                                                           const AssetFilter &filter, AssetSort sort) const override;

    ImageRequestID requestImage(const PhotoAsset &asset, QSize targetSize, ContentMode contentMode,
                                const ImageRequestOptions &options, ImageResultHandler handler) override;
    ImageRequestID requestPlayerItem(const PhotoAsset &asset, const VideoRequestOptions &options,
                                     VideoResultHandler handler) override;
    ImageRequestID requestVideo(const PhotoAsset &asset, const VideoRequestOptions &options,
                                VideoResultHandler handler) override;
    void cancelImageRequest(ImageRequestID requestID) override;
    void writeResource(const PhotoResource &resource, const QString &filePath, const ResourceWriteOptions &options,
                       ResourceWriteCompletion completion, CancelToken token = {}) override;

    // Starts a scan now, or right after the running one.
    void rescan();
    // From the start of a scan until its results are applied on this thread; the scan's future
    // finishes earlier than that.
    bool isScanning() const { return m_scanning; }
    // Resolves identifiers to files through the index; safe from any thread, and the same
    // answers this library gives.
    AssetFileResolver fileResolver() const;

signals:
    void scanFinished();

private:
    struct Shared;

    void openRoot(const QString &root);
    // Opens `root` when it is not the folder in use; another folder replacing one is announced.
    void switchRoot(const QString &root);
    void takeRootState(const PhotoIndex &index);
    // Unavailable until the folder is found again.
    void markRootMissing();
    // The library folder may have been renamed, moved or deleted, or be back.
    void rootParentChanged();
    void lookForMissingRoot();
    void reportStatus();
    void closeRequests();
    void startScan();
    void scanDone();
    void watchDirectories(const QStringList &directories);
    void scheduleRescan();
    void setState(LibraryState state);
    void adoptMounts(const MountClassifier &mounts, const VanishedMounts &vanished);
    PhotoAsset toAsset(const IndexRecord &record) const;
    QList<PhotoAsset> toAssets(const QList<IndexRecord> &records) const;
    bool isLocal(const QString &relativePath, bool sparse) const;
    qint64 recentSinceMs() const;

    Scheduler &m_scheduler;
    const Clock &m_clock;
    Options m_options;
    std::shared_ptr<Shared> m_shared;
    LibraryState m_state = LibraryState::unavailable;
    QString m_chosenRoot;
    AuthorizationStatus m_reportedStatus = AuthorizationStatus::notDetermined;
    bool m_reportedMissing = false;
    QThreadPool m_scanPool;
    QFuture<LibraryScanner::Outcome> m_scanFuture;
    QFutureWatcher<LibraryScanner::Outcome> m_scanWatcher;
    std::unique_ptr<CancelSource> m_scanCancel;
    bool m_rescanPending = false;
    bool m_scanning = false;
    ScheduledTimer m_settleTimer;
    ScheduledTimer m_periodicTimer;
    ScheduledTimer m_missingRootProbe;
    QFileSystemWatcher *m_watcher = nullptr;
    std::unique_ptr<ThumbnailCache> m_thumbnails;
    QPointer<FileStager> m_stager;
    QPointer<FolderImageRequests> m_images;
    QPointer<FolderVideoRequests> m_videos;
    std::map<quint64, CancelToken::Registration> m_writeCancellations;
    quint64 m_nextWrite = 1;
};

} // namespace tavrino
