// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/AssetLoader.h"

#include "loading/AssetLoaderLog.h"
#include "loading/CallbackAwaiter.h"
#include "loading/MediaAvailabilityService.h"
#include "loading/PrefetchCoordinator.h"
#include "loading/PrefetchPlanning.h"
#include "loading/RequestIDBox.h"
#include "platform/photos/PhotoLibrary.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QUuid>

#include <qcorofuture.h>

#include <cmath>

namespace tavrino {

namespace {

constexpr Duration playableTimeout = std::chrono::seconds(5);
constexpr Duration bufferingPollInterval = std::chrono::milliseconds(200);
constexpr Duration livePhotoPollInterval = std::chrono::milliseconds(100);
constexpr int livePhotoPolls = 50;
constexpr double endTimeTimescale = 600.0;

// Resumes a waiting coroutine on a later turn of the event loop, never inside a library
// callback, so that the library is never re-entered from its own delivery.
template <class T>
CallbackAwaiter<T> awaitCallback(std::function<void(std::function<void(T)>)> start)
{
    return CallbackAwaiter<T>([start = std::move(start)](typename CallbackAwaiter<T>::Resume resume) {
        auto deliver = [resume](T value) {
            QMetaObject::invokeMethod(QCoreApplication::instance(),
                [resume, value = std::move(value)]() mutable { resume(std::move(value)); }, Qt::QueuedConnection);
        };
        start(deliver);
    });
}

struct ImageOutcome
{
    QImage image;
    ImageResultInfo info;
};

struct VideoOutcome
{
    std::optional<VideoFile> video;
    ImageResultInfo info;
};

std::optional<PhotoResource> firstResourceOf(const QList<PhotoResource> &resources, std::initializer_list<ResourceType> types)
{
    for (const ResourceType type : types) {
        for (const PhotoResource &resource : resources) {
            if (resource.type == type)
                return resource;
        }
    }
    return std::nullopt;
}

QString identifierAsName(const QString &localIdentifier)
{
    QString name = localIdentifier;
    return name.replace(QLatin1Char('/'), QLatin1Char('_'));
}

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

QCoro::Task<bool> probeFile(std::shared_ptr<VideoItem> item, CancelToken token)
{
    const VideoItem::Playability playability = co_await item->loadPlayability(token);
    co_return playability.playable;
}

const char *utf8(const QByteArray &bytes)
{
    return bytes.constData();
}

// The largest picture any screen can show, with room for the Ken Burns zoom.
QSize screenDecodeLimit()
{
    QSize largest;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        for (const QScreen *screen : QGuiApplication::screens())
            largest = largest.expandedTo(screen->size() * screen->devicePixelRatio());
    }
    if (largest.isEmpty())
        largest = QSize(3840, 2160);
    return largest * 1.15;
}

qint64 cachedBytes(const LoadedAsset &asset)
{
    return asset.image.sizeInBytes();
}

} // namespace

AssetLoader::AssetLoader(PhotoLibrary &library, Scheduler &scheduler, Options options, QObject *parent)
    : QObject(parent),
      m_library(&library),
      m_scheduler(scheduler),
      m_options(std::move(options)),
      m_files(std::make_shared<LoaderFiles>(m_options.temporaryParent)),
      m_assetCache(cacheCapacity, m_options.cacheByteLimit, cachedBytes)
{
    if (m_options.photoDecodeLimit.isEmpty())
        m_options.photoDecodeLimit = screenDecodeLimit();
    if (m_options.panoramaDecodeHeight <= 0)
        m_options.panoramaDecodeHeight = m_options.photoDecodeLimit.height();
    if (!m_options.playabilityProbe)
        m_options.playabilityProbe = probeFile;
    m_availabilityService = m_options.availabilityService
        ? m_options.availabilityService
        : std::make_shared<MediaAvailabilityService>(library, MediaAvailabilityService::Strategy::automatic);
    QPointer<AssetLoader> self(this);
    m_coordinator = new PrefetchCoordinator(maxParallelPrefetch, [self](MediaRef item, CancelToken token) -> QCoro::Task<> {
        if (self)
            co_await self->prefetchItem(std::move(item), std::move(token));
    }, this);
}

AssetLoader::AssetLoader(PhotoLibrary &library, Scheduler &scheduler, QObject *parent)
    : AssetLoader(library, scheduler, Options{}, parent)
{
}

AssetLoader::~AssetLoader()
{
    cleanUp();
}

// ---- core

QCoro::Task<std::optional<LoadedAsset>> AssetLoader::load(MediaRef item, bool skipStillImage,
    std::optional<double> maxVideoDuration, CancelToken token)
{
    const QString key = item.localIdentifier;
    m_currentIdentifier = key;
    if (std::optional<LoadedAsset> cached = m_assetCache.value(key)) {
        if (cached->kind == LoadedAsset::Kind::photo)
            co_return cached;
        m_assetCache.removeValue(key);
        co_return cached;
    }
    if (item.kind == MediaKind::video) {
        const auto it = m_videoURLCache.constFind(key);
        if (it != m_videoURLCache.cend() && fileExists(*it, key))
            co_return LoadedAsset::video(VideoItem::fromLocalFile(*it));
    }
    QPointer<AssetLoader> self(this);
    // A photo whose prefetch is decoding it is taken from that prefetch, never decoded twice.
    if ((item.kind == MediaKind::photo || item.kind == MediaKind::panorama) && m_prefetchingIdentifiers.contains(key)) {
        co_await prefetchEnded(key, token);
        if (!self || token.isCancelled())
            co_return std::nullopt;
        if (std::optional<LoadedAsset> prefetched = m_assetCache.value(key); prefetched && prefetched->kind == LoadedAsset::Kind::photo)
            co_return prefetched;
    }
    std::optional<LoadedAsset> result = co_await loadAsset(item, skipStillImage, maxVideoDuration, token);
    if (self && result && result->kind == LoadedAsset::Kind::photo)
        cacheAsset(*result, key);
    co_return result;
}

