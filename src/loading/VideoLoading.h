// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loading/LoadedAsset.h"
#include "platform/photos/ImageRequest.h"
#include "platform/photos/PhotoAsset.h"
#include "platform/photos/VideoRequest.h"
#include "platform/system/CancelToken.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrino {

struct LoaderContext;
class ResourceFileWriter;

// Videos: played in place while they stream under a duration limit, with a buffering monitor
// that ends the download once the limit is buffered (none when the file is loaded that far
// already); else downloaded whole, else exported into the loader's folder, with retries. Keeps
// the exported files and the running monitors.
class VideoLoading
{
public:
    VideoLoading(LoaderContext &context, ResourceFileWriter &writer) : m_context(context), m_writer(writer) {}

    // Streaming first, then the download fallbacks, in up to AssetLoader::maxVideoAttempts rounds.
    [[nodiscard]] QCoro::Task<std::optional<LoadedAsset>> loadVideo(PhotoAsset asset, QString name,
                                                                    std::optional<double> maxDuration,
                                                                    CancelToken token = {});
    [[nodiscard]] QCoro::Task<std::optional<LoadedAsset>> requestPlayerItemStreaming(PhotoAsset asset, QString name,
                                                                                     std::optional<double> maxDuration,
                                                                                     CancelToken token = {});
    [[nodiscard]] QCoro::Task<std::optional<LoadedAsset>> requestAVAssetVideo(PhotoAsset asset, QString name,
                                                                              CancelToken token = {});
    [[nodiscard]] QCoro::Task<std::optional<LoadedAsset>> exportVideoLocally(PhotoAsset asset, QString name,
                                                                             CancelToken token = {});
    // The export with a progress handler that may stop it.
    [[nodiscard]] QCoro::Task<std::optional<LoadedAsset>> exportVideoFile(PhotoAsset asset, QString name,
                                                                          DownloadProgressHandler progress,
                                                                          CancelToken token);

    // The progress handler of one download: logs each report and, once the load is cancelled,
    // sets the stop flag. Runs on the library's worker thread.
    [[nodiscard]] static DownloadProgressHandler downloadProgressHandler(const QString &name, CancelToken token);

    // The exported file of the asset, while it is still there.
    [[nodiscard]] std::optional<QString> exportedFile(const QString &localIdentifier) const;
    // Deletes the exported videos of the items for which `goes` is true.
    void removeVideoCopies(const std::function<bool(const QString &localIdentifier)> &goes);
    // Deletes every exported video and stops every buffering monitor.
    void cleanUp();

    [[nodiscard]] QHash<QString, QString> videoURLCache() const { return m_videoURLCache; }
    [[nodiscard]] QStringList exportedVideoTempURLs() const { return m_exportedVideoTempURLs; }
    [[nodiscard]] QStringList bufferingMonitorIdentifiers() const { return m_bufferingMonitorTasks.keys(); }

private:
    struct Monitor
    {
        quint64 serial = 0;
        std::shared_ptr<CancelSource> cancel;
    };

    [[nodiscard]] QCoro::Task<bool> waitUntilPlayable(std::shared_ptr<VideoItem> item, QString name, CancelToken token);
    void startBufferingMonitor(std::shared_ptr<VideoItem> item, std::optional<ImageRequestID> requestID,
                               const QString &name, const QString &localIdentifier, double maxDuration);
    QCoro::Task<> monitorBuffering(std::shared_ptr<VideoItem> item, std::optional<ImageRequestID> requestID,
                                   QByteArray n, QString localIdentifier, double maxDuration, Monitor monitor);
    void monitorEnded(const QString &localIdentifier, quint64 serial);

    LoaderContext &m_context;
    ResourceFileWriter &m_writer;
    QHash<QString, QString> m_videoURLCache;
    QStringList m_exportedVideoTempURLs;
    QHash<QString, Monitor> m_bufferingMonitorTasks;
    quint64 m_nextMonitorSerial = 1;
};

} // namespace tavrino
