// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loading/AssetLoader.h"
#include "model/MediaKind.h"
#include "platform/geo/GeoCoordinate.h"
#include "platform/media/VideoPlayer.h"
#include "platform/system/InputMonitor.h"
#include "platform/system/Scheduler.h"
#include "player/CursorVisibilityState.h"
#include "player/LocationNameService.h"
#include "player/MapRouteData.h"
#include "player/PlayerOverlays.h"
#include "player/ShownVideoPlayers.h"
#include "player/SlideshowItemPresenter.h"
#include "player/SlideshowPlaybackEngine.h"
#include "player/TravelRoute.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QWindow;

Q_MOC_INCLUDE("player/motion/KenBurnsMotion.h")
Q_MOC_INCLUDE("player/motion/PanoramaPan.h")
Q_MOC_INCLUDE("player/SlideServices.h")

namespace tavrino {

class Clock;
class CursorControl;
class DisplaySleepInhibitor;
class KenBurnsMotion;
class MediaItem;
class PanoramaPan;
class PhotoLibrary;
class Playlist;
class SlideServices;
class VideoItem;

// Everything one player window does, without its views: the title frame, starting, pausing and
// resuming, next and previous, map-route slides between far-apart items, the keys and the mouse,
// the controls' auto-hide, the cursor and display sleep. Its SlideshowItemPresenter loads and
// shows each item the engine reports (photos with their Ken Burns motion, panoramas with their
// pan, Live Photos, videos, failures with a German message) with its date and place overlays;
// the item's properties here are the presenter's.
//
// GUI thread only. Every timer goes through the injected Scheduler and carries the generation of
// the item it was armed for, so a timer of an item that is gone does nothing. Properties notify
// only on change, except the coordinate lists, the cursor state and the transition, which notify
// on every assignment. The views start a played video and report it on screen through
// videoLayerShown().
class SlideshowPlayerViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QImage currentImage READ currentImage NOTIFY currentImageChanged)
    Q_PROPERTY(tavrino::VideoPlayer *currentLivePhotoVideoPlayer READ currentLivePhotoVideoPlayer NOTIFY
                   currentLivePhotoVideoPlayerChanged)
    Q_PROPERTY(tavrino::VideoPlayer *currentVideoPlayer READ currentVideoPlayer NOTIFY currentVideoPlayerChanged)
    // Whether the Live Photo clip went last by fading out over its still (its end while playing).
    Q_PROPERTY(bool livePhotoClipFadesOut READ livePhotoClipFadesOut NOTIFY livePhotoClipFadesOutChanged)
    Q_PROPERTY(QString currentMediaKind READ currentMediaKindName NOTIFY currentMediaKindChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool showLoadingIndicator READ showLoadingIndicator NOTIFY showLoadingIndicatorChanged)
    Q_PROPERTY(QString loadingError READ loadingErrorText NOTIFY loadingErrorChanged)
    Q_PROPERTY(bool showControls READ showControls WRITE setShowControls NOTIFY showControlsChanged)
    Q_PROPERTY(QSizeF currentAssetSize READ currentAssetSize NOTIFY currentAssetSizeChanged)
    Q_PROPERTY(QUuid transitionId READ transitionId NOTIFY transitionIdChanged)
    Q_PROPERTY(bool showTitleFrame READ showTitleFrame NOTIFY showTitleFrameChanged)
    Q_PROPERTY(QString titleFrameSubtitle READ titleFrameSubtitleText NOTIFY titleFrameSubtitleChanged)
    Q_PROPERTY(QList<QImage> titleFrameThumbnails READ titleFrameThumbnails NOTIFY titleFrameThumbnailsChanged)
    Q_PROPERTY(bool titleFrameShown READ titleFrameShown NOTIFY titleFrameShownChanged)
    Q_PROPERTY(bool useTravelTitleFrame READ useTravelTitleFrame NOTIFY useTravelTitleFrameChanged)
    Q_PROPERTY(QVariantList titleFrameCoordinates READ titleFrameCoordinatePoints NOTIFY titleFrameCoordinatesChanged)
    Q_PROPERTY(bool hasAssertion READ hasAssertion NOTIFY hasAssertionChanged)
    Q_PROPERTY(tavrino::CursorVisibilityState cursorState READ cursorState NOTIFY cursorStateChanged)
    Q_PROPERTY(double slideDuration READ slideDuration NOTIFY settingsChanged)
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY settingsChanged)
    Q_PROPERTY(tavrino::SlideshowPlaybackEngine *engine READ engine CONSTANT)
    Q_PROPERTY(tavrino::TravelRoute *route READ route CONSTANT)
    Q_PROPERTY(tavrino::PlayerOverlays *overlays READ overlays CONSTANT)
    Q_PROPERTY(tavrino::KenBurnsMotion *kenBurns READ kenBurns CONSTANT)
    Q_PROPERTY(tavrino::PanoramaPan *panorama READ panorama CONSTANT)
    // What the window's map slides run on: this player's scheduler, clock and place names.
    Q_PROPERTY(tavrino::SlideServices *slideServices READ slideServices CONSTANT)