QCoro::Task<> AssetLoader::prefetchEnded(QString localIdentifier, CancelToken token)
{
    QMetaObject::Connection connection;
    CancelToken::Registration registration;
    co_await awaitCallback<bool>([&](std::function<void(bool)> resume) {
        connection = connect(this, &AssetLoader::prefetchingIdentifiersChanged, this, [this, localIdentifier, resume] {
            if (!m_prefetchingIdentifiers.contains(localIdentifier))
                resume(true);
        });
        registration = token.onCancel([resume] { resume(false); });
    });
    disconnect(connection);
}

QCoro::Task<std::optional<LoadedAsset>> AssetLoader::loadAsset(MediaRef item, bool skipStillImage,
    std::optional<double> maxVideoDuration, CancelToken token)
{
    if (token.isCancelled() || !m_library)
        co_return std::nullopt;
    const std::optional<PhotoAsset> asset = m_library->fetchAsset(item.localIdentifier);
    if (!asset)
        co_return std::nullopt;
    switch (item.kind) {
    case MediaKind::livePhoto:
        {
            auto awaited = co_await loadLivePhotoOrFallback(*asset, displayName(*asset), skipStillImage, token);
            co_return awaited;
        }
    case MediaKind::video:
        {
            auto awaited = co_await loadVideo(*asset, displayName(*asset), maxVideoDuration, token);
            co_return awaited;
        }
    case MediaKind::panorama:
        {
            auto awaited = co_await loadPhoto(*asset, true, token);
            co_return awaited;
        }
    case MediaKind::photo:
        break;
    }
    {
        auto awaited = co_await loadPhoto(*asset, false, token);
        co_return awaited;
    }
}

void AssetLoader::cacheAsset(const LoadedAsset &asset, const QString &localIdentifier)
{
    // The items planned for prefetching and the one on screen are protected too, so an upcoming
    // photo is never evicted before it is shown and then decoded a second time. Only the byte
    // limit overrides that, for the planned items furthest ahead.
    LRUAssetCache<LoadedAsset>::Protection protecting(m_prefetchingIdentifiers);
    protecting.keys.insert(localIdentifier);
    for (const QString &planned : std::as_const(m_plannedIdentifiers))
        protecting.keys.insert(planned);
    protecting.nearestFirst = m_plannedIdentifiers;
    if (m_currentIdentifier)
        protecting.kept = *m_currentIdentifier;
    m_assetCache.setValue(asset, localIdentifier, protecting);
}

bool AssetLoader::isCached(const QString &localIdentifier, MediaKind kind) const
{
    if (m_assetCache.contains(localIdentifier))
        return true;
    if (kind == MediaKind::livePhoto) {
        const auto it = m_livePhotoVideoURLCache.constFind(localIdentifier);
        return it != m_livePhotoVideoURLCache.cend() && fileExists(*it, localIdentifier);
    }
    if (kind == MediaKind::video) {
        const auto it = m_videoURLCache.constFind(localIdentifier);
        return it != m_videoURLCache.cend() && fileExists(*it, localIdentifier);
    }
    return false;
}

void AssetLoader::cleanUp()
{
    m_assetCache.removeAll();
    m_plannedIdentifiers.clear();
    m_currentIdentifier.reset();
    if (!m_prefetchingIdentifiers.isEmpty()) {
        m_prefetchingIdentifiers.clear();
        emit prefetchingIdentifiersChanged();
    }
    m_coordinator->cancelAll();
    for (const QString &path : std::as_const(m_livePhotoVideoURLCache))
        m_files->remove(path);
    if (!m_livePhotoVideoURLCache.isEmpty()) {
        m_livePhotoVideoURLCache.clear();
        emit livePhotoVideoURLCacheChanged();
    }
    if (!m_livePhotoExportingIdentifiers.isEmpty()) {
        m_livePhotoExportingIdentifiers.clear();
        emit livePhotoExportingIdentifiersChanged();
    }
    for (const QString &path : std::as_const(m_videoURLCache))
        m_files->remove(path);
    if (!m_videoURLCache.isEmpty()) {
        m_videoURLCache.clear();
        emit videoURLCacheChanged();
    }
    for (const QString &path : std::as_const(m_exportedVideoTempURLs))
        m_files->remove(path);
    if (!m_exportedVideoTempURLs.isEmpty()) {
        m_exportedVideoTempURLs.clear();
        emit exportedVideoTempURLsChanged();
    }
    // Clips whose write finished after their load was cancelled were never recorded; they are
    // ours all the same.
    m_files->removeAdopted();
    for (const Monitor &monitor : std::as_const(m_bufferingMonitorTasks))
        monitor.cancel->cancel();
    if (!m_bufferingMonitorTasks.isEmpty()) {
        m_bufferingMonitorTasks.clear();
        emit bufferingMonitorTasksChanged();
    }
}

QString AssetLoader::displayName(const PhotoAsset &asset)
{
    if (!asset.resources.isEmpty() && !asset.resources.first().originalFilename.isEmpty())
        return asset.resources.first().originalFilename;
    return asset.localIdentifier;
}

bool AssetLoader::fileExists(const QString &path, const QString &localIdentifier) const
{
    return m_files->owns(path, localIdentifier);
}

CancelToken::Registration AssetLoader::cancelRequestOn(const CancelToken &token, std::shared_ptr<RequestIDBox> box)
{
    QPointer<PhotoLibrary> library = m_library;
    return token.onCancel([library, box] {
        // Cancelling happens on the GUI thread, after the cancelling call has returned.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [library, box] {
            if (const auto id = box->id(); id && library)
                library->cancelImageRequest(*id);
        }, Qt::QueuedConnection);
    });
}

