// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/requests/FolderImageRequests.h"

#include "platform/photos/decoding/ImageDecoding.h"
#include "platform/photos/decoding/ImageFormats.h"
#include "platform/photos/decoding/ThumbnailCache.h"
#include "platform/photos/requests/FileStager.h"
#include "platform/system/ImageRelease.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <sys/stat.h>

#include <atomic>

namespace tavrino {

namespace {

// Answers image requests by locating the asset's file, decoding it or a staged copy, and calling
// the handler. An asynchronous request runs answerLocally on the pool; if the file is remote and
// may be fetched, fetch continues on the object's own thread, has the stager copy it and sends the
// copy back to the pool for decoding. Results end in deliver, whose `finished` flag admits one
// final result per request. A synchronous request bypasses pool and queue and calls its handler
// before requestImage returns. The shared Request carries the state between the steps.
PhotoError notFound()
{
    return {PhotoError::notFound, QStringLiteral("Die Datei wurde nicht gefunden.")};
}

PhotoError networkRequired()
{
    return {PhotoError::networkRequired, QStringLiteral("Das Bild liegt nicht auf diesem Rechner.")};
}

// Part of the thumbnail key, so a changed size or time misses the old entry. Both stay 0 when the
// file cannot be read.
struct FileVersion
{
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0;
};

FileVersion versionOf(const QString &filePath, bool withTime)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(filePath).constData(), &info) != 0)
        return {};
    // Seconds are widened before the multiplication: 5 s and 250 ns give 5000000250.
    return {qint64(info.st_size), withTime ? qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec : 0};
}

} // namespace

// Shared by m_requests, the pool's tasks and queued calls, so it lives until the last of them lets
// go.
struct FolderImageRequests::Request
{
    ImageRequestID id = invalidImageRequestID;
    QString localIdentifier;
    MediaType mediaType = MediaType::unknown;
    QSize target;
    ContentMode contentMode = ContentMode::aspectFit;
    ImageRequestOptions options;
    ImageResultHandler handler;
    // A copy taken when the request is made; the worker reads it without a lock, and a later
    // setMounts does not change it.
    MountClassifier mounts;
    // Atomic because it is set on the GUI thread and read by the workers between their steps.
    std::atomic<bool> cancelled{false};
    // GUI thread only.
    bool finished = false;
    // 0 means that no copy is under way; the stager's numbers begin at 1.
    quint64 fetchJob = 0;
};

// The cache and the stager are not owned here, and either may be null; their uses test for that.
FolderImageRequests::FolderImageRequests(AssetFileResolver resolver, MountClassifier mounts, ThumbnailCache *cache,
                                         FileStager *stager, QObject *parent)
    : QObject(parent),
      m_resolver(std::move(resolver)),
      m_mounts(std::move(mounts)),
      m_cache(cache),
      m_stager(stager),
      m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setObjectName(QStringLiteral("ImageRequest"));
    // One thread fewer than the machine offers, but from 2 to 4: 2 cores give 2, 4 cores give 3,
    // 16 cores give 4.
    m_pool->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 2, 4));
    ImageDecoding::raiseAllocationLimit();
}

// Flags the requests first, so running tasks give up at their next check, then waits for the pool,
// whose tasks use this object. The stager reports its cancels on a later turn, when the guarded
// pointer in fetch is already null, so the loop at the end is what informs the callers.
FolderImageRequests::~FolderImageRequests()
{
    for (const std::shared_ptr<Request> &request : std::as_const(m_requests)) {
        request->cancelled = true;
        if (request->fetchJob && m_stager)
            m_stager->cancel(request->fetchJob);
    }
    m_pool->clear();
    m_pool->waitForDone();
    // Results already on their way die with this object; every caller still hears once that its
    // request ended, on a later turn and never inside the teardown.
    for (const std::shared_ptr<Request> &request : std::as_const(m_requests)) {
        if (!request->handler)
            continue;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [handler = request->handler] {
                handler(QImage(), {false, true, false, std::nullopt});
            },
            Qt::QueuedConnection);
    }
}

ImageRequestID FolderImageRequests::nextRequestID()
{
    static std::atomic<ImageRequestID> last{invalidImageRequestID};
    ImageRequestID current = last.load();
    ImageRequestID next;
    do {
        // Wraps to 1 at the largest value instead of overflowing.
        next = current == std::numeric_limits<ImageRequestID>::max() ? 1 : current + 1;
    } while (!last.compare_exchange_weak(current, next));
    return next;
}

void FolderImageRequests::setMounts(const MountClassifier &mounts)
{
    QMutexLocker locker(&m_mountsMutex);
    // Applies to requests made from now on; those under way keep the table they copied.
    m_mounts = mounts;
}

