// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/SlideshowPlayerViewModel.h"

#include "model/MediaItem.h"
#include "model/MediaItemMetadata.h"
#include "model/Playlist.h"
#include "model/PlaylistSettings.h"
#include "platform/media/VideoPlayback.h"
#include "platform/system/Clock.h"
#include "platform/system/CursorControl.h"
#include "platform/system/DisplaySleepInhibitor.h"
#include "platform/system/Observable.h"
#include "player/GeoDistanceService.h"
#include "player/SlideServices.h"
#include "player/motion/KenBurnsMotion.h"
#include "player/motion/MotionTiming.h"
#include "player/motion/PanoramaPan.h"

#include <QKeyEvent>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tavrino {

namespace {

// Stored settings are outside input: a value that is not finite and positive reads as its default.
double positiveOr(double value, double fallback)
{
    // NaN, infinities, zero and negative numbers all give the fallback; any other value, however
    // small, passes through unchanged. The isfinite test is what rejects positive infinity, which
    // would pass the comparison with zero.
    return std::isfinite(value) && value > 0.0 ? value : fallback;
}

} // namespace

const QString SlideshowPlayerViewModel::displaySleepReason = u"Slideshow playback active"_s;

// Builds the parts in dependency order: the engine and loader first, then the motions, then the
// presenter that takes references to them, and the engine's callbacks last, so no item report
// arrives before there is a presenter to load it.
SlideshowPlayerViewModel::SlideshowPlayerViewModel(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    // An empty random source is replaced once here, so the engine and the Ken Burns motion draw
    // from the same one.
    if (!m_services.random)
        m_services.random = [](quint32 bound) { return QRandomGenerator::global()->bounded(bound); };
    // The video backend is warmed up only when the default factory is used; a caller that supplies
    // its own players doesn't pay for it.
    if (!m_services.videoPlayers) {
        VideoPlayback::warmUpBackend();
        Scheduler *scheduler = &m_services.scheduler;
        m_services.videoPlayers = [scheduler](std::shared_ptr<VideoItem> item, QObject *owner) -> VideoPlayer * {
            return new VideoPlayback(std::move(item), *scheduler, owner);
        };
    }

    m_engine = new SlideshowPlaybackEngine(m_services.scheduler, m_services.random, this);
    m_assetLoader = new AssetLoader(m_services.library, m_services.scheduler, m_services.loaderOptions, this);
    m_route = new TravelRoute(this);
    m_overlays = new PlayerOverlays(m_services.library, m_services.scheduler, m_services.placeNames, this, this);
    m_slideServices = new SlideServices(m_services.scheduler, m_services.clock, m_services.placeNames, this);

    // The motions ask for the play state, media kind and playlist at the moment they need them
    // instead of keeping copies. The media kind is read through m_presenter, which is still null
    // here, so the motions must not call it before makePresenter() has run.
    MotionContext context;
    context.isPlaying = [this] { return m_engine->isPlaying(); };
    context.currentMediaKind = [this] { return m_presenter->currentMediaKind(); };
    context.playlist = [this] { return playlist(); };
    m_kenBurns = new KenBurnsMotion(m_services.clock, m_services.scheduler, context, m_services.random, this);
    m_panorama = new PanoramaPan(
        m_services.clock, m_services.scheduler, context,
        [self = QPointer(this)] {
            if (self)
                self->panFinished();
        },
        this);

    // Has to follow both motions, since the presenter's parts hold references to them.
    makePresenter();

    // The callback holds a QPointer because the engine is a child of this object and is deleted by
    // the QObject base destructor, after the members here are gone. QPointers are already cleared
    // by then, so a late report does nothing.
    m_engine->setOnItemChanged([self = QPointer(this)](MediaItem *item) {
        if (self)
            self->handleItemChanged(item);
    });
    m_engine->setOnPlaybackFinished([self = QPointer(this)] {
        if (self)
            self->handlePlaybackFinished();
    });
    // The mute, travel and duration getters read the engine's current playlist, so a different
    // playlist changes all their values at once.
    connect(m_engine, &SlideshowPlaybackEngine::currentPlaylistChanged, this,
            &SlideshowPlayerViewModel::settingsChanged);
    // Follows the inhibitor's own state changes as well, so m_hasAssertion stays right when the
    // state changes outside the create and release methods.
    connect(&m_services.sleepInhibitor, &DisplaySleepInhibitor::stateChanged, this,
            [this](DisplaySleepInhibitor::State state) {
                setHasAssertion(state != DisplaySleepInhibitor::State::released);
            });
    installMonitors();
}