// ---- photos and thumbnails

QSize AssetLoader::decodeSize(const PhotoAsset &asset, bool panorama) const
{
    const int texture = std::max(1, m_options.maxTextureSize);
    const QSize textureBox(texture, texture);
    QSize size(asset.pixelWidth, asset.pixelHeight);
    // Of unknown size: the library fits the image into the box and never enlarges it.
    if (size.isEmpty())
        return m_options.fullSizePhotos ? textureBox : m_options.photoDecodeLimit.boundedTo(textureBox);
    if (!m_options.fullSizePhotos) {
        const QSize box = panorama ? QSize(INT_MAX, m_options.panoramaDecodeHeight) : m_options.photoDecodeLimit;
        if (size.width() > box.width() || size.height() > box.height())
            size = size.scaled(box, Qt::KeepAspectRatio);
    }
    if (size.width() > texture || size.height() > texture)
        size = size.scaled(textureBox, Qt::KeepAspectRatio);
    return size.expandedTo(QSize(1, 1));
}

QCoro::Task<std::optional<LoadedAsset>> AssetLoader::loadPhoto(PhotoAsset asset, bool panorama, CancelToken token)
{
    if (token.isCancelled() || !m_library)
        co_return std::nullopt;
    auto box = std::make_shared<RequestIDBox>();
    const CancelToken::Registration registration = cancelRequestOn(token, box);
    ImageRequestOptions options;
    options.deliveryMode = ImageDeliveryMode::highQualityFormat;
    options.resizeMode = ImageResizeMode::exact;
    options.networkAccessAllowed = true;
    options.synchronous = false;
    const QSize target = decodeSize(asset, panorama);
    QPointer<PhotoLibrary> library = m_library;
    const ImageOutcome outcome = co_await awaitCallback<ImageOutcome>([&](std::function<void(ImageOutcome)> resume) {
        auto resumed = std::make_shared<bool>(false);
        box->set(library->requestImage(asset, target, ContentMode::aspectFit, options,
            [resume, resumed](const QImage &image, const ImageResultInfo &info) {
                if (info.degraded || *resumed)
                    return;
                *resumed = true;
                resume({image, info});
            }));
    });
    if (outcome.info.cancelled || outcome.image.isNull())
        co_return std::nullopt;
    co_return LoadedAsset::photo(outcome.image);
}

QCoro::Task<QImage> AssetLoader::loadThumbnail(MediaRef item, QSize targetSize, CancelToken token)
{
    if (!m_library)
        co_return QImage();
    const std::optional<PhotoAsset> asset = m_library->fetchAsset(item.localIdentifier);
    if (!asset)
        co_return QImage();
    auto box = std::make_shared<RequestIDBox>();
    const CancelToken::Registration registration = cancelRequestOn(token, box);
    ImageRequestOptions options;
    options.synchronous = false;
    // An interim preview would be read only to be dropped: the thumbnail is the final image.
    options.deliveryMode = ImageDeliveryMode::highQualityFormat;
    options.resizeMode = ImageResizeMode::fast;
    options.networkAccessAllowed = true;
    QPointer<PhotoLibrary> library = m_library;
    const ImageOutcome outcome = co_await awaitCallback<ImageOutcome>([&](std::function<void(ImageOutcome)> resume) {
        auto resumed = std::make_shared<bool>(false);
        box->set(library->requestImage(*asset, targetSize, ContentMode::aspectFill, options,
            [resume, resumed](const QImage &image, const ImageResultInfo &info) {
                if (info.degraded || *resumed)
                    return;
                *resumed = true;
                resume({image, info});
            }));
    });
    co_return outcome.image;
}

std::optional<QSize> AssetLoader::pixelSize(const QString &localIdentifier) const
{
    if (!m_library)
        return std::nullopt;
    const std::optional<PhotoAsset> asset = m_library->fetchAsset(localIdentifier);
    if (!asset)
        return std::nullopt;
    return QSize(asset->pixelWidth, asset->pixelHeight);
}

// ---- prefetching

void AssetLoader::prefetch(const QList<MediaRef> &items, const std::optional<QString> &currentIdentifier,
    std::optional<double>)
{
    if (currentIdentifier)
        m_currentIdentifier = currentIdentifier;
    m_plannedIdentifiers.clear();
    for (const MediaRef &item : items)
        m_plannedIdentifiers.append(item.localIdentifier);
    QSet<QString> window(m_plannedIdentifiers.cbegin(), m_plannedIdentifiers.cend());
    if (m_currentIdentifier)
        window.insert(*m_currentIdentifier);
    removeVideoCopies([&window](const QString &localIdentifier) { return !window.contains(localIdentifier); });
    QList<MediaRef> filtered;
    for (const MediaRef &item : items) {
        if (m_assetCache.contains(item.localIdentifier))
            continue;
        if (item.kind == MediaKind::video) {
            const auto it = m_videoURLCache.constFind(item.localIdentifier);
            if (it != m_videoURLCache.cend() && fileExists(*it, item.localIdentifier))
                continue;
        }
        filtered.append(item);
    }
    const quint64 plan = m_nextPrefetchPlan++;
    [](QPointer<AssetLoader> self, QList<MediaRef> planned, quint64 sequence) -> QCoro::Task<> {
        if (!self)
            co_return;
        const PrefetchPlan ordered = co_await self->prioritizeForPrefetch(planned);
        // A plan whose check finished after a newer plan was scheduled is out of date.
        if (!self || sequence < self->m_scheduledPrefetchPlan)
            co_return;
        self->m_scheduledPrefetchPlan = sequence;
        self->m_localPrefetchIdentifiers = ordered.local;
        QSet<QString> keep;
        if (self->m_currentIdentifier)
            keep.insert(*self->m_currentIdentifier);
        self->m_coordinator->schedule(ordered.items, keep);
    }(QPointer<AssetLoader>(this), filtered, plan);
}

