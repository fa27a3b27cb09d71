// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/playerwindow/PlayerWindows.h"

#include "app/playerwindow/FirstFrameReport.h"
#include "app/playerwindow/PlaybackNotifications.h"
#include "app/startup/AppLog.h"
#include "app/startup/DisplayConnectionLoss.h"
#include "app/startup/QmlWindow.h"
#include "app/startup/SlideshowApp.h"
#include "loading/PrefetchCoordinator.h"
#include "model/MediaItem.h"
#include "model/Playlist.h"
#include "platform/media/VideoPlayback.h"
#include "platform/store/ModelContext.h"
#include "platform/system/DBusDisplaySleepInhibitor.h"
#include "platform/system/WindowCursorControl.h"
#include "player/SlideshowPlaybackEngine.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

using namespace Qt::StringLiterals;

namespace tavrino {

namespace {

// The photo the show opens with, or null when it opens with a video or Live Photo. Shuffling
// keeps the opening item first.
const MediaItem *openingPhoto(const Playlist &playlist, int startAt)
{
    const MediaItem *item = SlideshowPlaybackEngine::openingItem(playlist, startAt);
    return item && (item->kind() == MediaKind::photo || item->kind() == MediaKind::panorama) ? item : nullptr;
}

} // namespace

struct PlayerWindows::Player
{
    QPointer<QWindow> opener;
    QPointer<Playlist> playlist;
    std::unique_ptr<DisplaySleepInhibitor> sleepInhibitor;
    std::unique_ptr<WindowCursorControl> cursor;
    std::unique_ptr<SlideshowPlayerViewModel> viewModel;
    QPointer<QQuickWindow> window;
    bool stopped = false;
    // The media backend's warm-up waits until the opening photo is on screen; a window that
    // goes before that leaves the warm-up to the next player rather than start it on the way out.
    bool holdsMediaWarmUp = false;

