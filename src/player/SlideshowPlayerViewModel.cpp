// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/SlideshowPlayerViewModel.h"

#include "loading/PrefetchPlanning.h"
#include "model/MediaItem.h"
#include "model/MediaItemMetadata.h"
#include "model/Playlist.h"
#include "model/PlaylistSettings.h"
#include "platform/media/VideoPlayback.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/system/Clock.h"
#include "platform/system/CursorControl.h"
#include "platform/system/DisplaySleepInhibitor.h"
#include "platform/system/ImageRelease.h"
#include "platform/system/Observable.h"
#include "player/GeoDistanceService.h"
#include "player/motion/KenBurnsMotion.h"
#include "player/motion/MotionTiming.h"
#include "player/motion/PanoramaPan.h"

#include <QKeyEvent>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tavrino {

namespace {

Q_LOGGING_CATEGORY(lcPlayer, "SlideshowPlayerViewModel", QtInfoMsg)

// Stored settings are outside input: a value that is not finite and positive reads as its default.
double positiveOr(double value, double fallback)
{
    return std::isfinite(value) && value > 0.0 ? value : fallback;
}

QList<MediaRef> refsOf(const QList<MediaItem *> &items)
{
    QList<MediaRef> refs;
    for (const MediaItem *item : items) {
        if (item)
            refs << MediaRef::of(*item);
    }
    return refs;
}

} // namespace

const QString SlideshowPlayerViewModel::displaySleepReason = u"Slideshow playback active"_s;