QCoro::Task<AssetLoader::PrefetchPlan> AssetLoader::prioritizeForPrefetch(QList<MediaRef> items)
{
    if (items.isEmpty() || !m_availabilityService)
        co_return PrefetchPlan{items, {}};
    QStringList identifiers;
    for (const MediaRef &item : items)
        identifiers.append(item.localIdentifier);
    std::shared_ptr<MediaAvailabilityServiceProtocol> service = m_availabilityService;
    const QHash<QString, bool> availability = co_await service->checkAvailability(identifiers);
    PrefetchPlan plan{orderByAvailability(items, availability), {}};
    for (auto it = availability.cbegin(); it != availability.cend(); ++it) {
        if (it.value())
            plan.local.insert(it.key());
    }
    co_return plan;
}

void AssetLoader::removeVideoCopies(const std::function<bool(const QString &localIdentifier)> &goes)
{
    bool mapChanged = false;
    for (auto it = m_videoURLCache.begin(); it != m_videoURLCache.end();) {
        if (!goes(it.key())) {
            ++it;
            continue;
        }
        m_files->remove(*it);
        it = m_videoURLCache.erase(it);
        mapChanged = true;
    }
    // Older copies of an item whose map entry a newer copy replaced go with it.
    const qsizetype removed = m_exportedVideoTempURLs.removeIf([&](const QString &path) {
        const QString owner = m_files->ownerOf(path);
        if (!owner.isEmpty() && !goes(owner))
            return false;
        m_files->remove(path);
        return true;
    });
    if (mapChanged)
        emit videoURLCacheChanged();
    if (removed > 0)
        emit exportedVideoTempURLsChanged();
}

bool AssetLoader::prefetchCopyFits(bool reachingTheLimit) const
{
    const qint64 used = m_files->bytesInUse();
    const qint64 free = m_files->freeBytes();
    return (reachingTheLimit ? used <= m_options.prefetchCopyLimit : used < m_options.prefetchCopyLimit)
        && (free < 0 || free >= m_options.freeSpaceReserve);
}

DownloadProgressHandler AssetLoader::prefetchCopyBound() const
{
    return [files = m_files, limit = m_options.prefetchCopyLimit, reserve = m_options.freeSpaceReserve](
               double, const std::optional<PhotoError> &, bool &stop) {
        const qint64 free = files->freeBytes();
        if (files->bytesInUse() > limit || (free >= 0 && free < reserve))
            stop = true;
    };
}

void AssetLoader::setPrefetching(const QString &localIdentifier, bool prefetching)
{
    const bool changed = prefetching ? !m_prefetchingIdentifiers.contains(localIdentifier)
                                     : m_prefetchingIdentifiers.contains(localIdentifier);
    if (!changed)
        return;
    if (prefetching)
        m_prefetchingIdentifiers.insert(localIdentifier);
    else
        m_prefetchingIdentifiers.remove(localIdentifier);
    emit prefetchingIdentifiersChanged();
}

QCoro::Task<> AssetLoader::prefetchItem(MediaRef item, CancelToken token)
{
    const QString key = item.localIdentifier;
    if (m_prefetchingIdentifiers.contains(key) || m_assetCache.contains(key))
        co_return;
    setPrefetching(key, true);
    QPointer<AssetLoader> self(this);
    switch (item.kind) {
    case MediaKind::video:
        co_await warmVideo(item, token);
        break;
    case MediaKind::livePhoto:
        co_await warmLivePhotoVideo(item, token);
        break;
    case MediaKind::photo:
    case MediaKind::panorama: {
        std::optional<LoadedAsset> result = co_await loadAsset(item, false, std::nullopt, token);
        if (self && !token.isCancelled() && result && result->kind == LoadedAsset::Kind::photo)
            cacheAsset(*result, key);
        break;
    }
    }
    if (self)
        setPrefetching(key, false);
}

QCoro::Task<> AssetLoader::warmVideo(MediaRef item, CancelToken token)
{
    const auto it = m_videoURLCache.constFind(item.localIdentifier);
    if ((it != m_videoURLCache.cend() && fileExists(*it, item.localIdentifier)) || !m_library)
        co_return;
    // A video on this machine plays in place when its turn comes; a copy would only fill the disk.
    if (m_localPrefetchIdentifiers.contains(item.localIdentifier) || !prefetchCopyFits())
        co_return;
    const std::optional<PhotoAsset> asset = m_library->fetchAsset(item.localIdentifier);
    if (!asset)
        co_return;
    QPointer<AssetLoader> self(this);
    const std::optional<LoadedAsset> exported = co_await exportVideoFile(*asset, displayName(*asset), prefetchCopyBound(), token);
    // A copy whose last bytes took the folder beyond its bounds does not stay.
    if (self && exported && !prefetchCopyFits(true)) {
        const QString key = item.localIdentifier;
        removeVideoCopies([&key](const QString &localIdentifier) { return localIdentifier == key; });
    }
}

QCoro::Task<> AssetLoader::warmLivePhotoVideo(MediaRef item, CancelToken token)
{
    const auto it = m_livePhotoVideoURLCache.constFind(item.localIdentifier);
    if ((it != m_livePhotoVideoURLCache.cend() && fileExists(*it, item.localIdentifier))
        || m_livePhotoExportingIdentifiers.contains(item.localIdentifier) || !m_library) {
        co_return;
    }
    const std::optional<PhotoAsset> asset = m_library->fetchAsset(item.localIdentifier);
    if (!asset)
        co_return;
    co_await loadLivePhotoOrFallback(*asset, QString(), true, token);
}

// ---- videos

