// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/media/VideoProbe.h"
#include "platform/photos/AssetFiles.h"
#include "platform/photos/PhotoAsset.h"
#include "platform/photos/VideoRequest.h"
#include "platform/photos/mounts/MountClassifier.h"
#include "platform/system/CancelToken.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace tavrino {

class FileStager;

// The folder library's video requests. A local video plays in place; a video on a remote mount
// or behind a cloud placeholder is first copied into the staging cache with progress (the local
// stand-in for a download), and a copy made earlier is used as if it were local. Every file is
// probed before it is handed out: one the player's probe would reject fails the request instead.
// Lives on the GUI thread; handlers run there, exactly once per request, never inside the call
// that made it.
class FolderVideoRequests : public QObject
{
    Q_OBJECT

public:
    // Starts probing a file; by default VideoProbe on its shared pool. The future may already be
    // finished when it is returned.
    using ProbeStart = std::function<QFuture<VideoProbeResult>(const QString &filePath, const CancelToken &token)>;

    FolderVideoRequests(AssetFileResolver resolver, MountClassifier mounts, FileStager *stager,
                        QObject *parent = nullptr);
    // Every request still open ends as cancelled.
    ~FolderVideoRequests() override;

    // In-place playback: the library's own file, or an earlier staged copy; a video that is not
    // on this machine fails with info.inCloud, so the caller falls back to requestVideo().
    ImageRequestID requestPlayerItem(const PhotoAsset &asset, const VideoRequestOptions &options,
                                     VideoResultHandler handler);
    // The whole video as a local file, fetched with progress when network access is allowed.
    ImageRequestID requestVideo(const PhotoAsset &asset, const VideoRequestOptions &options,
                                VideoResultHandler handler);
    // Unknown or finished ids are ignored.
    void cancel(ImageRequestID requestID);

    void setMounts(const MountClassifier &mounts);
    void setProbeStart(ProbeStart start);

private:
    struct Request
    {
        VideoResultHandler handler;
        quint64 stagingJob = 0;
        bool cancelled = false;
        std::shared_ptr<CancelSource> probe;
    };

    ImageRequestID start(const PhotoAsset &asset, const VideoRequestOptions &options, VideoResultHandler handler,
                         bool mayFetch);
    // Delivers `video` once a probe found it playable, the video error otherwise.
    void handOut(ImageRequestID id, const VideoFile &video);
    void post(ImageRequestID id, const std::optional<VideoFile> &video, const ImageResultInfo &info);
    void deliver(ImageRequestID id, const std::optional<VideoFile> &video, const ImageResultInfo &info);

    AssetFileResolver m_resolver;
    MountClassifier m_mounts;
    QPointer<FileStager> m_stager;
    QHash<ImageRequestID, Request> m_requests;
    ProbeStart m_probeStart;
};

} // namespace tavrino
