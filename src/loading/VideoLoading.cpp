// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/VideoLoading.h"

#include "loading/AssetLoader.h"
#include "loading/AssetLoaderLog.h"
#include "loading/LibraryRequest.h"
#include "loading/LoaderContext.h"
#include "loading/ResourceFileWriter.h"

#include <QUuid>

#include <cmath>

namespace tavrino {

namespace {

// Turns a video asset into a playable LoadedAsset, trying a streaming request first and then
// rounds of a full library request followed by a file export. A step that yields nullopt hands
// over to the next one, unless the token is cancelled or the loader is gone. Coroutines that use
// members after a suspension hold a QPointer to the loader and check it first. Exported files are
// recorded in a map by identifier and in a list of paths, which the removal methods work through.
// Buffering monitors run beside playback and are tracked by identifier and serial.
constexpr Duration playableTimeout = std::chrono::seconds(5);
constexpr Duration bufferingPollInterval = std::chrono::milliseconds(200);
// End times are rounded to whole steps of 1/600 s: a limit of 3.3333 s is 1999.98 steps, so it
// becomes 2000 / 600 s.
constexpr double endTimeTimescale = 600.0;

} // namespace

// Streaming is tried once; only the full request and the export are repeated. The duration limit
// reaches the streaming step alone, so a video from the later steps comes without an end time.
QCoro::Task<std::optional<LoadedAsset>> VideoLoading::loadVideo(PhotoAsset asset, QString name,
                                                                std::optional<double> maxDuration, CancelToken token)
{
    if (token.isCancelled())
        co_return std::nullopt;
    const QByteArray n = name.toUtf8();
    if (maxDuration && *maxDuration > 0.0 && asset.duration > 0.0) {
        double share = 100.0;
        if (asset.duration > *maxDuration) {
            // The share serves only the log line. It is the limit plus half as much again: 10 s of
            // a 60 s video gives 15 / 60 = 25 %, and 10 s of 600 s gives 2.5 %, raised to 5 %.
            const double ratio = std::min(1.0, 1.5 * *maxDuration / asset.duration);
            share = ratio <= 0.05 ? 5.0 : 100.0 * ratio;
        }
        qCInfo(lcAssetLoader).noquote() << QString::asprintf(
            "[%s] Streaming: need %ld%% of video for %ss (total: %ss)", n.constData(), long(share),
            qUtf8Printable(formatSeconds(*maxDuration)), qUtf8Printable(formatSeconds(asset.duration)));
    }
    QPointer<AssetLoader> self(&m_context.loader);
    if (std::optional<LoadedAsset> streamed = co_await requestPlayerItemStreaming(asset, name, maxDuration, token))
        co_return streamed;
    if (!self || token.isCancelled())
        co_return std::nullopt;
    qCInfo(lcAssetLoader).noquote() << QString::asprintf(
        "[%s] Streaming: requestPlayerItem failed, falling back to full download", n.constData());

    // The loop has no condition and is left only by a return: with a video, after the last
    // attempt, on cancellation or once the loader is gone.
    for (int attempt = 0;;) {
        if (std::optional<LoadedAsset> downloaded = co_await requestAVAssetVideo(asset, name, token))
            co_return downloaded;
        if (!self || token.isCancelled())
            co_return std::nullopt;
        qCInfo(lcAssetLoader).noquote() << QString::asprintf(
            "[%s] requestAVAsset failed, trying local export via PHAssetResourceManager\u2026", n.constData());
        if (std::optional<LoadedAsset> exported = co_await exportVideoLocally(asset, name, token))
            co_return exported;
        if (!self)
            co_return std::nullopt;
        const int attempts = AssetLoader::maxVideoAttempts;
        qCCritical(lcAssetLoader).noquote()
            << QString::asprintf("[%s] All video loading strategies failed (attempt %ld/%ld)", n.constData(),
                                 long(attempt + 1), long(attempts));
        // Tested before the pause, so no time is spent waiting after the last attempt. The test is
        // for equality, which needs maxVideoAttempts to be at least 1.
        if (attempt + 1 == attempts) {
            qCCritical(lcAssetLoader).noquote()
                << QString::asprintf("[%s] Video loading failed after %ld attempts", n.constData(), long(attempts));
            co_return std::nullopt;
        }
        ++attempt;
        if (token.isCancelled())
            co_return std::nullopt;
        // The pause doubles with each retry: attempt 1 waits 2^0 = 1 s, attempt 2 waits 2 s,
        // attempt 3 would wait 4 s.
        const double delay = std::ldexp(1.0, attempt - 1);
        qCInfo(lcAssetLoader).noquote() << QString::asprintf("[%s] Retry %ld/%ld after %s\u2026", n.constData(),
                                                             long(attempt), long(attempts - 1),
                                                             qUtf8Printable(formatDuration(delay)));
        // The sleep takes the token, so both it and the loader are checked again before another
        // round starts.
        co_await m_context.scheduler.sleep(seconds(delay), token);
        if (!self || token.isCancelled())
            co_return std::nullopt;
    }
}

// Succeeds only if the library delivers a file and the item made from it proves playable in time.
// Every other outcome is nullopt, which sends loadVideo() on to the full request.
QCoro::Task<std::optional<LoadedAsset>> VideoLoading::requestPlayerItemStreaming(PhotoAsset asset, QString name,
                                                                                 std::optional<double> maxDuration,
                                                                                 CancelToken token)
{
    if (token.isCancelled() || !m_context.library)
        co_return std::nullopt;
    const QByteArray n = name.toUtf8();
    qCInfo(lcAssetLoader).noquote() << QString::asprintf("[%s] Streaming: requestPlayerItem started", n.constData());
    QPointer<AssetLoader> self(&m_context.loader);
    QPointer<PhotoLibrary> library = m_context.library;
    VideoRequestOptions options;
    options.networkAccessAllowed = true;
    options.deliveryMode = VideoDeliveryMode::automatic;
    options.version = VideoVersion::current;
    const LibraryOutcome<std::optional<VideoFile>> outcome = co_await awaitLibraryRequest<std::optional<VideoFile>>(
        library, token, [&](LibraryResultHandler<std::optional<VideoFile>> handler) {
            return library->requestPlayerItem(asset, options, std::move(handler));
        });
    // Cancellation is tested first, so a cancelled request is logged as such even if it also
    // carries an error.
    if (outcome.info.cancelled) {
        qCDebug(lcAssetLoader).noquote() << QString::asprintf("[%s] Streaming: requestPlayerItem cancelled",
                                                              n.constData());
    } else if (outcome.result) {
        qCDebug(lcAssetLoader).noquote() << QString::asprintf("[%s] Streaming: requestPlayerItem returned AVPlayerItem",
                                                              n.constData());
    } else if (outcome.info.error) {
        qCCritical(lcAssetLoader).noquote() << QString::asprintf(
            "[%s] Streaming: requestPlayerItem failed: %s", n.constData(), qUtf8Printable(outcome.info.error->message));
    }
    if (!self || token.isCancelled() || outcome.info.cancelled || !outcome.result)
        co_return std::nullopt;
    std::shared_ptr<VideoItem> item = VideoItem::fromLocalFile(outcome.result->filePath);
    // A delivered file is not yet proof of playback, so the item has to pass the probe before it
    // is returned.
    const bool playable = co_await waitUntilPlayable(item, name, token);
    if (!self || token.isCancelled())
        co_return std::nullopt;
    if (!playable) {
        qCCritical(lcAssetLoader).noquote() << QString::asprintf(
            "[%s] Streaming: AVPlayerItem received but no data buffered after %s \u2014 falling back to full download",
            n.constData(), qUtf8Printable(formatDuration(std::chrono::duration<double>(playableTimeout).count())));
        co_return std::nullopt;
    }
    qCInfo(lcAssetLoader).noquote() << QString::asprintf("[%s] Streaming: buffering verified, playback ready",
                                                         n.constData());
    if (maxDuration && *maxDuration > 0.0) {
        const double limit = *maxDuration;
        // The limit is set only on a longer video. For one of 8 s and a limit of 10 s there is
        // nothing to cut off and no monitor is needed.
        if (asset.duration > limit) {
            item->setPreferredForwardBufferDuration(limit);
            // Playback ends at the limit, so the item does not run on into data that was not
            // requested ahead.
            item->setForwardPlaybackEndTime(std::round(limit * endTimeTimescale) / endTimeTimescale);
            qCInfo(lcAssetLoader).noquote() << QString::asprintf(
                "[%s] Streaming: set preferredForwardBufferDuration=%ss, forwardPlaybackEndTime=%ss", n.constData(),
                qUtf8Printable(formatSeconds(limit)), qUtf8Printable(formatSeconds(limit)));
            // A file that is already loaded up to the limit, as one played in place from the disk
            // is, has nothing left to download: watching it would only report buffering that never
            // happened and cancel a request that has finished.
            if (item->bufferedSeconds() < limit)
                startBufferingMonitor(item, outcome.requestID, name, asset.localIdentifier, limit);
        } else {
            qCDebug(lcAssetLoader).noquote() << QString::asprintf(
                "[%s] Streaming: maxDuration %ss >= video duration %ss, no limit needed", n.constData(),
                qUtf8Printable(formatSeconds(limit)), qUtf8Printable(formatSeconds(asset.duration)));
        }
    }
    co_return LoadedAsset::video(item);
}

// Waits for one bool that three sources can deliver: the probe's answer, or false from the timeout
// or from a cancellation.
QCoro::Task<bool> VideoLoading::waitUntilPlayable(std::shared_ptr<VideoItem> item, QString name, CancelToken token)
{
    auto probeCancel = std::make_shared<CancelSource>();
    // Timer and registration live in the coroutine's frame, not in the lambda below, so they stay
    // in force while the coroutine is suspended.
    ScheduledTimer timeout;
    CancelToken::Registration registration;
    const AssetLoaderOptions::PlayabilityProbe probe = m_context.options.playabilityProbe;
    Scheduler &scheduler = m_context.scheduler;
    // The first of probe, timeout and cancellation decides; the others are stopped.
    const bool playable = co_await awaitCallback<bool>([&](std::function<void(bool)> resume) {
        // This coroutine captures nothing and takes its data as parameters. Parameters are copied
        // into its frame, whereas captures would vanish with the temporary lambda at the first
        // suspension.
        [](AssetLoaderOptions::PlayabilityProbe run, std::shared_ptr<VideoItem> probed, CancelToken probeToken,
           std::function<void(bool)> done) -> QCoro::Task<> {
            const bool answer = co_await run(probed, probeToken);
            done(answer);
        }(probe, item, probeCancel->token(), resume);
        timeout = scheduler.singleShot(playableTimeout, QCoreApplication::instance(), [resume] { resume(false); });
        registration = token.onCancel([resume] { resume(false); });
    });
    // Runs whichever source decided, so that neither the timer nor the probe goes on working for a
    // wait that is over.
    timeout.cancel();
    probeCancel->cancel();
    if (playable)
        qCDebug(lcAssetLoader).noquote() << QString::asprintf("[%s] Streaming: asset is playable",
                                                              qUtf8Printable(name));
    // A cancellation that arrives together with a positive answer still wins.
    co_return playable && !token.isCancelled();
}

// Keeps one current monitor per identifier: a new one cancels its predecessor and takes over the
// map entry.
void VideoLoading::startBufferingMonitor(std::shared_ptr<VideoItem> item, std::optional<ImageRequestID> requestID,
                                         const QString &name, const QString &localIdentifier, double maxDuration)
{
    // Only cancelled here, not erased, because the insert below overwrites the entry under the
    // same key.
    if (const auto it = m_bufferingMonitorTasks.constFind(localIdentifier); it != m_bufferingMonitorTasks.cend())
        it->cancel->cancel();
    // The serial tells this monitor from an earlier one for the same identifier, which may still
    // be finishing.
    const Monitor monitor{m_nextMonitorSerial++, std::make_shared<CancelSource>()};
    m_bufferingMonitorTasks.insert(localIdentifier, monitor);
    emit m_context.loader.bufferingMonitorTasksChanged();
    // Nobody awaits this task: a QCoro task starts at once and runs on when its handle is dropped.
    // That is why monitorBuffering() takes its arguments by value.
    monitorBuffering(std::move(item), requestID, name.toUtf8(), localIdentifier, maxDuration, monitor);
}

// Polls the item until enough is buffered, the token is cancelled or the loader is gone. Its
// shared pointer keeps the item alive for that time.
QCoro::Task<> VideoLoading::monitorBuffering(std::shared_ptr<VideoItem> item, std::optional<ImageRequestID> requestID,
                                             QByteArray n, QString localIdentifier, double maxDuration, Monitor monitor)
{
    QPointer<AssetLoader> self(&m_context.loader);
    Scheduler *scheduler = &m_context.scheduler;
    const CancelToken token = monitor.cancel->token();
    while (self && !token.isCancelled()) {
        co_await scheduler->sleep(bufferingPollInterval, token);
        // Checked again after the sleep, because the scheduler and the library are reached through
        // the loader's context.
        if (!self || token.isCancelled())
            break;
        const double buffered = item->bufferedSeconds();
        if (buffered >= maxDuration) {
            qCInfo(lcAssetLoader).noquote() << QString::asprintf(
                "[%s] Streaming: buffered %ss of maxDuration %ss \u2014 sufficient data downloaded", n.constData(),
                qUtf8Printable(formatSeconds(buffered)), qUtf8Printable(formatSeconds(maxDuration)));
            // The player has all it will show up to the limit, so the rest of the download would
            // be wasted. Without a request id there is nothing to cancel, and the monitor just
            // ends.
            if (requestID && m_context.library) {
                m_context.library->cancelImageRequest(*requestID);
                qCInfo(lcAssetLoader).noquote()
                    << QString::asprintf("[%s] Streaming: cancelled download (enough data buffered)", n.constData());
            }
            break;
        }
    }
    // Reached by every way out of the loop, including cancellation, so an ended monitor does not
    // linger in the map while the loader lives.
    if (self)
        monitorEnded(localIdentifier, monitor.serial);
}

void VideoLoading::monitorEnded(const QString &localIdentifier, quint64 serial)
{
    const auto it = m_bufferingMonitorTasks.constFind(localIdentifier);
    // If monitor 1 was replaced by monitor 2, the late end of 1 finds serial 2 and leaves the
    // entry alone. After cleanUp() there is no entry at all.
    if (it == m_bufferingMonitorTasks.cend() || it->serial != serial)
        return;
    m_bufferingMonitorTasks.erase(it);
    emit m_context.loader.bufferingMonitorTasksChanged();
}

// The handler captures the name and the token by value and not this object, so it stays valid for
// a download that outlasts VideoLoading.
DownloadProgressHandler VideoLoading::downloadProgressHandler(const QString &name, CancelToken token)
{
    return [n = name.toUtf8(), token](double progress, const std::optional<PhotoError> &error, bool &stop) {
        // The cast drops the fraction, so 0.999 is logged as 99 % and 100 % appears only at full
        // progress.
        const long percent = long(progress * 100.0);
        if (token.isCancelled()) {
            qCDebug(lcAssetLoader).noquote()
                << QString::asprintf("[%s] Video download cancelled at %ld%%", n.constData(), percent);
            // Cancellation takes effect at the next progress report, through this out parameter.
            stop = true;
            return;
        }
        qCDebug(lcAssetLoader).noquote() << QString::asprintf("[%s] Video download progress: %ld%%", n.constData(),
                                                              percent);
        // The error is only logged here; whether the request failed is decided from its outcome in
        // requestAVAssetVideo().
        if (error) {
            qCCritical(lcAssetLoader).noquote()
                << QString::asprintf("[%s] Video download error: %s", n.constData(), qUtf8Printable(error->message));
        }
    };
}

// Asks for the high-quality format and reports progress, unlike the streaming request. The file is
// returned without a playability probe, a duration limit or a buffering monitor.
QCoro::Task<std::optional<LoadedAsset>> VideoLoading::requestAVAssetVideo(PhotoAsset asset, QString name,
                                                                          CancelToken token)
{
    if (token.isCancelled() || !m_context.library)
        co_return std::nullopt;
    const QByteArray n = name.toUtf8();
    VideoRequestOptions options;
    options.networkAccessAllowed = true;
    options.deliveryMode = VideoDeliveryMode::highQualityFormat;
    options.version = VideoVersion::current;
    options.progressHandler = downloadProgressHandler(name, token);
    QPointer<PhotoLibrary> library = m_context.library;
    const LibraryOutcome<std::optional<VideoFile>> outcome = co_await awaitLibraryRequest<std::optional<VideoFile>>(
        library, token, [&](LibraryResultHandler<std::optional<VideoFile>> handler) {
            return library->requestVideo(asset, options, std::move(handler));
        });
    if (outcome.info.cancelled) {
        qCDebug(lcAssetLoader).noquote() << QString::asprintf("[%s] requestAVAsset cancelled", n.constData());
        co_return std::nullopt;
    }
    if (!outcome.result) {
        if (outcome.info.error) {
            qCCritical(lcAssetLoader).noquote() << QString::asprintf("[%s] requestAVAsset failed: %s", n.constData(),
                                                                     qUtf8Printable(outcome.info.error->message));
        }
        co_return std::nullopt;
    }
    qCDebug(lcAssetLoader).noquote() << QString::asprintf("[%s] requestAVAsset succeeded: %s", n.constData(),
                                                          outcome.result->isStagedCopy ? "StagedCopy" : "LocalFile");
    co_return LoadedAsset::video(VideoItem::fromLocalFile(outcome.result->filePath));
}

// The export as loadVideo() uses it, with an empty progress handler.
QCoro::Task<std::optional<LoadedAsset>> VideoLoading::exportVideoLocally(PhotoAsset asset, QString name,
                                                                         CancelToken token)
{
    auto awaited = co_await exportVideoFile(std::move(asset), std::move(name), {}, std::move(token));
    co_return awaited;
}

// Has the writer place a copy of the video in the loader's folder and records it only when the
// write succeeded and the token is still live.
QCoro::Task<std::optional<LoadedAsset>> VideoLoading::exportVideoFile(PhotoAsset asset, QString name,
                                                                      DownloadProgressHandler progress,
                                                                      CancelToken token)
{
    if (token.isCancelled() || !m_context.library)
        co_return std::nullopt;
    const QByteArray n = name.toUtf8();
    // The types are in order of preference, so a paired video is taken only if the asset has
    // neither of the other two.
    const std::optional<PhotoResource> resource = ResourceFileWriter::firstOf(
        m_context.library->assetResources(asset.localIdentifier),
        {ResourceType::video, ResourceType::fullSizeVideo, ResourceType::pairedVideo});
    if (!resource) {
        qCCritical(lcAssetLoader).noquote()
            << QString::asprintf("[%s] No video resource found for asset", n.constData());
        co_return std::nullopt;
    }
    if (token.isCancelled())
        co_return std::nullopt;
    // A resource without a filename is named after its asset, with .mov so that the file still has
    // an extension.
    const QString original = resource->originalFilename.isEmpty()
        ? LoaderFiles::flattenedIdentifier(asset.localIdentifier) + QStringLiteral(".mov")
        : resource->originalFilename;
    // A fresh UUID gives each export its own path, so a second export of the same asset cannot
    // overwrite a file that is still playing.
    const QString finalPath = m_context.files->pathFor(QStringLiteral("slideshow_")
                                                       + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                                       + QLatin1Char('_') + LoaderFiles::safeBaseName(original));
    QPointer<AssetLoader> self(&m_context.loader);
    const bool written = co_await m_writer.write(*resource, finalPath, n, "[%s] Local video export failed: %s",
                                                 "[%s] Local video export succeeded: %s", std::move(progress));
    if (!self)
        co_return std::nullopt;
    // The write runs to its end despite a cancellation. Its file is not yet in the map or the
    // list, so removeVideoCopies() and cleanUp() would not find it later and it must go now.
    if (token.isCancelled()) {
        if (written)
            m_context.files->remove(finalPath);
        co_return std::nullopt;
    }
    if (!written)
        co_return std::nullopt;
    // The list keeps the path of each export, while the map below keeps only the latest one per
    // identifier.
    m_exportedVideoTempURLs.append(finalPath);
    emit m_context.loader.exportedVideoTempURLsChanged();
    m_videoURLCache.insert(asset.localIdentifier, finalPath);
    emit m_context.loader.videoURLCacheChanged();
    co_return LoadedAsset::video(VideoItem::fromLocalFile(finalPath));
}

// A recorded path counts only if LoaderFiles confirms that it belongs to this identifier;
// otherwise the caller gets nullopt and the entry stays in the map.
std::optional<QString> VideoLoading::exportedFile(const QString &localIdentifier) const
{
    const auto it = m_videoURLCache.constFind(localIdentifier);
    if (it == m_videoURLCache.cend() || !m_context.files->owns(*it, localIdentifier))
        return std::nullopt;
    return *it;
}

// Removes files for the identifiers the predicate selects, first through the map and then through
// the list.
void VideoLoading::removeVideoCopies(const std::function<bool(const QString &localIdentifier)> &goes)
{
    LoaderFiles &files = *m_context.files;
    bool mapChanged = false;
    for (auto it = m_videoURLCache.begin(); it != m_videoURLCache.end();) {
        if (!goes(it.key())) {
            ++it;
            continue;
        }
        files.remove(*it);
        // erase() returns the next entry, so the iterator is advanced by hand only for entries
        // that stay.
        it = m_videoURLCache.erase(it);
        mapChanged = true;
    }
    // Older copies of an item whose map entry a newer copy replaced go with it.
    const qsizetype removed = m_exportedVideoTempURLs.removeIf([&](const QString &path) {
        const QString owner = files.ownerOf(path);
        // A path without a known owner goes whatever the predicate would say, since there is no
        // identifier to ask it about.
        if (!owner.isEmpty() && !goes(owner))
            return false;
        files.remove(path);
        return true;
    });
    // Both signals wait until map and list are updated, so a slot does not see one of them still
    // naming a removed copy.
    if (mapChanged)
        emit m_context.loader.videoURLCacheChanged();
    if (removed > 0)
        emit m_context.loader.exportedVideoTempURLsChanged();
}

// Drops the exported files and stops the monitors, with a signal only for a collection that
// changed.
void VideoLoading::cleanUp()
{
    if (m_context.files->removeEach(m_videoURLCache))
        emit m_context.loader.videoURLCacheChanged();
    if (m_context.files->removeEach(m_exportedVideoTempURLs))
        emit m_context.loader.exportedVideoTempURLsChanged();
    for (const Monitor &monitor : std::as_const(m_bufferingMonitorTasks))
        monitor.cancel->cancel();
    if (!m_bufferingMonitorTasks.isEmpty()) {
        // A monitor that ends after this finds no entry in monitorEnded(), so the change is
        // announced once for all of them.
        m_bufferingMonitorTasks.clear();
        emit m_context.loader.bufferingMonitorTasksChanged();
    }
}

} // namespace tavrino