QCoro::Task<std::optional<LoadedAsset>> AssetLoader::loadVideo(PhotoAsset asset, QString name,
    std::optional<double> maxDuration, CancelToken token)
{
    if (token.isCancelled())
        co_return std::nullopt;
    const QByteArray n = name.toUtf8();
    if (maxDuration && *maxDuration > 0.0 && asset.duration > 0.0) {
        double share = 100.0;
        if (asset.duration > *maxDuration) {
            const double ratio = std::min(1.0, 1.5 * *maxDuration / asset.duration);
            share = ratio <= 0.05 ? 5.0 : 100.0 * ratio;
        }
        qCInfo(lcAssetLoader).noquote() << QString::asprintf("[%s] Streaming: need %ld%% of video for %ss (total: %ss)",
            utf8(n), long(share), qUtf8Printable(formatSeconds(*maxDuration)), qUtf8Printable(formatSeconds(asset.duration)));
    }
    QPointer<AssetLoader> self(this);
    if (std::optional<LoadedAsset> streamed = co_await requestPlayerItemStreaming(asset, name, maxDuration, token))
        co_return streamed;
    if (!self || token.isCancelled())
        co_return std::nullopt;
    qCInfo(lcAssetLoader).noquote()
        << QString::asprintf("[%s] Streaming: requestPlayerItem failed, falling back to full download", utf8(n));

    for (int attempt = 0;;) {
        if (std::optional<LoadedAsset> downloaded = co_await requestAVAssetVideo(asset, name, token))
            co_return downloaded;
        if (!self || token.isCancelled())
            co_return std::nullopt;
        qCInfo(lcAssetLoader).noquote() << QString::asprintf(
            "[%s] requestAVAsset failed, trying local export via PHAssetResourceManager\u2026", utf8(n));
        if (std::optional<LoadedAsset> exported = co_await exportVideoLocally(asset, name, token))
            co_return exported;
        if (!self)
            co_return std::nullopt;
        qCCritical(lcAssetLoader).noquote() << QString::asprintf("[%s] All video loading strategies failed (attempt %ld/%ld)",
            utf8(n), long(attempt + 1), long(maxVideoAttempts));
        if (attempt + 1 == maxVideoAttempts) {
            qCCritical(lcAssetLoader).noquote()
                << QString::asprintf("[%s] Video loading failed after %ld attempts", utf8(n), long(maxVideoAttempts));
            co_return std::nullopt;
        }
        ++attempt;
        if (token.isCancelled())
            co_return std::nullopt;
        const double delay = std::ldexp(1.0, attempt - 1);
        qCInfo(lcAssetLoader).noquote() << QString::asprintf("[%s] Retry %ld/%ld after %s\u2026", utf8(n), long(attempt),
            long(maxVideoAttempts - 1), qUtf8Printable(formatDuration(delay)));
        co_await m_scheduler.sleep(seconds(delay), token);
        if (!self || token.isCancelled())
            co_return std::nullopt;
    }
}

QCoro::Task<std::optional<LoadedAsset>> AssetLoader::requestPlayerItemStreaming(PhotoAsset asset, QString name,
    std::optional<double> maxDuration, CancelToken token)
{
    if (token.isCancelled() || !m_library)
        co_return std::nullopt;
    const QByteArray n = name.toUtf8();
    auto box = std::make_shared<RequestIDBox>();
    qCInfo(lcAssetLoader).noquote() << QString::asprintf("[%s] Streaming: requestPlayerItem started", utf8(n));
    QPointer<AssetLoader> self(this);
    QPointer<PhotoLibrary> library = m_library;
    std::optional<VideoFile> file;
    {
        const CancelToken::Registration registration = cancelRequestOn(token, box);
        VideoRequestOptions options;
        options.networkAccessAllowed = true;
        options.deliveryMode = VideoDeliveryMode::automatic;
        options.version = VideoVersion::current;
        file = co_await awaitCallback<std::optional<VideoFile>>([&](std::function<void(std::optional<VideoFile>)> resume) {
            auto resumed = std::make_shared<bool>(false);
            box->set(library->requestPlayerItem(asset, options,
                [resume, resumed, n](const std::optional<VideoFile> &video, const ImageResultInfo &info) {
                    if (*resumed)
                        return;
                    *resumed = true;
                    if (info.cancelled) {
                        qCDebug(lcAssetLoader).noquote() << QString::asprintf("[%s] Streaming: requestPlayerItem cancelled", utf8(n));
                        resume(std::nullopt);
                    } else if (video) {
                        qCDebug(lcAssetLoader).noquote()
                            << QString::asprintf("[%s] Streaming: requestPlayerItem returned AVPlayerItem", utf8(n));
                        resume(video);
                    } else {
                        if (info.error) {
                            qCCritical(lcAssetLoader).noquote() << QString::asprintf("[%s] Streaming: requestPlayerItem failed: %s",
                                utf8(n), qUtf8Printable(info.error->message));
                        }
                        resume(std::nullopt);
                    }
                }));
        });
    }
    if (!self || token.isCancelled() || !file)
        co_return std::nullopt;
    std::shared_ptr<VideoItem> item = VideoItem::fromLocalFile(file->filePath);
    const bool playable = co_await waitUntilPlayable(item, name, token);
    if (!self || token.isCancelled())
        co_return std::nullopt;
    if (!playable) {
        qCCritical(lcAssetLoader).noquote() << QString::asprintf(
            "[%s] Streaming: AVPlayerItem received but no data buffered after %s \u2014 falling back to full download",
            utf8(n), qUtf8Printable(formatDuration(std::chrono::duration<double>(playableTimeout).count())));
        co_return std::nullopt;
    }
    qCInfo(lcAssetLoader).noquote() << QString::asprintf("[%s] Streaming: buffering verified, playback ready", utf8(n));
    if (maxDuration && *maxDuration > 0.0) {
        const double limit = *maxDuration;
        if (asset.duration > limit) {
            item->setPreferredForwardBufferDuration(limit);
            item->setForwardPlaybackEndTime(std::round(limit * endTimeTimescale) / endTimeTimescale);
            qCInfo(lcAssetLoader).noquote() << QString::asprintf(
                "[%s] Streaming: set preferredForwardBufferDuration=%ss, forwardPlaybackEndTime=%ss", utf8(n),
                qUtf8Printable(formatSeconds(limit)), qUtf8Printable(formatSeconds(limit)));
            startBufferingMonitor(item, box->id(), name, asset.localIdentifier, limit);
        } else {
            qCDebug(lcAssetLoader).noquote() << QString::asprintf(
                "[%s] Streaming: maxDuration %ss >= video duration %ss, no limit needed", utf8(n),
                qUtf8Printable(formatSeconds(limit)), qUtf8Printable(formatSeconds(asset.duration)));
        }
    }
    co_return LoadedAsset::video(item);
}

