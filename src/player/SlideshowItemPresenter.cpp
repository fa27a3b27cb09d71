// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/SlideshowItemPresenter.h"

#include "loading/AssetLoader.h"
#include "loading/MediaAvailabilityService.h"
#include "loading/PrefetchPlanning.h"
#include "model/MediaItem.h"
#include "model/Playlist.h"
#include "model/PlaylistSettings.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/system/ImageRelease.h"
#include "platform/system/Observable.h"
#include "player/PlayerOverlays.h"
#include "player/SlideshowPlaybackEngine.h"
#include "player/motion/KenBurnsMotion.h"
#include "player/motion/MotionTiming.h"
#include "player/motion/PanoramaPan.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tavrino {

namespace {

// Its messages are the player's, under the category that log filters name for the player.
Q_LOGGING_CATEGORY(lcPlayer, "SlideshowPlayerViewModel", QtInfoMsg)

} // namespace

// Turns the engine's current item into what the player shows. A load runs as a coroutine on a
// later turn, waits for the asset loader and ends in showLoaded or showFailure, which set the
// image and players before motion, prefetch, slide timer and overlays follow. The cancel source
// and isCurrent drop a load that was overtaken, while m_generation does the same for player
// reports and the error skip. Those reports come back through the reactions wired here and either
// move the show on, drop a clip or turn into a failure message.
SlideshowItemPresenter::SlideshowItemPresenter(Parts parts, Hooks hooks, QObject *parent)
    : QObject(parent),
      m_engine(&parts.engine),
      m_assetLoader(&parts.loader),
      m_library(parts.library),
      m_scheduler(parts.scheduler),
      m_kenBurns(&parts.kenBurns),
      m_panorama(&parts.panorama),
      m_overlays(&parts.overlays),
      m_hooks(std::move(hooks)),
      m_transitionId(QUuid::createUuid())
{
    ShownVideoPlayers::Reactions reactions;
    reactions.videoEnded = [this](quint64 generation) { handleVideoEnd(generation); };
    reactions.clipEnded = [this](quint64 generation) { handleLivePhotoVideoEnd(generation); };
    reactions.failed = [this](quint64 generation, VideoPlayer *player) { handlePlayerFailed(generation, player); };
    // The factory can be moved out because Parts was taken by value; the other parts are
    // references to objects owned elsewhere.
    m_players = new ShownVideoPlayers(m_scheduler, std::move(parts.videoPlayers), std::move(reactions), this);
}

Playlist *SlideshowItemPresenter::playlist() const
{
    return m_engine->currentPlaylist();
}

double SlideshowItemPresenter::slideDuration() const
{
    // The qualified name picks the free function; unqualified, the name would find this member,
    // which takes no argument.
    return tavrino::slideDuration(playlist());
}

bool SlideshowItemPresenter::travelInfoEnabled() const
{
    Playlist *current = playlist();
    return current && current->settings()->travelInfoEnabled();
}

bool SlideshowItemPresenter::skipsLivePhotoStill() const
{
    Playlist *current = playlist();
    return current && current->settings()->skipLivePhotoStill();
}

std::optional<double> SlideshowItemPresenter::maxVideoDuration() const
{
    // Without a playlist the answer is the same as for a playlist without a limit.
    Playlist *current = playlist();
    return current ? current->settings()->maxVideoDuration() : std::nullopt;
}

void SlideshowItemPresenter::load(MediaItem *item)
{
    // Assigning the new task only lets go of the old cancel source, so the old load has to be
    // cancelled first.
    m_currentLoadTask.stop();
    auto cancel = std::make_shared<CancelSource>();
    m_currentLoadTask = {cancel};
    // Like every task it starts on a later turn; one replaced before then never begins.
    m_scheduler.singleShot(Duration::zero(), this, [this, cancel, target = QPointer(item), absent = !item] {
        // Both a null argument and an item deleted before this turn leave target null. The absent
        // flag tells them apart: the first clears the display, the second changes nothing.
        if (cancel->isCancelled() || (!absent && !target))
            return;
        loadAndShowItem(QPointer(this), target, cancel);
    });
}