public:
    // Makes the player of one clip; the view model owns what it returns.
    using VideoPlayerFactory = std::function<VideoPlayer *(std::shared_ptr<VideoItem> item, QObject *parent)>;
    // Returns a uniformly drawn number in [0, bound).
    using RandomSource = std::function<quint32(quint32 bound)>;

    // Everything a player window uses that it does not own. All must outlive the view model.
    struct Services
    {
        PhotoLibrary &library;
        Clock &clock;
        Scheduler &scheduler;
        DisplaySleepInhibitor &sleepInhibitor;
        CursorControl &cursor;
        // Keys and mouse reach the player through it; none: no input monitors.
        InputMonitor *inputMonitor = nullptr;
        LocationNameService &placeNames;
        // Empty: a VideoPlayback on the scheduler.
        VideoPlayerFactory videoPlayers;
        // Empty: the system's generator.
        RandomSource random;
        // The loader this window creates; its photo decode limit is the player's screen.
        AssetLoader::Options loaderOptions;
    };

    static constexpr double defaultSlideDuration = 5.0;
    static constexpr double defaultTravelInfoThresholdKm = 5.0;
    static constexpr int titleFrameThumbnailLimit = 40;
    static constexpr int titleFrameThumbnailSide = 160;
    static constexpr double controlsAutoHideSeconds = 3.0;
    static constexpr double loadingIndicatorDelaySeconds = SlideshowItemPresenter::loadingIndicatorDelaySeconds;
    static const QString displaySleepReason;

    explicit SlideshowPlayerViewModel(Services services, QObject *parent = nullptr);
    ~SlideshowPlayerViewModel() override;

    SlideshowPlaybackEngine *engine() const { return m_engine; }
    AssetLoader &assetLoader() const { return *m_assetLoader; }
    TravelRoute *route() const { return m_route; }
    PlayerOverlays *overlays() const { return m_overlays; }
    KenBurnsMotion *kenBurns() const { return m_kenBurns; }
    PanoramaPan *panorama() const { return m_panorama; }
    SlideServices *slideServices() const { return m_slideServices; }

    QImage currentImage() const { return m_presenter->currentImage(); }
    VideoPlayer *currentLivePhotoVideoPlayer() const { return m_presenter->players().clip(); }
    bool livePhotoClipFadesOut() const { return m_presenter->players().clipFadesOut(); }
    VideoPlayer *currentVideoPlayer() const { return m_presenter->players().video(); }
    MediaKind currentMediaKind() const { return m_presenter->currentMediaKind(); }
    QString currentMediaKindName() const { return toRawValue(currentMediaKind()); }
    bool isLoading() const { return m_presenter->isLoading(); }
    bool showLoadingIndicator() const { return m_presenter->showLoadingIndicator(); }
    const std::optional<QString> &loadingError() const { return m_presenter->loadingError(); }
    QString loadingErrorText() const { return loadingError().value_or(QString()); }
    bool showControls() const { return m_showControls; }
    void setShowControls(bool show);
    QSizeF currentAssetSize() const { return m_presenter->currentAssetSize(); }
    QUuid transitionId() const { return m_presenter->transitionId(); }
    bool showTitleFrame() const { return m_showTitleFrame; }
    const std::optional<QString> &titleFrameSubtitle() const { return m_titleFrameSubtitle; }
    QString titleFrameSubtitleText() const { return m_titleFrameSubtitle.value_or(QString()); }
    QList<QImage> titleFrameThumbnails() const { return m_titleFrameThumbnails; }
    bool titleFrameShown() const { return m_titleFrameShown; }
    Playlist *pendingPlaylist() const { return m_pendingPlaylist; }
    int pendingStartAt() const { return m_pendingStartAt; }
    bool useTravelTitleFrame() const { return m_useTravelTitleFrame; }
    const QList<GeoCoordinate> &titleFrameCoordinates() const { return m_titleFrameCoordinates; }
    QVariantList titleFrameCoordinatePoints() const;
    bool hasAssertion() const { return m_hasAssertion; }
    CursorVisibilityState cursorState() const { return m_cursorState; }
    bool hasKeyEventMonitor() const { return m_keyEventMonitor.isActive(); }
    bool hasMouseEventMonitor() const { return m_mouseEventMonitor.isActive(); }

    // The playlist's slide duration (5.0 without a playlist, or for a stored value that is not
    // finite and positive) and mute setting (off without a playlist).
    double slideDuration() const;
    bool isMuted() const;

    // Shows the title frame or starts playing at `startAt`.
    Q_INVOKABLE void start(tavrino::Playlist *playlist, int startAt, bool skipTitleFrame);
    Q_INVOKABLE void dismissTitleFrame(tavrino::Playlist *playlist, int startAt);
    void startPlayback(Playlist *playlist, int startAt);
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void toggleMute();
    // Pauses a running show, resumes a paused one.
    Q_INVOKABLE void togglePlayPause();
    // Shows the controls and the cursor and restarts their auto-hide countdown.
    Q_INVOKABLE void revealControls();
    Q_INVOKABLE void showCursor();
    void hideCursor();
    Q_INVOKABLE void scheduleControlsAutoHide();
    // The view calls this when the video layer is on screen: while the show plays the video
    // starts and its end is watched.
    Q_INVOKABLE void videoLayerShown();
    // Releases everything that outlives a call except the engine's state and the display-sleep
    // hold (pause does that); safe to call twice.
    Q_INVOKABLE void cleanup();
    // The window this show plays in. With several shows open, a key acts on one: the show of the
    // window it was typed in, or, typed in another window of the application, the show that was
    // in front last. Without a window the show hears every key.
    void setWindow(QWindow *window);

    // The running item load's state, for tests.
    [[nodiscard]] int loadsInFlight() const { return m_presenter->loadsInFlight(); }
    [[nodiscard]] bool hasErrorAutoSkipTimer() const { return m_presenter->hasErrorAutoSkipTimer(); }
    [[nodiscard]] bool hasMapRouteTimer() const { return m_mapRouteTimer.isActive(); }
    [[nodiscard]] bool hasControlsTimer() const { return m_controlsTimer.isActive(); }
    [[nodiscard]] bool hasTitleFrameTimer() const { return m_titleFrameTimer.isActive(); }
    [[nodiscard]] bool isObservingVideoEnd() const { return m_presenter->players().isObservingVideoEnd(); }
    [[nodiscard]] bool isObservingLivePhotoVideoEnd() const { return m_presenter->players().isObservingClipEnd(); }