QCoro::Task<bool> AssetLoader::waitUntilPlayable(std::shared_ptr<VideoItem> item, QString name, CancelToken token)
{
    auto probeCancel = std::make_shared<CancelSource>();
    ScheduledTimer timeout;
    CancelToken::Registration registration;
    const PlayabilityProbe probe = m_options.playabilityProbe;
    Scheduler &scheduler = m_scheduler;
    // The first of probe, timeout and cancellation decides; the others are stopped.
    const bool playable = co_await awaitCallback<bool>([&](std::function<void(bool)> resume) {
        [](PlayabilityProbe run, std::shared_ptr<VideoItem> probed, CancelToken probeToken,
            std::function<void(bool)> done) -> QCoro::Task<> {
            const bool answer = co_await run(probed, probeToken);
            done(answer);
        }(probe, item, probeCancel->token(), resume);
        timeout = scheduler.singleShot(playableTimeout, QCoreApplication::instance(), [resume] { resume(false); });
        registration = token.onCancel([resume] { resume(false); });
    });
    timeout.cancel();
    probeCancel->cancel();
    if (playable)
        qCDebug(lcAssetLoader).noquote() << QString::asprintf("[%s] Streaming: asset is playable", qUtf8Printable(name));
    co_return playable && !token.isCancelled();
}

void AssetLoader::startBufferingMonitor(std::shared_ptr<VideoItem> item, std::optional<ImageRequestID> requestID,
    const QString &name, const QString &localIdentifier, double maxDuration)
{
    if (const auto it = m_bufferingMonitorTasks.constFind(localIdentifier); it != m_bufferingMonitorTasks.cend())
        it->cancel->cancel();
    const Monitor monitor{m_nextMonitorSerial++, std::make_shared<CancelSource>()};
    m_bufferingMonitorTasks.insert(localIdentifier, monitor);
    emit bufferingMonitorTasksChanged();
    monitorBuffering(QPointer<AssetLoader>(this), &m_scheduler, std::move(item), requestID, name, localIdentifier,
        maxDuration, monitor);
}

QCoro::Task<> AssetLoader::monitorBuffering(QPointer<AssetLoader> self, Scheduler *scheduler,
    std::shared_ptr<VideoItem> item, std::optional<ImageRequestID> requestID, QString name, QString localIdentifier,
    double maxDuration, Monitor monitor)
{
    const CancelToken token = monitor.cancel->token();
    const QByteArray n = name.toUtf8();
    while (self && !token.isCancelled()) {
        co_await scheduler->sleep(bufferingPollInterval, token);
        if (!self || token.isCancelled())
            break;
        const double buffered = item->bufferedSeconds();
        if (buffered >= maxDuration) {
            qCInfo(lcAssetLoader).noquote() << QString::asprintf(
                "[%s] Streaming: buffered %ss of maxDuration %ss \u2014 sufficient data downloaded", utf8(n),
                qUtf8Printable(formatSeconds(buffered)), qUtf8Printable(formatSeconds(maxDuration)));
            if (requestID && self->m_library) {
                self->m_library->cancelImageRequest(*requestID);
                qCInfo(lcAssetLoader).noquote()
                    << QString::asprintf("[%s] Streaming: cancelled download (enough data buffered)", utf8(n));
            }
            break;
        }
    }
    if (self)
        self->monitorEnded(localIdentifier, monitor.serial);
}

void AssetLoader::monitorEnded(const QString &localIdentifier, quint64 serial)
{
    const auto it = m_bufferingMonitorTasks.constFind(localIdentifier);
    if (it == m_bufferingMonitorTasks.cend() || it->serial != serial)
        return;
    m_bufferingMonitorTasks.erase(it);
    emit bufferingMonitorTasksChanged();
}

DownloadProgressHandler AssetLoader::downloadProgressHandler(const QString &name, CancelToken token)
{
    return [n = name.toUtf8(), token](double progress, const std::optional<PhotoError> &error, bool &stop) {
        const long percent = long(progress * 100.0);
        if (token.isCancelled()) {
            qCDebug(lcAssetLoader).noquote() << QString::asprintf("[%s] Video download cancelled at %ld%%", utf8(n), percent);
            stop = true;
            return;
        }
        qCDebug(lcAssetLoader).noquote() << QString::asprintf("[%s] Video download progress: %ld%%", utf8(n), percent);
        if (error) {
            qCCritical(lcAssetLoader).noquote()
                << QString::asprintf("[%s] Video download error: %s", utf8(n), qUtf8Printable(error->message));
        }
    };
}