// Members are destroyed before the QObject base deletes the children, so the presenter goes while
// the engine, loader and motions it refers to still exist.
SlideshowPlayerViewModel::~SlideshowPlayerViewModel() = default;

// Creates the presenter and forwards its signals, and those of its video players, as this object's
// own. The two hooks let the presenter put a route slide in place of an item and move on from an
// item by way of next(), with the same teardown as a user's step.
void SlideshowPlayerViewModel::makePresenter()
{
    SlideshowItemPresenter::Hooks hooks;
    hooks.showsRouteInstead = [this](MediaItem &item) { return showsRouteInstead(item); };
    hooks.skip = [this] { next(); };
    m_presenter = std::make_unique<SlideshowItemPresenter>(
        SlideshowItemPresenter::Parts{*m_engine, *m_assetLoader, m_services.library, m_services.scheduler, *m_kenBurns,
                                      *m_panorama, *m_overlays, m_services.videoPlayers},
        std::move(hooks));
    ShownVideoPlayers *players = &m_presenter->players();
    connect(players, &ShownVideoPlayers::videoChanged, this, &SlideshowPlayerViewModel::currentVideoPlayerChanged);
    connect(players, &ShownVideoPlayers::clipFadesOutChanged, this,
            &SlideshowPlayerViewModel::livePhotoClipFadesOutChanged);
    connect(players, &ShownVideoPlayers::clipChanged, this,
            &SlideshowPlayerViewModel::currentLivePhotoVideoPlayerChanged);
    using Presenter = SlideshowItemPresenter;
    connect(m_presenter.get(), &Presenter::currentImageChanged, this, &SlideshowPlayerViewModel::currentImageChanged);
    connect(m_presenter.get(), &Presenter::currentMediaKindChanged, this,
            &SlideshowPlayerViewModel::currentMediaKindChanged);
    connect(m_presenter.get(), &Presenter::isLoadingChanged, this, &SlideshowPlayerViewModel::isLoadingChanged);
    connect(m_presenter.get(), &Presenter::showLoadingIndicatorChanged, this,
            &SlideshowPlayerViewModel::showLoadingIndicatorChanged);
    connect(m_presenter.get(), &Presenter::loadingErrorChanged, this, &SlideshowPlayerViewModel::loadingErrorChanged);
    connect(m_presenter.get(), &Presenter::currentAssetSizeChanged, this,
            &SlideshowPlayerViewModel::currentAssetSizeChanged);
    connect(m_presenter.get(), &Presenter::transitionIdChanged, this, &SlideshowPlayerViewModel::transitionIdChanged);
}

Playlist *SlideshowPlayerViewModel::playlist() const
{
    return m_engine->currentPlaylist();
}

// Calls the namespace function of the same name; without the qualifier the member would hide it.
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

// Without a playlist, or with a stored threshold that is not finite and positive, the default
// applies. A stored 0 therefore means the default, not a route for every distance.
double SlideshowPlayerViewModel::travelInfoThresholdKm() const
{
    Playlist *current = playlist();
    return current ? positiveOr(current->settings()->travelInfoThresholdKm(), defaultTravelInfoThresholdKm)
                   : defaultTravelInfoThresholdKm;
}

// Flips the setting in the playlist itself, then applies it to the players already on screen;
// players attached later get their volume from the same setting through the engine. The signal is
// emitted by hand because only a change of playlist is connected to settingsChanged.
void SlideshowPlayerViewModel::toggleMute()
{
    Playlist *current = playlist();
    if (!current)
        return;
    PlaylistSettings *settings = current->settings();
    settings->setMuted(!settings->isMuted());
    const double volume = settings->isMuted() ? 0.0 : 1.0;
    m_presenter->players().setVolume(volume);
    emit settingsChanged();
}