SlideshowPlayerViewModel::SlideshowPlayerViewModel(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_transitionId(QUuid::createUuid())
{
    if (!m_services.random)
        m_services.random = [](quint32 bound) { return QRandomGenerator::global()->bounded(bound); };
    if (!m_services.videoPlayers) {
        VideoPlayback::warmUpBackend();
        Scheduler *scheduler = &m_services.scheduler;
        m_services.videoPlayers = [scheduler](std::shared_ptr<VideoItem> item, QObject *owner) -> VideoPlayer * {
            return new VideoPlayback(std::move(item), *scheduler, owner);
        };
    }

    m_engine = new SlideshowPlaybackEngine(m_services.scheduler, m_services.random, this);
    ShownVideoPlayers::Reactions reactions;
    reactions.videoEnded = [this](quint64 generation) { handleVideoEnd(generation); };
    reactions.clipEnded = [this](quint64 generation) { handleLivePhotoVideoEnd(generation); };
    reactions.failed = [this](quint64 generation, VideoPlayer *player) { handlePlayerFailed(generation, player); };
    m_players = new ShownVideoPlayers(m_services.scheduler, m_services.videoPlayers, std::move(reactions), this);
    connect(m_players, &ShownVideoPlayers::videoChanged, this, &SlideshowPlayerViewModel::currentVideoPlayerChanged);
    connect(m_players, &ShownVideoPlayers::clipChanged, this,
            &SlideshowPlayerViewModel::currentLivePhotoVideoPlayerChanged);
    m_assetLoader = new AssetLoader(m_services.library, m_services.scheduler, m_services.loaderOptions, this);
    m_route = new TravelRoute(this);
    m_overlays = new PlayerOverlays(m_services.library, m_services.scheduler, m_services.placeNames, this, this);

    MotionContext context;
    context.isPlaying = [this] { return m_engine->isPlaying(); };
    context.currentMediaKind = [this] { return m_currentMediaKind; };
    context.playlist = [this] { return playlist(); };
    m_kenBurns = new KenBurnsMotion(m_services.clock, m_services.scheduler, context, m_services.random, this);
    m_panorama = new PanoramaPan(
        m_services.clock, m_services.scheduler, context,
        [self = QPointer(this)] {
            if (self)
                self->panFinished();
        },
        this);

    m_engine->setOnItemChanged([self = QPointer(this)](MediaItem *item) {
        if (self)
            self->handleItemChanged(item);
    });
    m_engine->setOnPlaybackFinished([self = QPointer(this)] {
        if (self)
            self->handlePlaybackFinished();
    });
    connect(m_engine, &SlideshowPlaybackEngine::currentPlaylistChanged, this,
            &SlideshowPlayerViewModel::settingsChanged);
    connect(&m_services.sleepInhibitor, &DisplaySleepInhibitor::stateChanged, this,
            [this](DisplaySleepInhibitor::State state) {
                setHasAssertion(state != DisplaySleepInhibitor::State::released);
            });
    installMonitors();
}

SlideshowPlayerViewModel::~SlideshowPlayerViewModel() = default;

Playlist *SlideshowPlayerViewModel::playlist() const
{
    return m_engine->currentPlaylist();
}

double SlideshowPlayerViewModel::slideDuration() const
{
    return tavrino::slideDuration(playlist());
}

bool SlideshowPlayerViewModel::isMuted() const
{
    Playlist *current = playlist();
    return current && current->settings()->isMuted();
}

bool SlideshowPlayerViewModel::travelInfoEnabled() const
{
    Playlist *current = playlist();
    return current && current->settings()->travelInfoEnabled();
}

double SlideshowPlayerViewModel::travelInfoThresholdKm() const
{
    Playlist *current = playlist();
    return current ? positiveOr(current->settings()->travelInfoThresholdKm(), defaultTravelInfoThresholdKm)
                   : defaultTravelInfoThresholdKm;
}

bool SlideshowPlayerViewModel::skipsLivePhotoStill() const
{
    Playlist *current = playlist();
    return current && current->settings()->skipLivePhotoStill();
}

std::optional<double> SlideshowPlayerViewModel::maxVideoDuration() const
{
    Playlist *current = playlist();
    return current ? current->settings()->maxVideoDuration() : std::nullopt;
}

void SlideshowPlayerViewModel::toggleMute()
{
    Playlist *current = playlist();
    if (!current)
        return;
    PlaylistSettings *settings = current->settings();
    settings->setMuted(!settings->isMuted());
    const double volume = settings->isMuted() ? 0.0 : 1.0;
    m_players->setVolume(volume);
    emit settingsChanged();
}

void SlideshowPlayerViewModel::start(Playlist *playlist, int startAt, bool skipTitleFrame)
{
    m_pendingPlaylist = playlist;
    m_pendingStartAt = startAt;
    if (m_titleFrameShown) {
        startPlayback(playlist, startAt);
        resume();
        return;
    }

    setIfChanged(this, m_titleFrameShown, true, &SlideshowPlayerViewModel::titleFrameShownChanged);
    if (startAt <= 0 && !skipTitleFrame) {
        setShowTitleFrame(true);
        setShowControls(false);
        const QList<MediaItem *> items = playlist ? playlist->itemsByOrder() : QList<MediaItem *>();

        const auto range = MediaItemMetadata::creationDateRange(m_services.library, items);
        setIfChanged(this, m_titleFrameSubtitle,
                     range ? std::optional(MediaItemMetadata::dateRangeText(range->first, range->second))
                           : std::nullopt,
                     &SlideshowPlayerViewModel::titleFrameSubtitleChanged);

        const double duration = tavrino::slideDuration(playlist);
        QList<GeoCoordinate> coordinates;
        if (playlist && playlist->settings()->travelInfoEnabled()) {
            const double threshold = positiveOr(playlist->settings()->travelInfoThresholdKm(),
                                                defaultTravelInfoThresholdKm);
            coordinates = GeoDistanceService::coordinates(m_services.library, items, threshold);
        }
        setIfChanged(this, m_useTravelTitleFrame, !coordinates.isEmpty(),
                     &SlideshowPlayerViewModel::useTravelTitleFrameChanged);
        m_titleFrameCoordinates = coordinates;
        emit titleFrameCoordinatesChanged();
        if (!m_useTravelTitleFrame)
            loadTitleFrameThumbnails(items);

        const double frameDuration = titleFrameSeconds(duration, m_useTravelTitleFrame, m_titleFrameCoordinates.size());
        m_titleFrameTimer.cancel();
        m_titleFrameTimer = m_services.scheduler.singleShot(seconds(frameDuration), this, [this] {
            if (m_pendingPlaylist)
                dismissTitleFrame(m_pendingPlaylist, m_pendingStartAt);
        });
    } else {
        startPlayback(playlist, startAt);
        resume();
    }
    createDisplaySleepAssertion();
}

void SlideshowPlayerViewModel::loadTitleFrameThumbnails(QList<MediaItem *> items)
{
    collectThumbnails(QPointer(this), refsOf(items.first(std::min<qsizetype>(items.size(), titleFrameThumbnailLimit))));
}

QCoro::Task<> SlideshowPlayerViewModel::collectThumbnails(QPointer<SlideshowPlayerViewModel> self,
                                                          QList<MediaRef> items)
{
    QList<QImage> images;
    for (const MediaRef &item : items) {
        if (!self)
            co_return;
        QImage image = co_await self->m_assetLoader->loadThumbnail(
            item, QSize(titleFrameThumbnailSide, titleFrameThumbnailSide));
        if (!image.isNull())
            images << image;
    }
    if (!self)
        co_return;
    setIfChanged(self.data(), self->m_titleFrameThumbnails, images,
                 &SlideshowPlayerViewModel::titleFrameThumbnailsChanged);
}

void SlideshowPlayerViewModel::dismissTitleFrame(Playlist *playlist, int startAt)
{
    if (!m_showTitleFrame)
        return;
    m_titleFrameTimer.cancel();
    setShowTitleFrame(false);
    startPlayback(playlist, startAt);
    resume();
}

void SlideshowPlayerViewModel::startPlayback(Playlist *playlist, int startAt)
{
    m_engine->load(playlist, startAt);
    // Replaces the load the engine's report has just started, and reads the item when it runs.
    m_currentLoadTask.stop();
    auto cancel = std::make_shared<CancelSource>();
    m_currentLoadTask = {cancel};
    m_services.scheduler.singleShot(Duration::zero(), this, [this, cancel] {
        if (!cancel->isCancelled())
            loadAndShowItem(QPointer(this), QPointer(m_engine->currentItem()), cancel);
    });
}

void SlideshowPlayerViewModel::pause()
{
    m_engine->pause();
    m_kenBurns->pauseKenBurns();
    m_panorama->pausePanorama();
    if (VideoPlayer *video = m_players->video()) {
        video->clearForwardPlaybackEndTime();
        video->pause();
    }
    if (VideoPlayer *clip = m_players->clip())
        clip->pause();
    releaseDisplaySleepAssertion();
    setShowControls(true);
    showCursor();
}

void SlideshowPlayerViewModel::resume()
{
    m_engine->play();
    m_kenBurns->resumeKenBurns();
    m_panorama->resumePanorama();
    const bool playing = m_engine->isPlaying();
    if (VideoPlayer *video = m_players->video(); m_currentMediaKind == MediaKind::video && video) {
        video->play();
        // A video first shown while paused was never watched: without its end the show stalls.
        if (playing && !m_players->isObservingVideoEnd())
            m_players->observeVideoEnd(video, m_generation);
    } else if (VideoPlayer *clip = m_players->clip(); m_currentMediaKind == MediaKind::livePhoto && clip) {
        clip->play();
        // Without a still the clip is the slide, and only its end moves on.
        if (playing && !m_players->isObservingClipEnd() && skipsLivePhotoStill() && m_currentImage.isNull())
            m_players->observeClipEnd(clip, m_generation);
    }
    if (!m_route->hasMapRoute() && m_currentMediaKind != MediaKind::panorama && playing)
        m_engine->startSlideTimer();
    createDisplaySleepAssertion();
    scheduleControlsAutoHide();
}

void SlideshowPlayerViewModel::next()
{
    if (m_route->hasMapRoute()) {
        continueAfterMapRoute(nullptr);
        return;
    }
    m_route->setPendingBackwardMapSourceItem(nullptr);
    stopVideoPlayers();
    cancelMotion();
    m_currentLoadTask.stop();
    m_errorAutoSkipTimer.cancel();
    m_engine->next();
}

void SlideshowPlayerViewModel::previous()
{
    if (m_route->hasMapRoute()) {
        if (!m_engine->lastNavigationWasForward()) {
            continueAfterMapRoute(nullptr);
            return;
        }
        m_mapRouteTimer.cancel();
        m_route->dropForwardRoute();
        stopVideoPlayers();
        cancelMotion();
        m_errorAutoSkipTimer.cancel();
    } else {
        m_route->setPendingBackwardMapSourceItem(m_engine->currentItem());
        stopVideoPlayers();
        cancelMotion();
        m_currentLoadTask.stop();
        m_errorAutoSkipTimer.cancel();
    }
    m_engine->previous();
}

void SlideshowPlayerViewModel::installMonitors()
{
    InputMonitor *monitor = m_services.inputMonitor;
    if (!monitor)
        return;
    m_keyEventMonitor = monitor->addKeyHandler(this, {Qt::Key_Space, Qt::Key_Left, Qt::Key_Right, Qt::Key_Escape},
                                               [this](const QKeyEvent &event) { return handleKey(event); });
    m_mouseEventMonitor = monitor->addMouseHandler(this, [this](const QMouseEvent &) {
        m_services.scheduler.singleShot(Duration::zero(), this, [this] { mouseActivity(); });
        return false;
    });
}

bool SlideshowPlayerViewModel::handleKey(const QKeyEvent &event)
{
    // The action runs after the event has been consumed, and sees the state of that moment.
    const int key = event.key();
    m_services.scheduler.singleShot(Duration::zero(), this, [this, key] { keyAction(key); });
    return true;
}

void SlideshowPlayerViewModel::keyAction(int key)
{
    const bool titleFrameWaits = m_showTitleFrame && m_pendingPlaylist;
    switch (key) {
    case Qt::Key_Space:
        if (titleFrameWaits)
            dismissTitleFrame(m_pendingPlaylist, m_pendingStartAt);
        else
            togglePlayPause();
        break;
    case Qt::Key_Right:
        if (titleFrameWaits)
            dismissTitleFrame(m_pendingPlaylist, m_pendingStartAt);
        else
            next();
        break;
    case Qt::Key_Left:
        if (!m_showTitleFrame)
            previous();
        break;
    case Qt::Key_Escape:
        pause();
        emit closeRequested();
        break;
    default:
        break;
    }
}

void SlideshowPlayerViewModel::mouseActivity()
{
    // The title frame takes no input; the controls come back when the show runs.
    if (!m_showTitleFrame)
        revealControls();
}

void SlideshowPlayerViewModel::togglePlayPause()
{
    if (m_engine->isPlaying())
        pause();
    else
        resume();
}

void SlideshowPlayerViewModel::revealControls()
{
    setShowControls(true);
    showCursor();
    scheduleControlsAutoHide();
}

void SlideshowPlayerViewModel::scheduleControlsAutoHide()
{
    m_controlsTimer.cancel();
    if (!m_engine->isPlaying())
        return;
    const quint64 serial = ++m_controlsTimerSerial;
    m_controlsTimer = m_services.scheduler.singleShot(seconds(controlsAutoHideSeconds), this,
                                                      [this, serial] { hideControlsIfPlaying(serial); });
}

void SlideshowPlayerViewModel::hideControlsIfPlaying(quint64 serial)
{
    if (serial != m_controlsTimerSerial || !m_engine->isPlaying())
        return;
    setShowControls(false);
    hideCursor();
}

void SlideshowPlayerViewModel::showCursor()
{
    if (m_cursorState.isHidden) {
        m_cursorState.isHidden = false;
        m_services.cursor.showCursor();
    }
    emit cursorStateChanged();
}

void SlideshowPlayerViewModel::hideCursor()
{
    if (!m_cursorState.isHidden) {
        m_cursorState.isHidden = true;
        m_services.cursor.hideCursor();
    }
    emit cursorStateChanged();
}

void SlideshowPlayerViewModel::createDisplaySleepAssertion()
{
    if (m_hasAssertion)
        return;
    m_services.sleepInhibitor.inhibit(displaySleepReason);
    setHasAssertion(m_services.sleepInhibitor.state() != DisplaySleepInhibitor::State::released);
}

void SlideshowPlayerViewModel::releaseDisplaySleepAssertion()
{
    if (!m_hasAssertion)
        return;
    m_services.sleepInhibitor.release();
    setHasAssertion(false);
}

void SlideshowPlayerViewModel::handlePlaybackFinished()
{
    m_services.scheduler.singleShot(Duration::zero(), this, [this] { releaseDisplaySleepAssertion(); });
}

void SlideshowPlayerViewModel::handleItemChanged(MediaItem *item)
{
    if (m_route->holdsItemChanges())
        return;
    startLoad(item);
}

void SlideshowPlayerViewModel::startLoad(MediaItem *item)
{
    m_currentLoadTask.stop();
    auto cancel = std::make_shared<CancelSource>();
    m_currentLoadTask = {cancel};
    // Like every task it starts on a later turn; one replaced before then never begins.
    m_services.scheduler.singleShot(Duration::zero(), this, [this, cancel, target = QPointer(item), absent = !item] {
        if (cancel->isCancelled() || (!absent && !target))
            return;
        loadAndShowItem(QPointer(this), target, cancel);
    });
}

bool SlideshowPlayerViewModel::isCurrent(const QString &localIdentifier, const CancelSource &cancel) const
{
    const MediaItem *current = m_engine->currentItem();
    return !cancel.isCancelled() && current && current->localIdentifier() == localIdentifier;
}

QCoro::Task<> SlideshowPlayerViewModel::loadAndShowItem(QPointer<SlideshowPlayerViewModel> self,
                                                        QPointer<MediaItem> item, std::shared_ptr<CancelSource> cancel)
{
    if (!item) {
        self->clearDisplay();
        co_return;
    }
    self->prepareLoad(*item);
    if (self->routeCheck(*item))
        co_return;
    self->beginLoading(*item);

    const QString localIdentifier = item->localIdentifier();
    const MediaKind kind = item->kind();
    if (!self->isCurrent(localIdentifier, *cancel)) {
        self->cancelLoadingIndicator();
        co_return;
    }
    const bool skipStill = kind == MediaKind::livePhoto && self->skipsLivePhotoStill();
    const std::optional<double> limit = kind == MediaKind::video ? self->maxVideoDuration() : std::nullopt;

    ++self->m_loadsInFlight;
    const std::optional<LoadedAsset> result = co_await self->m_assetLoader->load(MediaRef::of(*item), skipStill, limit,
                                                                                 cancel->token());
    if (!self)
        co_return;
    --self->m_loadsInFlight;
    if (!item || !self->isCurrent(localIdentifier, *cancel)) {
        self->cancelLoadingIndicator();
        co_return;
    }
    if (result) {
        self->showLoaded(*item, *result, skipStill);
    } else {
        qCInfo(lcPlayer).noquote() << "Could not load" << localIdentifier;
        self->showFailure(kind);
        self->updateAssetSize(localIdentifier);
        self->finishLoad(*item);
    }
    self->cancelLoadingIndicator();
}

void SlideshowPlayerViewModel::clearDisplay()
{
    ++m_generation;
    setCurrentImage(QImage());
    m_players->dropClip();
    m_players->dropVideo();
}

void SlideshowPlayerViewModel::prepareLoad(MediaItem &)
{
    stopVideoPlayers();
    m_mapRouteTimer.cancel();
    m_route->clearRoute();
}

bool SlideshowPlayerViewModel::routeCheck(MediaItem &item)
{
    const bool travel = travelInfoEnabled();
    std::optional<GeoCoordinate> location;
    if (travel && m_route->skipMapRouteChecksRemaining() == 0)
        location = GeoDistanceService::coordinate(m_services.library, item);
    if (!m_route->check(item, travel, location, m_engine->lastNavigationWasForward(), travelInfoThresholdKm()))
        return false;

    ++m_generation;
    m_engine->cancelSlideTimer();
    // The motion belongs to the item on screen, which the map replaces.
    resetMotion();
    setLoading(false);
    animateTransition();
    startMapRouteTimer(slideDuration());
    cancelLoadingIndicator();
    return true;
}

void SlideshowPlayerViewModel::beginLoading(MediaItem &item)
{
    ++m_generation;
    setLoading(true);
    setLoadingError(std::nullopt);
    setCurrentMediaKind(item.kind());
    resetMotion();
    m_loadingIndicatorTask.cancel();
    setShowLoadingIndicator(false);

    if (m_assetLoader->isCached(item.localIdentifier(), item.kind()))
        return;
    if (item.kind() == MediaKind::video) {
        setShowLoadingIndicator(true);
        return;
    }
    m_loadingIndicatorTask = m_services.scheduler.singleShot(seconds(loadingIndicatorDelaySeconds), this, [this] {
        if (m_isLoading)
            setShowLoadingIndicator(true);
    });
}

void SlideshowPlayerViewModel::showLoaded(MediaItem &item, const LoadedAsset &asset, bool skipStill)
{
    updateAssetSize(item.localIdentifier());
    m_players->dropVideo();
    m_players->dropClip();

    switch (asset.kind) {
    case LoadedAsset::Kind::photo:
        setCurrentImage(asset.image);
        finishLoad(item);
        return;
    case LoadedAsset::Kind::livePhotoVideo:
        showLivePhoto(item, asset.videoItem, asset.image);
        return;
    case LoadedAsset::Kind::video:
        if (skipStill && item.kind() == MediaKind::livePhoto) {
            showLivePhoto(item, asset.videoItem, QImage());
            return;
        }
        VideoPlayer *player = makePlayer(asset.videoItem, m_currentAssetSize);
        m_engine->attachPlayer(player);
        m_players->setVideo(player);
        setCurrentImage(QImage());
        finishLoad(item);
        return;
    }
}

void SlideshowPlayerViewModel::showLivePhoto(MediaItem &item, std::shared_ptr<VideoItem> clip, const QImage &still)
{
    const QSizeF clipSize = still.size().isEmpty() ? m_currentAssetSize : QSizeF(still.size());
    VideoPlayer *player = makePlayer(std::move(clip), clipSize);
    m_engine->attachPlayer(player);
    setCurrentImage(still);
    m_players->setVideo(nullptr);
    animateTransition();
    m_players->setClip(player);
    if (m_engine->isPlaying()) {
        player->play();
        m_players->observeClipEnd(player, m_generation);
    }
    m_kenBurns->prepareKenBurns();
    m_kenBurns->startKenBurns();
    finishShowingItem(item);
    setLoading(false);
}

void SlideshowPlayerViewModel::showFailure(MediaKind kind)
{
    setCurrentImage(QImage());
    m_players->dropClip();
    m_players->dropVideo();
    setLoadingError(loadingErrorMessage(kind, m_services.library.authorizationStatus() == AuthorizationStatus::denied));
    if (m_engine->isPlaying())
        armErrorAutoSkip();
}

void SlideshowPlayerViewModel::armErrorAutoSkip()
{
    m_errorAutoSkipTimer.cancel();
    const quint64 generation = m_generation;
    m_errorAutoSkipTimer = m_services.scheduler.singleShot(seconds(slideDuration()), this, [this, generation] {
        // The engine may have moved on by itself meanwhile; skipping again would skip two.
        if (generation == m_generation)
            next();
    });
}

void SlideshowPlayerViewModel::finishLoad(MediaItem &item)
{
    animateTransition();
    m_kenBurns->prepareKenBurns();
    startMotion();
    finishShowingItem(item);
    if (m_currentMediaKind == MediaKind::panorama)
        m_engine->cancelSlideTimer();
    setLoading(false);
}

void SlideshowPlayerViewModel::startMotion()
{
    if (m_currentMediaKind == MediaKind::panorama) {
        m_panorama->startPanorama(m_currentAssetSize);
        return;
    }
    m_kenBurns->startKenBurns();
    m_panorama->resetForLoad();
}

void SlideshowPlayerViewModel::finishShowingItem(MediaItem &item)
{
    const QList<MediaItem *> upcoming = m_engine->upcomingItems(prefetchLookahead(slideDuration()));
    m_assetLoader->prefetch(refsOf(upcoming), item.localIdentifier(), maxVideoDuration());
    if (m_engine->isPlaying())
        m_engine->startSlideTimer();
    m_overlays->showItem(item, upcoming, travelInfoEnabled());
}

void SlideshowPlayerViewModel::cancelMotion()
{
    m_panorama->cancelPanorama();
    m_kenBurns->cancelKenBurns();
}

void SlideshowPlayerViewModel::resetMotion()
{
    m_panorama->resetForLoad();
    m_kenBurns->reset();
}

void SlideshowPlayerViewModel::animateTransition()
{
    m_transitionId = QUuid::createUuid();
    emit transitionIdChanged();
}

void SlideshowPlayerViewModel::cancelLoadingIndicator()
{
    m_loadingIndicatorTask.cancel();
    m_loadingIndicatorTask = {};
    setShowLoadingIndicator(false);
}

void SlideshowPlayerViewModel::updateAssetSize(const QString &localIdentifier)
{
    const std::optional<QSize> size = m_assetLoader->pixelSize(localIdentifier);
    if (size && size->width() > 0 && size->height() > 0)
        setCurrentAssetSize(QSizeF(*size));
}

QString SlideshowPlayerViewModel::loadingErrorMessage(MediaKind kind, bool libraryFolderMissing)
{
    const QString missingHint = libraryFolderMissing
        ? u"\nPrüfe die Verbindung zum Speicherort – der Mediathek-Ordner ist nicht erreichbar."_s
        : QString();
    switch (kind) {
    case MediaKind::photo:
    case MediaKind::panorama:
        return u"Foto konnte nicht geladen werden."_s + missingHint;
    case MediaKind::livePhoto:
        return u"Live Photo konnte nicht geladen werden."_s + missingHint;
    case MediaKind::video:
        break;
    }
    return u"Video konnte nicht geladen werden.\nPrüfe die Verbindung zum Speicherort – das Video ist möglicherweise "
           u"nicht auf diesem Rechner gespeichert."_s;
}

VideoPlayer *SlideshowPlayerViewModel::makePlayer(std::shared_ptr<VideoItem> item, QSizeF referenceSize)
{
    return m_players->make(std::move(item), referenceSize, m_generation);
}

void SlideshowPlayerViewModel::handlePlayerFailed(quint64 generation, VideoPlayer *player)
{
    if (generation != m_generation)
        return;
    const bool isVideo = player == m_players->video();
    const bool isClip = player == m_players->clip();
    if (!isVideo && !isClip)
        return;
    qCInfo(lcPlayer).noquote() << "The player cannot play the clip of" << toRawValue(m_currentMediaKind);
    // A Live Photo keeps its still; without one, a clip that cannot play is a failed load.
    if (isClip && !m_currentImage.isNull()) {
        m_players->stopObservingClipEnd();
        m_players->dropClip();
        return;
    }
    stopVideoPlayers();
    showFailure(isVideo ? MediaKind::video : MediaKind::livePhoto);
}

void SlideshowPlayerViewModel::videoLayerShown()
{
    VideoPlayer *video = m_players->video();
    if (!video || !m_engine->isPlaying())
        return;
    video->play();
    m_players->observeVideoEnd(video, m_generation);
}

void SlideshowPlayerViewModel::stopVideoPlayers()
{
    m_players->stop();
}

void SlideshowPlayerViewModel::handleVideoEnd(quint64 generation)
{
    if (generation == m_generation && m_engine->isPlaying())
        m_engine->next();
}

void SlideshowPlayerViewModel::handleLivePhotoVideoEnd(quint64 generation)
{
    if (generation != m_generation)
        return;
    m_players->stopObservingClipEnd();
    m_players->dropClip();
    if (skipsLivePhotoStill() && m_engine->isPlaying())
        next();
}

void SlideshowPlayerViewModel::startMapRouteTimer(double duration)
{
    m_mapRouteTimer.cancel();
    const quint64 generation = m_generation;
    m_mapRouteTimer = m_services.scheduler.singleShot(seconds(duration), this, [this, generation] {
        if (generation == m_generation)
            continueAfterMapRoute(m_route->pendingMapAutoDismissItem());
    });
}

void SlideshowPlayerViewModel::continueAfterMapRoute(MediaItem *target)
{
    m_mapRouteTimer.cancel();
    MediaItem *goal = m_route->leave(target);
    if (!goal)
        return;
    stopVideoPlayers();
    cancelMotion();
    m_currentLoadTask.stop();

    if (m_engine->currentItem() != goal) {
        const Playlist *current = playlist();
        const qsizetype index = current ? current->itemsByOrder().indexOf(goal) : -1;
        if (index >= 0) {
            m_engine->jump(int(index));
            return;
        }
    }
    startLoad(goal);
}

void SlideshowPlayerViewModel::panFinished()
{
    if (m_currentMediaKind == MediaKind::panorama && m_engine->isPlaying() && !m_route->hasMapRoute())
        next();
}

void SlideshowPlayerViewModel::cleanup()
{
    m_overlays->cleanup();
    m_currentLoadTask.stop();
    m_currentLoadTask = {};
    m_mapRouteTimer.cancel();
    m_route->clearPendingItems();
    cancelMotion();
    m_players->stopObservingEnds();
    m_controlsTimer.cancel();
    m_errorAutoSkipTimer.cancel();
    m_titleFrameTimer.cancel();
    m_assetLoader->cleanUp();
    showCursor();
    m_keyEventMonitor.remove();
    m_mouseEventMonitor.remove();
}

QVariantList SlideshowPlayerViewModel::titleFrameCoordinatePoints() const
{
    QVariantList points;
    for (const GeoCoordinate &point : m_titleFrameCoordinates)
        points << QPointF(point.longitude, point.latitude);
    return points;
}

void SlideshowPlayerViewModel::setShowControls(bool show)
{
    setIfChanged(this, m_showControls, show, &SlideshowPlayerViewModel::showControlsChanged);
}

void SlideshowPlayerViewModel::setCurrentImage(QImage image)
{
    // Comparing images would compare every pixel: any image but a second null one is news.
    if (m_currentImage.isNull() && image.isNull())
        return;
    // The picture shown before may have no other holder left, and freeing it takes a while.
    releaseImageOffThread(std::exchange(m_currentImage, std::move(image)));
    emit currentImageChanged();
}

void SlideshowPlayerViewModel::setCurrentMediaKind(MediaKind kind)
{
    setIfChanged(this, m_currentMediaKind, kind, &SlideshowPlayerViewModel::currentMediaKindChanged);
}

void SlideshowPlayerViewModel::setLoading(bool loading)
{
    setIfChanged(this, m_isLoading, loading, &SlideshowPlayerViewModel::isLoadingChanged);
}

void SlideshowPlayerViewModel::setShowLoadingIndicator(bool show)
{
    setIfChanged(this, m_showLoadingIndicator, show, &SlideshowPlayerViewModel::showLoadingIndicatorChanged);
}

void SlideshowPlayerViewModel::setLoadingError(std::optional<QString> error)
{
    setIfChanged(this, m_loadingError, std::move(error), &SlideshowPlayerViewModel::loadingErrorChanged);
}

void SlideshowPlayerViewModel::setCurrentAssetSize(QSizeF size)
{
    setIfChanged(this, m_currentAssetSize, size, &SlideshowPlayerViewModel::currentAssetSizeChanged);
}

void SlideshowPlayerViewModel::setShowTitleFrame(bool show)
{
    setIfChanged(this, m_showTitleFrame, show, &SlideshowPlayerViewModel::showTitleFrameChanged);
}

void SlideshowPlayerViewModel::setHasAssertion(bool held)
{
    setIfChanged(this, m_hasAssertion, held, &SlideshowPlayerViewModel::hasAssertionChanged);
}

} // namespace tavrino