QCoro::Task<std::optional<LoadedAsset>> AssetLoader::requestAVAssetVideo(PhotoAsset asset, QString name, CancelToken token)
{
    if (token.isCancelled() || !m_library)
        co_return std::nullopt;
    const QByteArray n = name.toUtf8();
    auto box = std::make_shared<RequestIDBox>();
    const CancelToken::Registration registration = cancelRequestOn(token, box);
    VideoRequestOptions options;
    options.networkAccessAllowed = true;
    options.deliveryMode = VideoDeliveryMode::highQualityFormat;
    options.version = VideoVersion::current;
    options.progressHandler = downloadProgressHandler(name, token);
    QPointer<PhotoLibrary> library = m_library;
    const std::optional<VideoFile> file =
        co_await awaitCallback<std::optional<VideoFile>>([&](std::function<void(std::optional<VideoFile>)> resume) {
            auto resumed = std::make_shared<bool>(false);
            box->set(library->requestVideo(asset, options,
                [resume, resumed, n](const std::optional<VideoFile> &video, const ImageResultInfo &info) {
                    if (*resumed)
                        return;
                    *resumed = true;
                    if (info.cancelled) {
                        qCDebug(lcAssetLoader).noquote() << QString::asprintf("[%s] requestAVAsset cancelled", utf8(n));
                        resume(std::nullopt);
                        return;
                    }
                    if (!video) {
                        if (info.error) {
                            qCCritical(lcAssetLoader).noquote() << QString::asprintf("[%s] requestAVAsset failed: %s",
                                utf8(n), qUtf8Printable(info.error->message));
                        }
                        resume(std::nullopt);
                        return;
                    }
                    qCDebug(lcAssetLoader).noquote() << QString::asprintf("[%s] requestAVAsset succeeded: %s", utf8(n),
                        video->isStagedCopy ? "StagedCopy" : "LocalFile");
                    resume(video);
                }));
        });
    if (!file)
        co_return std::nullopt;
    co_return LoadedAsset::video(VideoItem::fromLocalFile(file->filePath));
}

// Writes a library resource into the loader's folder under a temporary name and renames it into
// place, so a file found there is always complete. Both log lines take the name and a text.
QCoro::Task<bool> AssetLoader::writeResourceFile(PhotoResource resource, QString finalPath, QByteArray n,
    const char *failedFormat, const char *writtenFormat, DownloadProgressHandler progress)
{
    const QString temporaryPath = m_files->temporaryPath();
    QPointer<AssetLoader> self(this);
    QPointer<PhotoLibrary> library = m_library;
    // The folder outlives the loader until the write has ended, so the write's file can go then.
    std::shared_ptr<LoaderFiles> files = m_files;
    const bool written = co_await awaitCallback<bool>([&](std::function<void(bool)> resume) {
        if (finalPath.isEmpty() || temporaryPath.isEmpty()) {
            qCCritical(lcAssetLoader).noquote() << QString::asprintf(failedFormat, utf8(n),
                "Der Ordner f\u00fcr tempor\u00e4re Dateien fehlt.");
            resume(false);
            return;
        }
        ResourceWriteOptions options;
        options.networkAccessAllowed = true;
        options.progressHandler = std::move(progress);
        auto resumed = std::make_shared<bool>(false);
        library->writeResource(resource, temporaryPath, options,
            [self, files, resume, resumed, n, temporaryPath, finalPath, failedFormat, writtenFormat,
                owner = resource.assetLocalIdentifier](const std::optional<PhotoError> &error) {
                if (*resumed)
                    return;
                *resumed = true;
                if (!self) {
                    // Nobody waits for the file any more, and nothing failed that a line could tell.
                    files->remove(temporaryPath);
                    resume(false);
                    return;
                }
                std::optional<PhotoError> failure = error;
                if (!failure && !files->adopt(temporaryPath, finalPath, owner))
                    failure = PhotoError{PhotoError::writeFailed, QStringLiteral("Die Datei konnte nicht geschrieben werden.")};
                if (failure) {
                    qCCritical(lcAssetLoader).noquote() << QString::asprintf(failedFormat, utf8(n),
                        qUtf8Printable(failure->message));
                    files->remove(temporaryPath);
                    resume(false);
                    return;
                }
                qCDebug(lcAssetLoader).noquote() << QString::asprintf(writtenFormat, utf8(n),
                    qUtf8Printable(fileNameOf(finalPath)));
                resume(true);
            });
    });
    co_return written;
}

QCoro::Task<std::optional<LoadedAsset>> AssetLoader::exportVideoLocally(PhotoAsset asset, QString name, CancelToken token)
{
    auto awaited = co_await exportVideoFile(std::move(asset), std::move(name), {}, std::move(token));
    co_return awaited;
}

QCoro::Task<std::optional<LoadedAsset>> AssetLoader::exportVideoFile(PhotoAsset asset, QString name,
    DownloadProgressHandler progress, CancelToken token)
{
    if (token.isCancelled() || !m_library)
        co_return std::nullopt;
    const QByteArray n = name.toUtf8();
    const std::optional<PhotoResource> resource = firstResourceOf(m_library->assetResources(asset.localIdentifier),
        {ResourceType::video, ResourceType::fullSizeVideo, ResourceType::pairedVideo});
    if (!resource) {
        qCCritical(lcAssetLoader).noquote() << QString::asprintf("[%s] No video resource found for asset", utf8(n));
        co_return std::nullopt;
    }
    if (token.isCancelled())
        co_return std::nullopt;
    const QString original = resource->originalFilename.isEmpty()
        ? identifierAsName(asset.localIdentifier) + QStringLiteral(".mov")
        : resource->originalFilename;
    const QString finalPath = m_files->pathFor(QStringLiteral("slideshow_")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('_') + LoaderFiles::safeBaseName(original));
    QPointer<AssetLoader> self(this);
    const bool written = co_await writeResourceFile(*resource, finalPath, n, "[%s] Local video export failed: %s",
        "[%s] Local video export succeeded: %s", std::move(progress));
    if (!self)
        co_return std::nullopt;
    if (token.isCancelled()) {
        if (written)
            m_files->remove(finalPath);
        co_return std::nullopt;
    }
    if (!written)
        co_return std::nullopt;
    m_exportedVideoTempURLs.append(finalPath);
    emit exportedVideoTempURLsChanged();
    m_videoURLCache.insert(asset.localIdentifier, finalPath);
    emit videoURLCacheChanged();
    co_return LoadedAsset::video(VideoItem::fromLocalFile(finalPath));
}