    ~Player() { releaseMediaWarmUp(false); }
    void releaseMediaWarmUp(bool warmsUp)
    {
        if (std::exchange(holdsMediaWarmUp, false))
            VideoPlayback::releaseWarmUp(warmsUp);
    }
};

PlayerWindows::PlayerWindows(Services services, QObject *parent) : QObject(parent), m_services(std::move(services))
{
    connect(&PlaybackNotifications::instance(), &PlaybackNotifications::closeRequested, this, &PlayerWindows::closeAll);
    connect(&m_services.context, &ModelContext::objectRemoved, this, &PlayerWindows::playlistRemoved);
    connect(&DisplayConnectionLoss::instance(), &DisplayConnectionLoss::lost, this, &PlayerWindows::keepShowStates);
}

PlayerWindows::~PlayerWindows()
{
    while (!m_players.empty()) {
        Player *player = m_players.back().get();
        stop(*player);
        dispose(player);
    }
}

QUrl PlayerWindows::windowFile()
{
    return QUrl(u"qrc:/qt/qml/Tavrino/PlayerWindow.qml"_s);
}

QSize PlayerWindows::photoDecodeLimit(const QScreen &screen)
{
    const double scale = screen.devicePixelRatio() * 1.15;
    return {int(std::ceil(screen.size().width() * scale)), int(std::ceil(screen.size().height() * scale))};
}

QQuickWindow *PlayerWindows::open(Playlist *playlist, int startAt, bool skipTitleFrame, QWindow *opener)
{
    QScreen *screen = opener && opener->screen() ? opener->screen() : QGuiApplication::primaryScreen();
    if (!playlist || !screen)
        return nullptr;

    auto player = std::make_unique<Player>();
    player->opener = opener;
    player->playlist = playlist;
    const MediaItem *photo = openingPhoto(*playlist, startAt);
    if (photo) {
        VideoPlayback::holdBackWarmUp();
        player->holdsMediaWarmUp = true;
    }
    player->sleepInhibitor = m_services.sleepInhibitors
        ? m_services.sleepInhibitors()
        : std::make_unique<DBusDisplaySleepInhibitor>(QDBusConnection::sessionBus(), SlideshowApp::applicationId());
    player->cursor = std::make_unique<WindowCursorControl>();
    AssetLoaderOptions loaderOptions = m_services.loaderOptions;
    loaderOptions.photoDecodeLimit = photoDecodeLimit(*screen);
    player->viewModel = std::make_unique<SlideshowPlayerViewModel>(
        SlideshowPlayerViewModel::Services{m_services.library,
                                           m_services.clock,
                                           m_services.scheduler,
                                           *player->sleepInhibitor,
                                           *player->cursor,
                                           &m_services.inputMonitor,
                                           m_services.placeNames,
                                           m_services.videoPlayers,
                                           {},
                                           std::move(loaderOptions)});
    QQmlEngine::setObjectOwnership(player->viewModel.get(), QQmlEngine::CppOwnership);
    // The opening photo decodes while the window's QML loads. It runs as the loader's prefetch of
    // that photo, which the view model's own load of it takes over; a video or Live Photo waits
    // for that load.
    if (photo)
        player->viewModel->assetLoader().coordinator().schedule({MediaRef::of(*photo)});

    QQuickWindow *window = createQmlWindow(m_services.engine, windowFile(),
                                           {{u"viewModel"_s, QVariant::fromValue(player->viewModel.get())},
                                            {u"playlist"_s, QVariant::fromValue(playlist)},
                                            {u"startAt"_s, startAt},
                                            {u"skipTitleFrame"_s, skipTitleFrame},
                                            {u"openingShown"_s, !photo}});
    if (!window)
        return nullptr;
    player->window = window;
    player->cursor->setWindow(window);
    player->viewModel->setWindow(window);

    Player *raw = player.get();
    if (raw->holdsMediaWarmUp)
        new FirstFrameReport(
            *window, *raw->viewModel,
            [raw](std::chrono::steady_clock::time_point) {
                raw->releaseMediaWarmUp(true);
                if (raw->window)
                    raw->window->setProperty("openingShown", true);
            },
            window);
    m_players.push_back(std::move(player));
    connect(raw->viewModel.get(), &SlideshowPlayerViewModel::closeRequested, this,
            [] { std::ignore = PlaybackNotifications::instance().post(PlaybackNotifications::slideshowClose); });
    connect(window, &QWindow::visibleChanged, this, [this, raw](bool visible) {
        if (visible || raw->stopped)
            return;
        stop(*raw);
        // Without a window manager, or with one that leaves focus where it was, the keyboard
        // would stay with the closed window and the editor's shortcuts would go nowhere.
        if (raw->opener && raw->opener->isVisible())
            raw->opener->requestActivate();
        emit closed(raw->window);
        // The window may be hiding from inside a handler of its own view model (Escape).
        QMetaObject::invokeMethod(
            this, [this, raw] { dispose(raw); }, Qt::QueuedConnection);
    });

    window->setScreen(screen);
    window->setGeometry(screen->geometry());
    window->showFullScreen();
    window->requestActivate();
    qCInfo(lcApp).noquote() << QString::asprintf("Player window opened at %d", startAt);
    emit opened(window, raw->viewModel.get());
    return window;
}

void PlayerWindows::closeAll()
{
    closeWhere([](const Player &) { return true; });
}

QList<QQuickWindow *> PlayerWindows::windows() const
{
    QList<QQuickWindow *> open;
    for (const std::unique_ptr<Player> &player : m_players) {
        if (!player->stopped)
            open.append(player->window);
    }
    return open;
}

SlideshowPlayerViewModel *PlayerWindows::viewModelOf(const QWindow *window) const
{
    for (const std::unique_ptr<Player> &player : m_players) {
        if (window && player->window == window)
            return player->viewModel.get();
    }
    return nullptr;
}

void PlayerWindows::stop(Player &player)
{
    if (player.stopped)
        return;
    stopShow(player);
    // A failed save arms the automatic saving's retry, which tells should it keep failing.
    std::ignore = m_services.context.save();
}

void PlayerWindows::stopShow(Player &player)
{
    if (player.stopped)
        return;
    player.stopped = true;
    SlideshowPlayerViewModel &viewModel = *player.viewModel;
    if (const MediaItem *item = viewModel.engine()->currentItem())
        PlaybackNotifications::instance().postDidStop(item->id());
    viewModel.pause();
    viewModel.cleanup();
    viewModel.engine()->savePlaybackState(m_services.context);
}

void PlayerWindows::stopAll()
{
    for (const std::unique_ptr<Player> &player : m_players)
        stopShow(*player);
}

void PlayerWindows::keepShowStates()
{
    // Paused and kept as a stop keeps them, without the rest of a stop: cleaning up would wait
    // for video pipelines and windows that may still be talking to the lost display.
    for (const std::unique_ptr<Player> &player : m_players) {
        if (player->stopped)
            continue;
        player->viewModel->pause();
        player->viewModel->engine()->savePlaybackState(m_services.context);
    }
}

void PlayerWindows::dispose(Player *player)
{
    const auto found = std::find_if(m_players.begin(), m_players.end(),
                                    [player](const std::unique_ptr<Player> &entry) { return entry.get() == player; });
    if (found == m_players.end())
        return;
    std::unique_ptr<Player> owned = std::move(*found);
    m_players.erase(found);
    if (owned->window) {
        for (QQuickItem *child : owned->window->contentItem()->childItems())
            delete child;
    }
    owned->viewModel.reset();
    owned->cursor.reset();
    owned->sleepInhibitor.reset();
    delete owned->window.data();
}

void PlayerWindows::playlistRemoved(PersistentModel *object)
{
    closeWhere([object](const Player &player) { return player.playlist == object; });
}

void PlayerWindows::closeWhere(const std::function<bool(const Player &)> &chosen)
{
    // Whoever hears a stop may open another player, so the list is read before closing any.
    QList<QPointer<QQuickWindow>> closing;
    for (const std::unique_ptr<Player> &player : m_players) {
        if (!player->stopped && chosen(*player))
            closing.append(player->window);
    }
    for (const QPointer<QQuickWindow> &window : std::as_const(closing)) {
        if (!window)
            continue;
        window->close();
        // A window that refused to close still stops playing.
        if (window->isVisible())
            window->hide();
    }
}

} // namespace tavrino