// Opens the show, either behind a title frame or directly. With a title frame the engine is not
// loaded yet: the playlist and start index wait in the pending members until the timer or a key
// calls dismissTitleFrame().
void SlideshowPlayerViewModel::start(Playlist *playlist, int startAt, bool skipTitleFrame)
{
    m_pendingPlaylist = playlist;
    m_pendingStartAt = startAt;
    // The flag is set by the first start whether or not a frame appeared, so a later start goes
    // straight to playback.
    if (m_titleFrameShown) {
        startPlayback(playlist, startAt);
        resume();
        return;
    }

    setIfChanged(this, m_titleFrameShown, true, &SlideshowPlayerViewModel::titleFrameShownChanged);
    // A title frame belongs only to a show that begins at its first item: startAt 0 or below can
    // get one, startAt 3 starts directly.
    if (startAt <= 0 && !skipTitleFrame) {
        setShowTitleFrame(true);
        setShowControls(false);
        const QList<MediaItem *> items = playlist ? playlist->itemsByOrder() : QList<MediaItem *>();

        const auto range = MediaItemMetadata::creationDateRange(m_services.library, items);
        setIfChanged(this, m_titleFrameSubtitle,
                     range ? std::optional(MediaItemMetadata::dateRangeText(range->first, range->second))
                           : std::nullopt,
                     &SlideshowPlayerViewModel::titleFrameSubtitleChanged);

        // Duration and travel settings are read from the argument, not through the members of this
        // class, because those ask the engine, which has no knowledge of this playlist until
        // startPlayback().
        const double duration = tavrino::slideDuration(playlist);
        QList<GeoCoordinate> coordinates;
        if (playlist && playlist->settings()->travelInfoEnabled()) {
            const double threshold = positiveOr(playlist->settings()->travelInfoThresholdKm(),
                                                defaultTravelInfoThresholdKm);
            coordinates = GeoDistanceService::coordinates(m_services.library, items, threshold);
        }
        // The places first: the view makes the map frame as soon as it is wanted, with them.
        m_titleFrameCoordinates = coordinates;
        // Emitted without comparing, and before the switch to the travel frame below, so that the
        // view has the places when it builds the map.
        emit titleFrameCoordinatesChanged();
        setIfChanged(this, m_useTravelTitleFrame, !coordinates.isEmpty(),
                     &SlideshowPlayerViewModel::useTravelTitleFrameChanged);
        // Thumbnails serve only the plain title frame; with at least one coordinate the map takes
        // their place and nothing is loaded.
        if (!m_useTravelTitleFrame)
            loadTitleFrameThumbnails(items);

        const double frameDuration = titleFrameSeconds(duration, m_useTravelTitleFrame, m_titleFrameCoordinates.size());
        m_titleFrameTimer.cancel();
        // Reads the pending members when it fires instead of capturing the arguments, so it starts
        // what is pending then and does nothing if no playlist is left.
        m_titleFrameTimer = m_services.scheduler.singleShot(seconds(frameDuration), this, [this] {
            if (m_pendingPlaylist)
                dismissTitleFrame(m_pendingPlaylist, m_pendingStartAt);
        });
    } else {
        startPlayback(playlist, startAt);
        resume();
    }
    // Keeps the display awake during the title frame too. After a direct start resume() has
    // already asked for this, and the call returns early if the assertion is held.
    createDisplaySleepAssertion();
}

void SlideshowPlayerViewModel::loadTitleFrameThumbnails(QList<MediaItem *> items)
{
    // The count is capped at the list's size because QList::first() requires that many elements; 3
    // items with a larger limit give 3. The coroutine is handed MediaRefs, so it holds no
    // MediaItem pointers while it waits. The returned task is dropped; the coroutine carries on by
    // itself.
    collectThumbnails(QPointer(this),
                      MediaRef::listOf(items.first(std::min<qsizetype>(items.size(), titleFrameThumbnailLimit))));
}

// Takes its arguments by value, since references could dangle once the coroutine suspends. It goes
// through a QPointer because the view model may be destroyed during any wait.
QCoro::Task<> SlideshowPlayerViewModel::collectThumbnails(QPointer<SlideshowPlayerViewModel> self,
                                                          QList<MediaRef> items)
{
    QList<QImage> images;
    for (const MediaRef &item : items) {
        // Checked anew in each round, as the wait of the previous round may have outlived the
        // object.
        if (!self)
            co_return;
        QImage image = co_await self->m_assetLoader->loadThumbnail(
            item, QSize(titleFrameThumbnailSide, titleFrameThumbnailSide));
        // An item whose thumbnail fails to load is left out; the others keep their order.
        if (!image.isNull())
            images << image;
    }
    // Covers the wait of the last round, which no loop check follows. The images are published
    // together, so the view never gets a partial list.
    if (!self)
        co_return;
    setIfChanged(self.data(), self->m_titleFrameThumbnails, images,
                 &SlideshowPlayerViewModel::titleFrameThumbnailsChanged);
}

// Both the timer and the keys end here. The first one to arrive hides the frame, and the check
// turns any later call into a no-op, so playback is not started twice.
void SlideshowPlayerViewModel::dismissTitleFrame(Playlist *playlist, int startAt)
{
    if (!m_showTitleFrame)
        return;
    m_titleFrameTimer.cancel();
    setShowTitleFrame(false);
    startPlayback(playlist, startAt);
    resume();
}