// ---- Live Photos

void AssetLoader::setLivePhotoExporting(const QString &localIdentifier, bool exporting)
{
    if (exporting == m_livePhotoExportingIdentifiers.contains(localIdentifier))
        return;
    if (exporting)
        m_livePhotoExportingIdentifiers.insert(localIdentifier);
    else
        m_livePhotoExportingIdentifiers.remove(localIdentifier);
    emit livePhotoExportingIdentifiersChanged();
}

QString AssetLoader::livePhotoFileName(const PhotoAsset &asset, const PhotoResource &resource) const
{
    const QString identifier = identifierAsName(asset.localIdentifier);
    const QString original = resource.originalFilename.isEmpty() ? identifier + QStringLiteral("_live.mov")
                                                                 : LoaderFiles::safeBaseName(resource.originalFilename);
    // The flattened identifier stays readable; the digest keeps identifiers that flatten alike apart.
    return QStringLiteral("slideshow_livephoto_") + identifier + QLatin1Char('-')
        + LoaderFiles::identifierDigest(asset.localIdentifier) + QLatin1Char('_') + original;
}

QCoro::Task<std::optional<LoadedAsset>> AssetLoader::finishLivePhoto(std::shared_ptr<VideoItem> item, PhotoAsset asset,
    bool skipStillImage, CancelToken token)
{
    if (skipStillImage)
        co_return LoadedAsset::video(std::move(item));
    QPointer<AssetLoader> self(this);
    std::optional<LoadedAsset> still = co_await loadPhoto(asset, false, token);
    if (still && still->kind == LoadedAsset::Kind::photo)
        co_return LoadedAsset::livePhotoVideo(std::move(item), still->image);
    item.reset();
    if (!self)
        co_return std::nullopt;
    {
        auto awaited = co_await loadPhoto(asset, false, token);
        co_return awaited;
    }
}

QCoro::Task<std::optional<LoadedAsset>> AssetLoader::loadLivePhotoOrFallback(PhotoAsset asset, QString name,
    bool skipStillImage, CancelToken token)
{
    if (token.isCancelled() || !m_library)
        co_return std::nullopt;
    const QString id = asset.localIdentifier;
    const QByteArray n = name.toUtf8();
    QPointer<AssetLoader> self(this);

    if (const auto it = m_livePhotoVideoURLCache.constFind(id); it != m_livePhotoVideoURLCache.cend() && fileExists(*it, id)) {
        qCDebug(lcAssetLoader).noquote() << QString::asprintf("[%s] Live Photo video cache hit: %s", utf8(n),
            qUtf8Printable(fileNameOf(*it)));
        std::shared_ptr<VideoItem> item = VideoItem::fromLocalFile(*it);
        if (token.isCancelled())
            co_return std::nullopt;
        {
            auto awaited = co_await finishLivePhoto(std::move(item), asset, skipStillImage, token);
            co_return awaited;
        }
    }

    if (m_livePhotoExportingIdentifiers.contains(id)) {
        qCDebug(lcAssetLoader).noquote()
            << QString::asprintf("[%s] Live Photo video export already in flight, waiting\u2026", utf8(n));
        for (int poll = 0; poll < livePhotoPolls; ++poll) {
            co_await m_scheduler.sleep(livePhotoPollInterval, token);
            if (!self || token.isCancelled())
                co_return std::nullopt;
            const auto it = m_livePhotoVideoURLCache.constFind(id);
            if (it != m_livePhotoVideoURLCache.cend() && fileExists(*it, id))
                {
                    auto awaited = co_await finishLivePhoto(VideoItem::fromLocalFile(*it), asset, skipStillImage, token);
                    co_return awaited;
                }
        }
    }

    const std::optional<PhotoResource> resource =
        firstResourceOf(m_library->assetResources(id), {ResourceType::pairedVideo});
    if (token.isCancelled())
        co_return std::nullopt;
    if (!resource)
        {
            auto awaited = co_await loadPhoto(asset, false, token);
            co_return awaited;
        }

    const QString path = m_files->pathFor(livePhotoFileName(asset, *resource));
    if (!path.isEmpty() && fileExists(path, id)) {
        qCDebug(lcAssetLoader).noquote() << QString::asprintf("[%s] Live Photo video reusing existing file: %s", utf8(n),
            qUtf8Printable(fileNameOf(path)));
        m_livePhotoVideoURLCache.insert(id, path);
        emit livePhotoVideoURLCacheChanged();
        std::shared_ptr<VideoItem> item = VideoItem::fromLocalFile(path);
        if (token.isCancelled())
            co_return std::nullopt;
        {
            auto awaited = co_await finishLivePhoto(std::move(item), asset, skipStillImage, token);
            co_return awaited;
        }
    }

    setLivePhotoExporting(id, true);
    const bool written = co_await writeResourceFile(*resource, path, n, "[%s] Live Photo paired video export failed: %s",
        "[%s] Live Photo paired video exported: %s");
    if (!self)
        co_return std::nullopt;
    setLivePhotoExporting(id, false);
    if (token.isCancelled())
        co_return std::nullopt;
    if (!written)
        {
            auto awaited = co_await loadPhoto(asset, false, token);
            co_return awaited;
        }
    m_livePhotoVideoURLCache.insert(id, path);
    emit livePhotoVideoURLCacheChanged();
    {
        auto awaited = co_await finishLivePhoto(VideoItem::fromLocalFile(path), asset, skipStillImage, token);
        co_return awaited;
    }
}

} // namespace tavrino
