// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/index/SmartAlbum.h"
#include "platform/system/Scheduler.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMutex>

#include <map>
#include <memory>

namespace tavrino {

// An in-memory photo library for tests. Assets and collections are set up by hand; requests are
// answered through the injected Scheduler after a scripted delay, with scripted failures, and
// assets can be made remote-only so that downloads run with progress. Every call is counted.
// Queries answer like the folder library (same filters, orders and gone-versus-empty rules);
// albums keep the order of their members and collections the order they were added in.
class FakePhotoLibrary final : public PhotoLibrary
{
    Q_OBJECT

public:
    enum class Call {
        fetchAssets,
        fetchAssetsInDateRanges,
        oldestDatedAsset,
        assetResources,
        topLevelUserCollections,
        smartAlbums,
        fetchCollection,
        fetchCollectionAssets,
        requestImage,
        requestPlayerItem,
        requestVideo,
        cancelImageRequest,
        writeResource,
        setLibraryRoot,
    };

    enum class RequestKind { image, playerItem, video, write };

    // How requests of one kind are answered. A failure ends the request with that error after the
    // delay. Downloads of remote-only data report `progressSteps` steps `progressInterval` apart.
    struct Script
    {
        Duration delay = Duration::zero();
        std::optional<PhotoError> failure;
        int progressSteps = 4;
        Duration progressInterval = std::chrono::milliseconds(100);
        // Opportunistic image requests first deliver a degraded preview.
        bool degradedFirst = false;
    };

    explicit FakePhotoLibrary(Scheduler &scheduler, QObject *parent = nullptr);
    ~FakePhotoLibrary() override;

    // Adds or replaces an asset. Its resources are made from the asset when it has none: the
    // original (photo or video, named after the identifier's last part) and, for Live Photos,
    // a paired clip.
    void addAsset(PhotoAsset asset);
    void removeAsset(const QString &localIdentifier);
    // Data a remote-only asset must first "download": not locally available, and requests
    // without network access report it as in the cloud.
    void setRemoteOnly(const QString &localIdentifier, bool remote = true);
    // The availability answer of every resource of the asset (none: no answer).
    void setResourceAvailability(const QString &localIdentifier, std::optional<bool> available);
    void setImage(const QString &localIdentifier, const QImage &image);
    void setVideoFile(const QString &localIdentifier, const QString &filePath);
    void setResourceData(const QString &localIdentifier, ResourceType type, const QByteArray &data);

    // Collections. A parent must be a folder added before; an empty parent means top level.
    void addFolder(const QString &identifier, const QString &title, const QString &parentIdentifier = {});
    void addAlbum(const QString &identifier, const QString &title, const QStringList &assetIdentifiers,
                  const QString &parentIdentifier = {});
    void removeCollection(const QString &identifier);
    // Members of the smart albums that cannot be told from an asset value.
    void setSmartAlbumMembers(SmartAlbum album, const QStringList &assetIdentifiers);

    void setAuthorizationStatus(AuthorizationStatus status);
    // Whether the library folder reads as missing rather than unreadable; announced as a status
    // change, as the folder library does. Choosing another folder ends it.
    void setLibraryRootMissing(bool missing);
    void setState(LibraryState state);
    // What setLibraryRoot() answers for a path (authorized by default).
    void setRootStatus(const QString &path, AuthorizationStatus status);

    void setScript(RequestKind kind, const Script &script);
    void setScript(RequestKind kind, const QString &localIdentifier, const Script &script);

    // Emits the change now, as the library would after an update.
    void injectChange(const PhotoLibraryChange &change);

    int callCount(Call call) const;
    void resetCallCounts();
    QList<ImageRequestID> cancelledRequests() const;
    int pendingRequestCount() const;
    // The options of the last image request.
    ImageRequestOptions lastImageOptions() const;
    // How often image requests read an asset's pixels, degraded previews included.
    int imageReads() const;

    AuthorizationStatus authorizationStatus() const override;
    bool isLibraryRootMissing() const override { return m_rootMissing; }
    QString libraryRoot() const override;
    QString chosenLibraryRoot() const override;
    AuthorizationStatus setLibraryRoot(const QString &path) override;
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

private:
    struct Entry
    {
        PhotoAsset asset;
        bool remote = false;
        bool availabilityOverridden = false;
        std::optional<bool> availability;
        QImage image;
        QString videoFile;
        QHash<int, QByteArray> resourceData;
    };
    struct Collection
    {
        PhotoCollection value; // without children and counts
        QString parent;
        QStringList members;
    };
    struct Pending;

    std::optional<Entry> entryOf(const QString &localIdentifier) const;
    static QString videoPathOf(const Entry &entry);
    void count(Call call) const;
    PhotoAsset published(const Entry &entry) const;
    Script scriptFor(RequestKind kind, const QString &localIdentifier) const;
    bool matches(const PhotoAsset &asset, const AssetFilter &filter) const;
    QList<PhotoAsset> smartMembers(SmartAlbum album, const AssetFilter &filter) const;
    QList<PhotoCollection> childrenOf(const QString &parent) const;
    int memberCount(const Collection &collection) const;
    ImageRequestID startDownload(RequestKind kind, const QString &localIdentifier, bool remote, bool networkAllowed,
                                 const DownloadProgressHandler &progress,
                                 std::function<void(const std::optional<PhotoError> &, bool cancelled)> finish);
    void finishPending(ImageRequestID id, const std::optional<PhotoError> &error, bool cancelled);
    void cancelPending(ImageRequestID id);

    Scheduler &m_scheduler;
    mutable QMutex m_mutex;
    QHash<QString, Entry> m_assets;
    QStringList m_assetOrder;
    QHash<QString, Collection> m_collections;
    QStringList m_collectionOrder;
    QHash<SmartAlbum, QStringList> m_smartMembers;
    AuthorizationStatus m_status = AuthorizationStatus::authorized;
    QHash<QString, AuthorizationStatus> m_rootStatus;
    QString m_root;
    bool m_rootMissing = false;
    LibraryState m_state = LibraryState::ready;
    QHash<int, Script> m_scripts;
    QHash<QPair<int, QString>, Script> m_assetScripts;
    mutable QHash<int, int> m_calls;
    QList<ImageRequestID> m_cancelled;
    ImageRequestOptions m_lastImageOptions;
    int m_imageReads = 0;
    ImageRequestID m_nextRequestID = 1;
    std::map<ImageRequestID, std::shared_ptr<Pending>> m_pending;
};

} // namespace tavrino