void SlideshowItemPresenter::loadCurrentItem()
{
    // Replaces the load the engine's report has just started, and reads the item when it runs.
    m_currentLoadTask.stop();
    auto cancel = std::make_shared<CancelSource>();
    m_currentLoadTask = {cancel};
    m_scheduler.singleShot(Duration::zero(), this, [this, cancel] {
        // No absent flag is needed here: the item is read in this very turn, so null means that
        // the engine has none and the display is cleared.
        if (!cancel->isCancelled())
            loadAndShowItem(QPointer(this), QPointer(m_engine->currentItem()), cancel);
    });
}

void SlideshowItemPresenter::stopLoad()
{
    // Only raises the cancel flag. A load already waiting for the loader resumes, finds itself
    // cancelled in isCurrent and leaves the display alone.
    m_currentLoadTask.stop();
}

bool SlideshowItemPresenter::isCurrent(const QString &localIdentifier, const CancelSource &cancel) const
{
    // Compares identifiers, not pointers, so two playlist entries of the same asset look equal
    // here; the cancel source is what tells their loads apart.
    const MediaItem *current = m_engine->currentItem();
    return !cancel.isCancelled() && current && current->localIdentifier() == localIdentifier;
}

// Static, with its arguments by value: they live in the coroutine's frame across the wait, and the
// QPointers turn null if the presenter or the item is deleted meanwhile.
QCoro::Task<> SlideshowItemPresenter::loadAndShowItem(QPointer<SlideshowItemPresenter> self, QPointer<MediaItem> item,
                                                      std::shared_ptr<CancelSource> cancel)
{
    if (!item) {
        self->clearDisplay();
        co_return;
    }
    // Comes before the route hook, so the previous item's video does not play on under a route
    // slide.
    self->stopVideoPlayers();
    if (self->m_hooks.showsRouteInstead(*item))
        co_return;
    self->beginLoading(*item);

    // Copied before the wait, because the item may be gone when the coroutine resumes.
    const QString localIdentifier = item->localIdentifier();
    const MediaKind kind = item->kind();
    // The hook and the change signals of beginLoading run foreign code, which may have moved the
    // engine on or stopped this load already.
    if (!self->isCurrent(localIdentifier, *cancel)) {
        self->cancelLoadingIndicator();
        co_return;
    }
    // Read once before the wait, so that the request to the loader and the later choice in
    // showLoaded agree even if the setting changes in between.
    const bool skipStill = kind == MediaKind::livePhoto && self->skipsLivePhotoStill();
    const std::optional<double> limit = kind == MediaKind::video ? self->maxVideoDuration() : std::nullopt;

    ++self->m_loadsInFlight;
    const std::optional<LoadedAsset> result = co_await self->m_assetLoader->load(MediaRef::of(*item), skipStill, limit,
                                                                                 cancel->token());
    // Must come before any use of self, the counter included.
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
        // While the show plays this arms the error skip, and finishLoad may arm the engine's slide
        // timer as well. Whichever comes first wins. For a video without a limit the engine arms
        // none, so only the error skip moves on.
        self->showFailure(kind, localIdentifier);
        self->updateAssetSize(localIdentifier);
        self->finishLoad(*item);
    }
    self->cancelLoadingIndicator();
}

void SlideshowItemPresenter::clearDisplay()
{
    // Makes pending player reports and an armed error skip stale, although no new item follows.
    ++m_generation;
    setCurrentImage(QImage());
    m_players->dropClip();
    m_players->dropVideo();
}

void SlideshowItemPresenter::showRouteSlide()
{
    ++m_generation;
    m_engine->cancelSlideTimer();
    // The motion belongs to the item on screen, which the map replaces.
    resetMotion();
    setLoading(false);
    animateTransition();
    cancelLoadingIndicator();
}

