// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/requests/FolderVideoRequests.h"

#include "platform/media/VideoProbe.h"
#include "platform/photos/PhotosLogging.h"
#include "platform/photos/requests/FileStager.h"
#include "platform/photos/requests/FolderImageRequests.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace tavrino {

namespace {

// Turns a photo asset into a playable local video file and reports it through the caller's
// handler. start() files an entry in m_requests, resolves and locates the file, and then either
// fails, goes straight to handOut() or has the stager copy it first. handOut() probes the file and
// posts the result, and deliver() removes the entry and calls the handler. That removal is what
// limits a request to one answer, since a later result for the same id finds no entry. Cancelling
// sets a flag on the entry and stops the copy or the probe, while deliver() still does the
// reporting.
ImageResultInfo failure(PhotoError error, bool inCloud = false)
{
    // The braces evaluate left to right, so error.code is read before error is moved from.
    return {false, error.code == PhotoError::cancelled, inCloud, std::move(error)};
}

PhotoError unplayable()
{
    return {PhotoError::unreadable, QStringLiteral("Das Video ist beschädigt oder hat kein unterstütztes Format.")};
}

PhotoError notLocal()
{
    return {PhotoError::networkRequired, QStringLiteral("Das Video liegt nicht auf diesem Rechner.")};
}

} // namespace

FolderVideoRequests::FolderVideoRequests(AssetFileResolver resolver, MountClassifier mounts, FileStager *stager,
                                         QObject *parent)
    : QObject(parent),
      m_resolver(std::move(resolver)),
      m_mounts(std::move(mounts)),
      m_stager(stager),
      m_probeStart([](const QString &filePath, const CancelToken &token) {
          return QtConcurrent::run(&VideoProbe::sharedPool(),
                                   [filePath, token] { return VideoProbe::probeNow(filePath, token); });
      })
{
}

FolderVideoRequests::~FolderVideoRequests()
{
    // Results already on their way die with this object; every caller still hears once that its
    // request ended, on a later turn and never inside the teardown.
    for (const Request &request : std::as_const(m_requests)) {
        // The job id is nonzero only while a copy may be running, because handOut() resets it.
        if (request.stagingJob && m_stager)
            m_stager->cancel(request.stagingJob);
        if (!request.handler)
            continue;
        // The call is queued on the application because calls queued on this object are dropped
        // once it is destroyed. The lambda owns a copy of the handler and touches nothing of this
        // object.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [handler = request.handler] {
                handler(std::nullopt, failure({PhotoError::cancelled, QStringLiteral("Abgebrochen.")}));
            },
            Qt::QueuedConnection);
    }
}

void FolderVideoRequests::setMounts(const MountClassifier &mounts)
{
    // Applies to later requests only, since start() settles the location once, when the request is
    // made.
    m_mounts = mounts;
}

void FolderVideoRequests::setProbeStart(ProbeStart start)
{
    m_probeStart = std::move(start);
}

ImageRequestID FolderVideoRequests::requestPlayerItem(const PhotoAsset &asset, const VideoRequestOptions &options,
                                                      VideoResultHandler handler)
{
    return start(asset, options, std::move(handler), false);
}

ImageRequestID FolderVideoRequests::requestVideo(const PhotoAsset &asset, const VideoRequestOptions &options,
                                                 VideoResultHandler handler)
{
    return start(asset, options, std::move(handler), options.networkAccessAllowed);
}