ImageRequestID FolderImageRequests::requestImage(const PhotoAsset &asset, QSize targetSize, ContentMode contentMode,
                                                 const ImageRequestOptions &options, ImageResultHandler handler)
{
    auto request = std::make_shared<Request>();
    request->id = nextRequestID();
    request->localIdentifier = asset.localIdentifier;
    request->mediaType = asset.mediaType;
    request->target = targetSize;
    request->contentMode = contentMode;
    request->options = options;
    request->handler = std::move(handler);
    {
        QMutexLocker locker(&m_mountsMutex);
        request->mounts = m_mounts;
    }

    // Without a place for files to fetch, answerLocally cannot ask for a fetch and answers a
    // remote file from a staged copy, the cache or an error. The request never enters m_requests,
    // so cancel ignores its number.
    if (options.synchronous) {
        const std::optional<Outcome> outcome = answerLocally(*request, {}, nullptr);
        if (outcome && outcome->cacheKey && m_cache)
            m_cache->insert(*outcome->cacheKey, outcome->image);
        if (request->handler)
            request->handler(outcome ? outcome->image : QImage(),
                             outcome ? outcome->info : ImageResultInfo{false, false, true, networkRequired()});
        return request->id;
    }

    // Entered before the task starts; cancel and the destructor find open requests here until
    // deliver removes them.
    m_requests.insert(request->id, request);
    m_pool->start([this, request] {
        // Whoever set the flag also sees to the cancelled result, so the task can simply leave.
        if (request->cancelled)
            return;
        const bool previews = request->options.deliveryMode == ImageDeliveryMode::opportunistic;
        AssetFiles remoteFiles;
        const std::optional<Outcome> outcome = answerLocally(
            *request,
            [&](const QImage &preview) {
                if (previews)
                    post(request, preview, {true, false, false, std::nullopt});
            },
            &remoteFiles);
        // No outcome means that the file is remote and may be fetched. The stager and `fetchJob`
        // belong to the GUI thread, so fetch is queued there.
        if (outcome)
            finishOnPool(request, *outcome);
        else
            QMetaObject::invokeMethod(
                this, [this, request, remoteFiles] { fetch(request, remoteFiles); }, Qt::QueuedConnection);
    });
    return request->id;
}

// Tries the cheapest sources first and returns nothing only after filling `toFetch`. Runs on a
// pool thread, or on the caller's for a synchronous request.
std::optional<FolderImageRequests::Outcome> FolderImageRequests::answerLocally(
    const Request &request, const std::function<void(const QImage &)> &preview, AssetFiles *toFetch) const
{
    const std::optional<AssetFiles> files = m_resolver ? m_resolver(request.localIdentifier) : std::nullopt;
    if (!files)
        return Outcome{{}, {false, false, false, notFound()}};
    // Comes before locate, whose stat could report the file as missing instead.
    if (files->disconnected)
        return Outcome{{}, {false, false, false, storageNotConnectedError()}};
    // A file already marked sparse counts as remote without a stat.
    const StorageLocation location = files->sparse ? StorageLocation::Remote : request.mounts.locate(files->filePath);
    if (location == StorageLocation::Missing)
        return Outcome{{}, {false, false, false, notFound()}};
    if (location == StorageLocation::Local)
        return decode(request, files->filePath, true, preview);

    // A copy fetched earlier is on this machine; the remote original is never touched here.
    const QString staged = m_stager ? m_stager->stagedCopy({files->filePath}, files->fileSize) : QString();
    if (!staged.isEmpty())
        return decode(request, staged, false, {});
    // False for every synchronous request, whatever its options say, because it passes no
    // `toFetch`.
    const bool mayFetch = request.options.networkAccessAllowed && toFetch;
    if (m_cache && ThumbnailCache::isCacheable(request.target)) {
        // This is the key decode builds for a staged copy: the recorded size, which stagedCopy has
        // checked, and time 0. A thumbnail made from a copy of 2000000 bytes is therefore still
        // found after that copy has been pruned.
        const ThumbnailCache::Key key{request.localIdentifier, request.target, request.contentMode, files->fileSize, 0};
        // A hit is returned even when a fetch is allowed, which spares the copy.
        if (std::optional<QImage> cached = m_cache->find(key))
            return Outcome{*cached, {false, false, !mayFetch, std::nullopt}};
    }
    if (!mayFetch)
        return Outcome{{}, {false, false, true, networkRequired()}};
    *toFetch = *files;
    return std::nullopt;
}

