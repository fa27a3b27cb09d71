// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/AssetFiles.h"
#include "platform/photos/ImageRequest.h"
#include "platform/photos/PhotoAsset.h"
#include "platform/photos/decoding/ThumbnailCache.h"
#include "platform/photos/mounts/MountClassifier.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <memory>

class QThreadPool;

namespace tavrino {

class FileStager;

// The folder library's image requests: decoding on a thread pool, an embedded preview first as a
// degraded result where the delivery mode allows it, thumbnails from the cache, remote files
// fetched through the stager when network access is allowed. Lives on the GUI thread; handlers
// run there, exactly one final result per request (after a cancel, the cancelled one).
class FolderImageRequests : public QObject
{
    Q_OBJECT

public:
    FolderImageRequests(AssetFileResolver resolver, MountClassifier mounts, ThumbnailCache *cache, FileStager *stager,
                        QObject *parent = nullptr);
    // Every request still open ends as cancelled.
    ~FolderImageRequests() override;

    // Synchronous requests run on the calling thread (any thread) and call the handler once,
    // before returning; they never fetch remote data and report it as in the cloud instead.
    ImageRequestID requestImage(const PhotoAsset &asset, QSize targetSize, ContentMode contentMode,
                                const ImageRequestOptions &options, ImageResultHandler handler);
    // Unknown or finished ids are ignored. Call it on the GUI thread.
    void cancel(ImageRequestID requestID);

    void setMounts(const MountClassifier &mounts);
    int pendingCount() const { return int(m_requests.size()); }

    // Ids are unique across image, player-item and video requests, so one cancel serves all.
    static ImageRequestID nextRequestID();

private:
    struct Request;
    struct [[nodiscard]] Outcome
    {
        QImage image;
        ImageResultInfo info;
        // Set when the image belongs in the thumbnail cache.
        std::optional<ThumbnailCache::Key> cacheKey;
    };

    // Everything that can be answered without fetching. None when a remote file must be fetched
    // first: its files are then in `toFetch`; without `toFetch` nothing is fetched.
    std::optional<Outcome> answerLocally(const Request &request, const std::function<void(const QImage &)> &preview,
                                         AssetFiles *toFetch) const;
    Outcome decode(const Request &request, const QString &filePath, bool local,
                   const std::function<void(const QImage &)> &preview) const;
    void fetch(const std::shared_ptr<Request> &request, const AssetFiles &files);
    void deliver(const std::shared_ptr<Request> &request, const QImage &image, const ImageResultInfo &info);
    void finishOnPool(const std::shared_ptr<Request> &request, const Outcome &outcome);
    void post(const std::shared_ptr<Request> &request, const QImage &image, const ImageResultInfo &info);

    AssetFileResolver m_resolver;
    // Synchronous requests read it from other threads.
    mutable QMutex m_mountsMutex;
    MountClassifier m_mounts;
    ThumbnailCache *m_cache;
    QPointer<FileStager> m_stager;
    std::unique_ptr<QThreadPool> m_pool;
    QHash<ImageRequestID, std::shared_ptr<Request>> m_requests;
};

} // namespace tavrino