ImageRequestID FolderVideoRequests::start(const PhotoAsset &asset, const VideoRequestOptions &options,
                                          VideoResultHandler handler, bool mayFetch)
{
    const ImageRequestID id = FolderImageRequests::nextRequestID();
    // The entry must exist before the first post(), because deliver() drops ids it cannot find and
    // an early failure would then never reach the handler.
    m_requests.insert(id, Request{std::move(handler), 0, false, {}});

    // A missing resolver is treated like an unknown asset and ends as not found.
    const std::optional<AssetFiles> files = m_resolver ? m_resolver(asset.localIdentifier) : std::nullopt;
    if (!files || asset.mediaType != MediaType::video) {
        post(id, std::nullopt, failure({PhotoError::notFound, QStringLiteral("Das Video wurde nicht gefunden.")}));
        return id;
    }
    if (files->disconnected) {
        post(id, std::nullopt, failure(storageNotConnectedError()));
        return id;
    }
    // A sparse file counts as remote whatever mount it lies on, so the classifier is asked only
    // about the others.
    const StorageLocation location = files->sparse ? StorageLocation::Remote : m_mounts.locate(files->filePath);
    if (location == StorageLocation::Missing) {
        post(id, std::nullopt, failure({PhotoError::notFound, QStringLiteral("Das Video wurde nicht gefunden.")}));
        return id;
    }
    if (location == StorageLocation::Local) {
        handOut(id, VideoFile{files->filePath, false});
        return id;
    }
    const ResourceWriter::Source source{files->filePath};
    // Looked up before mayFetch is checked, so requestPlayerItem() can also play a copy that an
    // earlier fetch left behind.
    const QString staged = m_stager ? m_stager->stagedCopy(source, files->fileSize) : QString();
    if (!staged.isEmpty()) {
        handOut(id, VideoFile{staged, true});
        return id;
    }
    if (!mayFetch || !m_stager) {
        post(id, std::nullopt, failure(notLocal(), true));
        return id;
    }
    FileStager::Progress progress;
    if (options.progressHandler) {
        // Passes the byte counts on as a fraction: 512 of 2048 bytes gives 0.25, and an unknown or
        // zero total gives 0.0 instead of a division by zero. The handler can end the copy through
        // stop.
        progress = [handler = options.progressHandler](qint64 copied, qint64 total, bool &stop) {
            handler(total > 0 ? double(copied) / double(total) : 0.0, std::nullopt, stop);
        };
    }
    // The stager may finish after this object is gone, so the completion checks a guarded pointer
    // before using it.
    QPointer<FolderVideoRequests> self(this);
    // The job id is kept so that cancel() and the destructor can reach the copy. A finished copy
    // is probed like a local file, and an error ends the request directly.
    m_requests[id].stagingJob = m_stager->stage(
        source, files->fileSize, true, std::move(progress),
        [self, id](const QString &filePath, const std::optional<PhotoError> &error) {
            if (!self)
                return;
            if (error)
                self->deliver(id, std::nullopt, failure(*error));
            else
                self->handOut(id, VideoFile{filePath, true});
        });
    return id;
}

void FolderVideoRequests::cancel(ImageRequestID requestID)
{
    auto it = m_requests.find(requestID);
    // A repeated cancel stops here, so the probe and the stager are told only once.
    if (it == m_requests.end() || it->cancelled)
        return;
    it->cancelled = true;
    if (it->probe)
        it->probe->cancel();
    if (it->stagingJob && m_stager) {
        // The stager answers with its own cancelled completion.
        m_stager->cancel(it->stagingJob);
        return;
    }
    // Without a running copy nothing else is certain to answer, so the cancelled result is posted
    // here. Should the probe still report afterwards, deliver() no longer finds the entry.
    post(requestID, std::nullopt, failure({PhotoError::cancelled, QStringLiteral("Abgebrochen.")}));
}

void FolderVideoRequests::handOut(ImageRequestID id, const VideoFile &video)
{
    const auto it = m_requests.find(id);
    if (it == m_requests.end())
        return;
    // The copy is over. With the old id left in place, cancel() would wait for an answer from the
    // stager instead of posting its own.
    it->stagingJob = 0;
    it->probe = std::make_shared<CancelSource>();
    const CancelToken token = it->probe->token();
    QPointer<FolderVideoRequests> self(this);
    // The application is the continuation's context: Qt 6.4 asserts when a context object dies
    // while the work runs. The requests object is checked instead. A probe that has already
    // finished runs the continuation right here, inside the call that made the request, so the
    // result is posted rather than delivered.
    m_probeStart(video.filePath, token)
        .then(QCoreApplication::instance(), [self, id, video](const VideoProbeResult &result) {
            if (!self)
                return;
            // A file that probes without error but has no video stream, such as a pure audio file,
            // is refused too.
            if (result.succeeded() && result.value().hasVideo) {
                self->post(id, video, {});
                return;
            }
            // The probe's detail goes to the log only; the caller gets the general message from
            // unplayable().
            qCInfo(lcPhotoLibrary).noquote()
                << "Not handing out an unplayable video:"
                << (result.error() ? result.error()->detail : QStringLiteral("no video stream"));
            self->post(id, std::nullopt, failure(unplayable()));
        });
}

void FolderVideoRequests::post(ImageRequestID id, const std::optional<VideoFile> &video, const ImageResultInfo &info)
{
    // Queuing keeps the handler out of the call that made the request. With this object as
    // context, the call is dropped if the object dies first.
    QMetaObject::invokeMethod(
        this, [this, id, video, info] { deliver(id, video, info); }, Qt::QueuedConnection);
}

void FolderVideoRequests::deliver(ImageRequestID id, const std::optional<VideoFile> &video, const ImageResultInfo &info)
{
    const auto it = m_requests.constFind(id);
    if (it == m_requests.constEnd())
        return;
    // Handler and flag are copied out because erasing invalidates the iterator. The entry goes
    // before the handler runs, so a handler may make or cancel requests without disturbing this
    // one.
    const VideoResultHandler handler = it->handler;
    const bool cancelled = it->cancelled;
    m_requests.erase(it);
    if (!handler)
        return;
    // A result that crossed the cancel on its way here still reports the cancel.
    if (cancelled && !info.cancelled)
        handler(std::nullopt, failure({PhotoError::cancelled, QStringLiteral("Abgebrochen.")}));
    else
        handler(video, info);
}

} // namespace tavrino