FolderImageRequests::Outcome FolderImageRequests::decode(const Request &request, const QString &filePath, bool local,
                                                         const std::function<void(const QImage &)> &preview) const
{
    // A staged copy is named by the original's recorded size; its own time says nothing.
    const FileVersion version = versionOf(filePath, local);
    const ThumbnailCache::Key key{request.localIdentifier, request.target, request.contentMode, version.size,
                                  version.modifiedNanoseconds};
    const bool cacheable = m_cache && ThumbnailCache::isCacheable(request.target);
    if (cacheable) {
        // Returned without a cache key, so the callers do not insert it again.
        if (std::optional<QImage> cached = m_cache->find(key))
            return {*cached, {}};
    }
    const ImageDeliveryMode mode = request.options.deliveryMode;
    // fastFormat takes the embedded image as its final answer, while opportunistic passes it on as
    // a preview and goes on to the full decode. Without an embedded image both decode in full.
    if (mode == ImageDeliveryMode::fastFormat || (preview && mode == ImageDeliveryMode::opportunistic)) {
        const QImage embedded = ImageDecoding::embeddedPreview(filePath, request.mediaType, request.target,
                                                               request.contentMode);
        if (!embedded.isNull()) {
            if (mode == ImageDeliveryMode::fastFormat)
                return {embedded, {}};
            preview(embedded);
        }
    }
    // Last check before the full decode, which cannot be interrupted from here.
    if (request.cancelled)
        return {{}, {false, true, false, std::nullopt}};
    const DecodedImage decoded = ImageDecoding::decode(filePath, request.mediaType, request.target, request.contentMode,
                                                       request.options.resizeMode);
    if (!decoded.succeeded())
        return {{}, {false, false, false, decoded.error()}};
    Outcome outcome{decoded.value(), {}};
    // Only a full decode carries the key; the caller does the insert, so that it can choose when.
    if (cacheable)
        outcome.cacheKey = key;
    return outcome;
}

void FolderImageRequests::fetch(const std::shared_ptr<Request> &request, const AssetFiles &files)
{
    if (request->finished || request->cancelled)
        return;
    if (!m_stager) {
        deliver(request, {}, {false, false, true, networkRequired()});
        return;
    }
    // The stager can outlive this object and still call the completion, hence the guarded pointer.
    QPointer<FolderImageRequests> self(this);
    // The source is given by path alone, as in answerLocally, so both arrive at the same staged
    // name. Videos are copied at any size, other media only up to the format limit.
    request->fetchJob = m_stager->stage(
        {files.filePath}, files.fileSize, true, {},
        [self, request](const QString &staged, const std::optional<PhotoError> &error) {
            if (!self)
                return;
            request->fetchJob = 0;
            if (error) {
                self->deliver(request, {}, {false, error->code == PhotoError::cancelled, false, error});
                return;
            }
            // The plain pointer is enough inside the task, since the destructor waits for the
            // pool.
            self->m_pool->start([self = self.data(), request, staged] {
                if (request->cancelled)
                    return;
                self->finishOnPool(request, self->decode(*request, staged, false, {}));
            });
        },
        request->mediaType == MediaType::video ? -1 : ImageFormats::maximumFileSize);
}

void FolderImageRequests::cancel(ImageRequestID requestID)
{
    const std::shared_ptr<Request> request = m_requests.value(requestID);
    // The exchange lets only the first cancel through.
    if (!request || request->cancelled.exchange(true))
        return;
    // The stager will report this cancel as well; whichever result reaches deliver first ends the
    // request and the other is dropped.
    if (request->fetchJob && m_stager)
        m_stager->cancel(request->fetchJob);
    post(request, {}, {false, true, false, std::nullopt});
}

void FolderImageRequests::finishOnPool(const std::shared_ptr<Request> &request, const Outcome &outcome)
{
    post(request, outcome.image, outcome.info);
    // The caller has its image before the cache is written.
    if (outcome.cacheKey && m_cache)
        m_cache->insert(*outcome.cacheKey, outcome.image);
}

// May be called from any thread. Qt drops the queued call if this object is destroyed first; the
// destructor then answers the caller instead.
void FolderImageRequests::post(const std::shared_ptr<Request> &request, const QImage &image,
                               const ImageResultInfo &info)
{
    QMetaObject::invokeMethod(
        this,
        [this, request, image, info]() mutable {
            deliver(request, image, info);
            // A cancelled result, or one its receiver has let go already, ends here on the GUI
            // thread otherwise.
            releaseImageOffThread(std::move(image));
        },
        Qt::QueuedConnection);
}

void FolderImageRequests::deliver(const std::shared_ptr<Request> &request, const QImage &image,
                                  const ImageResultInfo &info)
{
    if (request->finished)
        return;
    // A preview neither finishes the request nor removes it, and after a cancel it is dropped.
    if (info.degraded) {
        if (!request->cancelled && request->handler)
            request->handler(image, info);
        return;
    }
    // Marked and removed before the handler runs, so a handler that cancels its own request finds
    // nothing to cancel.
    request->finished = true;
    m_requests.remove(request->id);
    ImageResultInfo final = info;
    if (request->cancelled && !final.cancelled) {
        // A result that crossed the cancel on its way here still reports the cancel.
        final = {false, true, false, std::nullopt};
    }
    if (request->handler)
        request->handler(final.cancelled ? QImage() : image, final);
}

} // namespace tavrino