void SlideshowItemPresenter::beginLoading(MediaItem &item)
{
    // Raised before the setters below emit, so whoever reacts to them already sees the new
    // generation.
    ++m_generation;
    setLoading(true);
    setLoadingError(std::nullopt);
    setCurrentMediaKind(item.kind());
    resetMotion();
    m_loadingIndicatorTask.cancel();
    setShowLoadingIndicator(false);

    // A cached item needs no indicator. Otherwise a video shows it at once and other kinds after
    // 0.25 s, so a photo that arrives after 0.1 s never makes it flash.
    if (m_assetLoader->isCached(item.localIdentifier(), item.kind()))
        return;
    if (item.kind() == MediaKind::video) {
        setShowLoadingIndicator(true);
        return;
    }
    m_loadingIndicatorTask = m_scheduler.singleShot(seconds(loadingIndicatorDelaySeconds), this, [this] {
        if (m_isLoading)
            setShowLoadingIndicator(true);
    });
}

void SlideshowItemPresenter::showLoaded(MediaItem &item, const LoadedAsset &asset, bool skipStill)
{
    // Comes first because the video player and the panorama pan below are both given
    // m_currentAssetSize.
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
        // With the still skipped, a Live Photo's clip may arrive as a plain video. It must still
        // become the clip, not the video, so that its end reaches handleLivePhotoVideoEnd.
        if (skipStill && item.kind() == MediaKind::livePhoto) {
            showLivePhoto(item, asset.videoItem, QImage());
            return;
        }
        VideoPlayer *player = makePlayer(asset.videoItem, m_currentAssetSize);
        // Attached before it is shown, so that the playlist's mute setting is applied to its
        // volume before it can be heard. Nothing here starts it; videoLayerShown does that once
        // its layer is up.
        m_engine->attachPlayer(player);
        m_players->setVideo(player);
        setCurrentImage(QImage());
        finishLoad(item);
        return;
    }
}

void SlideshowItemPresenter::showLivePhoto(MediaItem &item, std::shared_ptr<VideoItem> clip, const QImage &still)
{
    // A null still has an empty size, so the clip then takes the asset's size, which is 16 by 9
    // until a real one is known. A still of 4032 by 3024 is used as it is.
    const QSizeF clipSize = still.size().isEmpty() ? m_currentAssetSize : QSizeF(still.size());
    VideoPlayer *player = makePlayer(std::move(clip), clipSize);
    m_engine->attachPlayer(player);
    setCurrentImage(still);
    m_players->setVideo(nullptr);
    animateTransition();
    m_players->setClip(player);
    // A clip shown while paused neither plays nor is watched yet; resumeMedia takes care of it
    // later.
    if (m_engine->isPlaying()) {
        player->play();
        m_players->observeClipEnd(player, m_generation);
    }
    m_kenBurns->prepareKenBurns();
    m_kenBurns->startKenBurns();
    // Not finishLoad: the transition already had to begin before the clip was set, and a second
    // one would follow.
    finishShowingItem(item);
    setLoading(false);
}

void SlideshowItemPresenter::showFailure(MediaKind kind, const QString &localIdentifier)
{
    setCurrentImage(QImage());
    m_players->dropClip();
    m_players->dropVideo();
    setLoadingError(loadingErrorMessage(kind, storageReach(localIdentifier)));
    // While paused the message simply stays up, with no timer to take it away.
    if (m_engine->isPlaying())
        armErrorAutoSkip();
}

void SlideshowItemPresenter::armErrorAutoSkip()
{
    m_errorAutoSkipTimer.cancel();
    // Captured by value; the member goes up with the next item, and the comparison then fails.
    const quint64 generation = m_generation;
    m_errorAutoSkipTimer = m_scheduler.singleShot(seconds(slideDuration()), this, [this, generation] {
        // The engine may have moved on by itself meanwhile; skipping again would skip two.
        if (generation == m_generation)
            m_hooks.skip();
    });
}

void SlideshowItemPresenter::cancelErrorAutoSkip()
{
    m_errorAutoSkipTimer.cancel();
}