// Loads without running: the engine only becomes playing in resume(), which callers invoke right
// after this.
void SlideshowPlayerViewModel::startPlayback(Playlist *playlist, int startAt)
{
    m_engine->load(playlist, startAt);
    m_presenter->loadCurrentItem();
}

// Stops everything that could move the show on or animate it, lets the display sleep again, and
// leaves controls and cursor visible. The auto-hide timer may still be pending; it finds the
// engine not playing and hides nothing.
void SlideshowPlayerViewModel::pause()
{
    m_engine->pause();
    m_kenBurns->pauseKenBurns();
    m_panorama->pausePanorama();
    m_presenter->pauseMedia();
    releaseDisplaySleepAssertion();
    setShowControls(true);
    showCursor();
}

void SlideshowPlayerViewModel::resume()
{
    // Has to come first: the motions, the slide timer condition and the auto-hide below all look
    // at the engine's play state.
    m_engine->play();
    m_kenBurns->resumeKenBurns();
    m_panorama->resumePanorama();
    m_presenter->resumeMedia();
    // A route slide has its own timer and a panorama moves on when its pan ends, through
    // panFinished(). A slide timer on top would cut either short.
    if (!m_route->hasMapRoute() && currentMediaKind() != MediaKind::panorama && m_engine->isPlaying())
        m_engine->startSlideTimer();
    createDisplaySleepAssertion();
    scheduleControlsAutoHide();
}

void SlideshowPlayerViewModel::next()
{
    // On a route slide the engine already stands on the item the route leads to, so going forward
    // means leaving the route, not stepping the engine, which would skip that item.
    if (m_route->hasMapRoute()) {
        continueAfterMapRoute(nullptr);
        return;
    }
    m_route->setPendingBackwardMapSourceItem(nullptr);
    // The old slide is torn down before the engine steps, because the engine's report of the new
    // item starts the next load; stopping afterwards would hit the new item instead.
    m_presenter->stopVideoPlayers();
    cancelMotion();
    m_presenter->stopLoad();
    m_presenter->cancelErrorAutoSkip();
    m_engine->next();
}