signals:
    void currentImageChanged();
    void currentLivePhotoVideoPlayerChanged();
    void livePhotoClipFadesOutChanged();
    void currentVideoPlayerChanged();
    void currentMediaKindChanged();
    void isLoadingChanged();
    void showLoadingIndicatorChanged();
    void loadingErrorChanged();
    void showControlsChanged();
    void currentAssetSizeChanged();
    void transitionIdChanged();
    void showTitleFrameChanged();
    void titleFrameSubtitleChanged();
    void titleFrameThumbnailsChanged();
    void titleFrameShownChanged();
    void useTravelTitleFrameChanged();
    void titleFrameCoordinatesChanged();
    void hasAssertionChanged();
    void cursorStateChanged();
    void settingsChanged();
    // Escape was pressed: the window should close (the app posts the close notification).
    void closeRequested();

private:
    // Makes the presenter of the items, whose changes are this view model's.
    void makePresenter();
    Playlist *playlist() const;
    double travelInfoThresholdKm() const;
    bool travelInfoEnabled() const;

    void installMonitors();
    bool handleKey(const QKeyEvent &event);
    void keyAction(int key);
    void mouseActivity();
    void hideControlsIfPlaying(quint64 serial);
    void createDisplaySleepAssertion();
    void releaseDisplaySleepAssertion();
    void handlePlaybackFinished();

    void loadTitleFrameThumbnails(QList<MediaItem *> items);
    static QCoro::Task<> collectThumbnails(QPointer<SlideshowPlayerViewModel> self, QList<MediaRef> items);

    void handleItemChanged(MediaItem *item);
    // Before an item loads: ends the route slide on screen, and shows one in place of the item
    // when it was taken far from the one before. Returns whether it did.
    bool showsRouteInstead(MediaItem &item);
    void cancelMotion();

    void startMapRouteTimer(double duration);
    void continueAfterMapRoute(MediaItem *target);
    void panFinished();

    void setShowTitleFrame(bool show);
    void setHasAssertion(bool held);

    Services m_services;
    SlideshowPlaybackEngine *m_engine = nullptr;
    AssetLoader *m_assetLoader = nullptr;
    TravelRoute *m_route = nullptr;
    PlayerOverlays *m_overlays = nullptr;
    KenBurnsMotion *m_kenBurns = nullptr;
    PanoramaPan *m_panorama = nullptr;
    SlideServices *m_slideServices = nullptr;
    // Not a child: it goes before the engine, the loader, the motions and the overlays it works
    // with, which it must never outlive.
    std::unique_ptr<SlideshowItemPresenter> m_presenter;

    bool m_showControls = true;

    bool m_showTitleFrame = false;
    std::optional<QString> m_titleFrameSubtitle;
    QList<QImage> m_titleFrameThumbnails;
    ScheduledTimer m_titleFrameTimer;
    bool m_titleFrameShown = false;
    QPointer<Playlist> m_pendingPlaylist;
    int m_pendingStartAt = 0;
    bool m_useTravelTitleFrame = false;
    QList<GeoCoordinate> m_titleFrameCoordinates;

    ScheduledTimer m_controlsTimer;
    quint64 m_controlsTimerSerial = 0;
    ScheduledTimer m_mapRouteTimer;
    bool m_hasAssertion = false;
    InputMonitor::Token m_keyEventMonitor;
    InputMonitor::Token m_mouseEventMonitor;
    CursorVisibilityState m_cursorState;
};

} // namespace tavrino