void SlideshowItemPresenter::finishLoad(MediaItem &item)
{
    animateTransition();
    m_kenBurns->prepareKenBurns();
    startMotion();
    finishShowingItem(item);
    // finishShowingItem may just have armed the engine's timer of twice the slide duration for a
    // panorama. It is taken off again, so the engine's clock does not cut the pan short.
    if (m_currentMediaKind == MediaKind::panorama)
        m_engine->cancelSlideTimer();
    setLoading(false);
}

void SlideshowItemPresenter::startMotion()
{
    // The pan depends on the asset's size, so updateAssetSize must have run before. Every other
    // kind takes the Ken Burns branch, which also clears what a pan left behind.
    if (m_currentMediaKind == MediaKind::panorama) {
        m_panorama->startPanorama(m_currentAssetSize);
        return;
    }
    m_kenBurns->startKenBurns();
    m_panorama->resetForLoad();
}

void SlideshowItemPresenter::finishShowingItem(MediaItem &item)
{
    // One list serves both the prefetch and the overlays, so they agree on what comes next even
    // when the order is shuffled.
    const QList<MediaItem *> upcoming = m_engine->upcomingItems(prefetchLookahead(slideDuration()));
    m_assetLoader->prefetch(MediaRef::listOf(upcoming), item.localIdentifier(), maxVideoDuration());
    // The engine's startSlideTimer does not ask whether the show plays, so the test has to be made
    // here.
    if (m_engine->isPlaying())
        m_engine->startSlideTimer();
    m_overlays->showItem(item, upcoming, travelInfoEnabled());
}

void SlideshowItemPresenter::resetMotion()
{
    m_panorama->resetForLoad();
    m_kenBurns->reset();
}

void SlideshowItemPresenter::animateTransition()
{
    m_transitionId = QUuid::createUuid();
    emit transitionIdChanged();
}

void SlideshowItemPresenter::cancelLoadingIndicator()
{
    // Cancelled before hiding, or the delayed callback could turn the indicator on again.
    m_loadingIndicatorTask.cancel();
    m_loadingIndicatorTask = {};
    setShowLoadingIndicator(false);
}

void SlideshowItemPresenter::updateAssetSize(const QString &localIdentifier)
{
    // An unknown or empty size keeps the old value, so the motions and players never get a zero
    // width or height.
    const std::optional<QSize> size = m_assetLoader->pixelSize(localIdentifier);
    if (size && size->width() > 0 && size->height() > 0)
        setCurrentAssetSize(QSizeF(*size));
}

SlideshowItemPresenter::StorageReach SlideshowItemPresenter::storageReach(const QString &localIdentifier) const
{
    if (m_library.authorizationStatus() == AuthorizationStatus::denied)
        return StorageReach::libraryFolderMissing;
    const QList<PhotoAsset> assets = m_library.fetchAssets({localIdentifier});
    // None means that the library does not know the asset. Only a definite "not local" counts as
    // elsewhere; an unknown place is treated as local and gets the plain message.
    const std::optional<bool> local = assets.isEmpty()
        ? std::nullopt
        : MediaAvailabilityService::availabilityViaResource(assets.first());
    return local && !*local ? StorageReach::elsewhere : StorageReach::local;
}

QString SlideshowItemPresenter::loadingErrorMessage(MediaKind kind, StorageReach reach)
{
    // A photo or Live Photo gets a hint only for a missing folder: one that lies elsewhere keeps
    // the plain sentence. A video has its own hint below for both cases.
    const QString missingHint = reach == StorageReach::libraryFolderMissing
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
    if (reach == StorageReach::local)
        return u"Video konnte nicht geladen werden."_s;
    return u"Video konnte nicht geladen werden.\nPrüfe die Verbindung zum Speicherort – das Video ist möglicherweise "
           u"nicht auf diesem Rechner gespeichert."_s;
}

VideoPlayer *SlideshowItemPresenter::makePlayer(std::shared_ptr<VideoItem> item, QSizeF referenceSize)
{
    return m_players->make(std::move(item), referenceSize, m_generation);
}