void SlideshowPlayerViewModel::previous()
{
    if (m_route->hasMapRoute()) {
        // Suppose a route lies between A and B. Reached backwards from B, the engine is already at
        // A, so going back again just reveals A. Reached forwards from A, the engine is at B, so
        // the route is dropped and the step below returns to A.
        if (!m_engine->lastNavigationWasForward()) {
            continueAfterMapRoute(nullptr);
            return;
        }
        m_mapRouteTimer.cancel();
        m_route->dropForwardRoute();
        m_presenter->stopVideoPlayers();
        cancelMotion();
        m_presenter->cancelErrorAutoSkip();
    } else {
        // Recorded before the engine moves, since currentItem() is the new item afterwards and the
        // route check could no longer tell where the backward step came from.
        m_route->setPendingBackwardMapSourceItem(m_engine->currentItem());
        m_presenter->stopVideoPlayers();
        cancelMotion();
        m_presenter->stopLoad();
        m_presenter->cancelErrorAutoSkip();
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
    // Only observes the mouse: false leaves the event to its normal receiver, and the reaction is
    // deferred to the scheduler's next turn.
    m_mouseEventMonitor = monitor->addMouseHandler(this, [this](const QMouseEvent &) {
        m_services.scheduler.singleShot(Duration::zero(), this, [this] { mouseActivity(); });
        return false;
    });
}

void SlideshowPlayerViewModel::setWindow(QWindow *window)
{
    // Only the key handler is tied to the window; the mouse handler is not.
    m_keyEventMonitor.setWindow(window);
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
    // While the title frame waits, Space and Right both start the show instead of acting on a
    // slide, and Left is ignored below.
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
        // Pausing before the close request stops the media and brings back the cursor and display
        // sleep, whatever the receiver does with the signal.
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

// Restarts the countdown on each call, so the controls stay up until controlsAutoHideSeconds have
// passed without activity. While paused no countdown runs and they stay visible.
void SlideshowPlayerViewModel::scheduleControlsAutoHide()
{
    m_controlsTimer.cancel();
    if (!m_engine->isPlaying())
        return;
    // Identifies the newest countdown: if a second call raises the serial to 2, a callback still
    // carrying 1 is ignored even if it slips past the cancel.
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
    // The flag pairs each hide with one show however often these methods are called, so repeated
    // mouse activity makes no extra calls to the cursor service.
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
    // The state is read back rather than assumed: if the inhibitor is still released after the
    // request, the flag stays false and the next call tries again.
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
    // Called from within the engine's finish callback, so the release waits until the engine has
    // completed its step.
    m_services.scheduler.singleShot(Duration::zero(), this, [this] { releaseDisplaySleepAssertion(); });
}

void SlideshowPlayerViewModel::handleItemChanged(MediaItem *item)
{
    // The route can hold back reports from the engine; those items are not loaded from here.
    if (m_route->holdsItemChanges())
        return;
    m_presenter->load(item);
}

// The presenter's hook, asked for an item about to be shown. It first discards the previous route
// and its timer, then lets the route decide. True means a route slide is up and the item itself
// waits until continueAfterMapRoute().
bool SlideshowPlayerViewModel::showsRouteInstead(MediaItem &item)
{
    m_mapRouteTimer.cancel();
    m_route->clearRoute();

    const bool travel = travelInfoEnabled();
    std::optional<GeoCoordinate> location;
    // The location is looked up only when the result can matter: travel info on and no route
    // checks left to skip.
    if (travel && m_route->skipMapRouteChecksRemaining() == 0)
        location = GeoDistanceService::coordinate(m_services.library, item);
    if (!m_route->check(item, travel, location, m_engine->lastNavigationWasForward(), travelInfoThresholdKm()))
        return false;

    m_presenter->showRouteSlide();
    // Started after the route slide is up, so the timer records the presenter's generation as it
    // stands then.
    startMapRouteTimer(slideDuration());
    return true;
}

void SlideshowPlayerViewModel::videoLayerShown()
{
    m_presenter->videoLayerShown();
}

void SlideshowPlayerViewModel::cancelMotion()
{
    m_panorama->cancelPanorama();
    m_kenBurns->cancelKenBurns();
}

void SlideshowPlayerViewModel::startMapRouteTimer(double duration)
{
    m_mapRouteTimer.cancel();
    const quint64 generation = m_presenter->generation();
    m_mapRouteTimer = m_services.scheduler.singleShot(seconds(duration), this, [this, generation] {
        // If the presenter has moved to another generation since the timer was armed, the route
        // slide it belonged to is gone and the timer must not navigate.
        if (generation == m_presenter->generation())
            continueAfterMapRoute(m_route->pendingMapAutoDismissItem());
    });
}

void SlideshowPlayerViewModel::continueAfterMapRoute(MediaItem *target)
{
    m_mapRouteTimer.cancel();
    // The route chooses the goal, also when the target is null; without a goal the call ends with
    // the screen as it was.
    MediaItem *goal = m_route->leave(target);
    if (!goal)
        return;
    m_presenter->stopVideoPlayers();
    cancelMotion();
    m_presenter->stopLoad();

    // If the engine stands elsewhere it has to jump, so that its index and the shown item agree;
    // its report then loads the goal. The index comes from the items sorted by order, which is
    // what jump() expects.
    if (m_engine->currentItem() != goal) {
        const Playlist *current = playlist();
        const qsizetype index = current ? current->itemsByOrder().indexOf(goal) : -1;
        if (index >= 0) {
            m_engine->jump(int(index));
            return;
        }
    }
    // Reached when the goal is already current, or is no longer in the playlist and so has no
    // index to jump to. No engine report can be relied on here, so the presenter loads it
    // directly.
    m_presenter->load(goal);
}

void SlideshowPlayerViewModel::panFinished()
{
    // The pan's end counts only while its panorama is on screen and running; after a pause, or
    // behind a route slide, it must not advance the show.
    if (currentMediaKind() == MediaKind::panorama && m_engine->isPlaying() && !m_route->hasMapRoute())
        next();
}

void SlideshowPlayerViewModel::cleanup()
{
    m_overlays->cleanup();
    m_presenter->cleanup();
    m_mapRouteTimer.cancel();
    m_route->clearPendingItems();
    cancelMotion();
    m_controlsTimer.cancel();
    m_titleFrameTimer.cancel();
    m_assetLoader->cleanUp();
    // Gives the cursor back in case the auto-hide had hidden it; with its timer cancelled above,
    // it isn't hidden again from there.
    showCursor();
    m_keyEventMonitor.remove();
    m_mouseEventMonitor.remove();
}

QVariantList SlideshowPlayerViewModel::titleFrameCoordinatePoints() const
{
    QVariantList points;
    // Points are x, y: longitude goes first, so latitude 48 and longitude 11 become (11, 48).
    for (const GeoCoordinate &point : m_titleFrameCoordinates)
        points << QPointF(point.longitude, point.latitude);
    return points;
}

void SlideshowPlayerViewModel::setShowControls(bool show)
{
    setIfChanged(this, m_showControls, show, &SlideshowPlayerViewModel::showControlsChanged);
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
