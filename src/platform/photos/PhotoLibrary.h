// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/AssetFilter.h"
#include "platform/photos/ImageRequest.h"
#include "platform/photos/PhotoAsset.h"
#include "platform/photos/PhotoCollection.h"
#include "platform/photos/PhotoEnums.h"
#include "platform/photos/PhotoLibraryChange.h"
#include "platform/photos/ResourceWrite.h"
#include "platform/photos/VideoRequest.h"
#include "platform/system/CancelToken.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrino {

// The user's photo library: every question the application asks about photos and videos, and
// every request for their pixels or files, goes through this interface.
//
// Threads: the object lives on the GUI thread and emits its signals there. The queries (fetches,
// collections, state) only read the index and may be called from any thread. Asynchronous image,
// video and write requests are made on the GUI thread and deliver their results there;
// synchronous image requests may be made from any thread.
class PhotoLibrary : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~PhotoLibrary() override = default;

    // notDetermined: no library folder in use; authorized: the folder exists and can be listed;
    // denied: it is missing or unreadable. Read afresh on every call; a change the library notices
    // by itself (the folder vanishes or comes back) is announced.
    virtual AuthorizationStatus authorizationStatus() const = 0;
    // True while the library folder in use cannot be found (gone, renamed away, on a drive that is
    // unplugged), as against a folder that is there but cannot be read; both read as denied. A
    // change between the two is announced as a status change too.
    virtual bool isLibraryRootMissing() const { return false; }
    // The library folder in use (absolute), empty when there is none.
    virtual QString libraryRoot() const = 0;
    // The folder the user chose (absolute), empty when none was chosen; the folder in use differs
    // from it only while a folder for one run stands in for the choice.
    virtual QString chosenLibraryRoot() const = 0;
    // Makes `path` the library folder, remembers it and indexes it. Returns the resulting status.
    virtual AuthorizationStatus setLibraryRoot(const QString &path) = 0;
    virtual LibraryState state() const = 0;

    // One query for the whole list, in the order of first mention; duplicates collapse and
    // identifiers that name no asset are left out.
    virtual QList<PhotoAsset> fetchAssets(const QStringList &localIdentifiers) const = 0;
    // Assets created in any of the half-open ranges that pass the filter, sorted by creation
    // date, then identifier. Assets without a creation date never match.
    virtual QList<PhotoAsset> fetchAssetsInDateRanges(const QList<DateRange> &ranges,
                                                      const AssetFilter &filter) const = 0;
    // The asset with the earliest creation date (ties by identifier); none when no asset has one.
    virtual std::optional<PhotoAsset> oldestDatedAsset() const = 0;
    // The resources of one asset with their current availability; empty for unknown identifiers.
    virtual QList<PhotoResource> assetResources(const QString &localIdentifier) const = 0;

    std::optional<PhotoAsset> fetchAsset(const QString &localIdentifier) const;
    bool assetExists(const QString &localIdentifier) const { return fetchAsset(localIdentifier).has_value(); }

    // The album and folder tree in library order; empty albums and folders are left out.
    virtual QList<PhotoCollection> topLevelUserCollections() const = 0;
    // The smart albums in their fixed order, only those that hold assets.
    virtual QList<PhotoCollection> smartAlbums() const = 0;
    // None when the collection is gone; an album that exists but holds nothing has count 0.
    virtual std::optional<PhotoCollection> fetchCollection(const QString &collectionIdentifier) const = 0;
    // The assets of an album or smart album that pass the filter, in the asked order. None when
    // the collection is gone; a folder holds no assets of its own and gives an empty list.
    virtual std::optional<QList<PhotoAsset>> fetchCollectionAssets(const QString &collectionIdentifier,
                                                                   const AssetFilter &filter, AssetSort sort) const = 0;

    // Delivers the image scaled to fit (aspectFit) or fill (aspectFill) targetSize, or the full
    // image for maximumImageSize. Exactly one final (not degraded) result per request.
    virtual ImageRequestID requestImage(const PhotoAsset &asset, QSize targetSize, ContentMode contentMode,
                                        const ImageRequestOptions &options, ImageResultHandler handler) = 0;
    // A video for in-place playback ("streaming"): the library's own file of a video asset.
    virtual ImageRequestID requestPlayerItem(const PhotoAsset &asset, const VideoRequestOptions &options,
                                             VideoResultHandler handler) = 0;
    // The whole video as a local file: copied with progress into the staging cache when the
    // original is not local ("download").
    virtual ImageRequestID requestVideo(const PhotoAsset &asset, const VideoRequestOptions &options,
                                        VideoResultHandler handler) = 0;
    // Cancels an image, player-item or video request. A request that has not delivered its final
    // result then delivers it with info.cancelled set; unknown or finished ids are ignored.
    virtual void cancelImageRequest(ImageRequestID requestID) = 0;
    // Copies a resource's data (for an embedded motion-photo clip: its byte range) to
    // `filePath`, which must not exist yet (exclusive create).
    virtual void writeResource(const PhotoResource &resource, const QString &filePath,
                               const ResourceWriteOptions &options, ResourceWriteCompletion completion,
                               CancelToken token = {}) = 0;

signals:
    void libraryDidChange(const tavrino::PhotoLibraryChange &change);
    void stateChanged(tavrino::LibraryState state);
    void authorizationStatusChanged(tavrino::AuthorizationStatus status);
    // Progress of a scan: files examined so far of those found so far.
    void scanProgress(int examined, int found);
};

} // namespace tavrino