void SlideshowItemPresenter::handlePlayerFailed(quint64 generation, VideoPlayer *player)
{
    if (generation != m_generation)
        return;
    // Both are settled before any player is dropped, since the message further down still needs to
    // know which one failed. A player that is neither was replaced within the same generation and
    // is ignored.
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
    const MediaItem *current = m_engine->currentItem();
    const QString localIdentifier = current ? current->localIdentifier() : QString();
    stopVideoPlayers();
    showFailure(isVideo ? MediaKind::video : MediaKind::livePhoto, localIdentifier);
}

void SlideshowItemPresenter::pauseMedia()
{
    // Both players are paused whatever the media kind, while resumeMedia goes by the kind to
    // choose one.
    if (VideoPlayer *video = m_players->video()) {
        video->clearForwardPlaybackEndTime();
        video->pause();
    }
    if (VideoPlayer *clip = m_players->clip())
        clip->pause();
}

void SlideshowItemPresenter::resumeMedia()
{
    // Playback starts again in any case; this only decides whether the end is watched, because an
    // end may move on only a playing show.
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
}

void SlideshowItemPresenter::videoLayerShown()
{
    VideoPlayer *video = m_players->video();
    // A video whose layer appears while paused stays still and unwatched until resumeMedia.
    if (!video || !m_engine->isPlaying())
        return;
    video->play();
    m_players->observeVideoEnd(video, m_generation);
}

void SlideshowItemPresenter::stopVideoPlayers()
{
    m_players->stop();
}

void SlideshowItemPresenter::handleVideoEnd(quint64 generation)
{
    // A time limit may be running too. With a 30 s limit, a 12 s video ends here after 12 s, and
    // next cancels the timer.
    if (generation == m_generation && m_engine->isPlaying())
        m_engine->next();
}

void SlideshowItemPresenter::handleLivePhotoVideoEnd(quint64 generation)
{
    if (generation != m_generation)
        return;
    m_players->stopObservingClipEnd();
    // Read at the clip's end, not taken from the load, so a setting changed during the clip
    // already counts.
    if (skipsLivePhotoStill()) {
        m_players->dropClip();
        if (m_engine->isPlaying())
            m_hooks.skip();
        return;
    }
    // The clip fades out over the still while the show plays; paused, the still is there at once.
    if (m_engine->isPlaying())
        m_players->fadeOutClip();
    else
        m_players->dropClip();
}

void SlideshowItemPresenter::cleanup()
{
    m_currentLoadTask.stop();
    m_currentLoadTask = {};
    // Only the watches go; the players themselves stay until stopVideoPlayers or the next item
    // drops them.
    m_players->stopObservingEnds();
    m_errorAutoSkipTimer.cancel();
}

void SlideshowItemPresenter::setCurrentImage(QImage image)
{
    // Comparing images would compare every pixel: any image but a second null one is news.
    if (m_currentImage.isNull() && image.isNull())
        return;
    // The picture shown before may have no other holder left, and freeing it takes a while.
    releaseImageOffThread(std::exchange(m_currentImage, std::move(image)));
    emit currentImageChanged();
}

void SlideshowItemPresenter::setCurrentMediaKind(MediaKind kind)
{
    setIfChanged(this, m_currentMediaKind, kind, &SlideshowItemPresenter::currentMediaKindChanged);
}

void SlideshowItemPresenter::setLoading(bool loading)
{
    setIfChanged(this, m_isLoading, loading, &SlideshowItemPresenter::isLoadingChanged);
}

void SlideshowItemPresenter::setShowLoadingIndicator(bool show)
{
    setIfChanged(this, m_showLoadingIndicator, show, &SlideshowItemPresenter::showLoadingIndicatorChanged);
}

void SlideshowItemPresenter::setLoadingError(std::optional<QString> error)
{
    // Clearing an error that is not there is no change and emits nothing.
    setIfChanged(this, m_loadingError, std::move(error), &SlideshowItemPresenter::loadingErrorChanged);
}

void SlideshowItemPresenter::setCurrentAssetSize(QSizeF size)
{
    setIfChanged(this, m_currentAssetSize, size, &SlideshowItemPresenter::currentAssetSizeChanged);
}

} // namespace tavrino
