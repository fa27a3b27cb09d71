// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loading/AssetLoaderOptions.h"
#include "player/SlideshowPlayerViewModel.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

class QQmlEngine;

namespace tavrino {

class Clock;
class DisplaySleepInhibitor;
class InputMonitor;
class LocationNameService;
class ModelContext;
class PersistentModel;
class PhotoLibrary;
class Playlist;
class Scheduler;

// The full-screen player windows, one for each show started; which of them a start only brings to
// the front is the starting editor's business. A player window closes on the close notification
// (all of them), when its playlist is deleted, and when the user or the window manager closes it.
// Whichever way it closes, the player reports the item it stopped at, pauses, cleans up and
// writes its playback state into the store; then its view, its view model (with the video
// players) and last the window itself go, because the video backend shares the window's graphics
// resources.
class PlayerWindows : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the player windows.")

public:
    struct Services
    {
        QQmlEngine &engine;
        ModelContext &context;
        PhotoLibrary &library;
        Clock &clock;
        Scheduler &scheduler;
        InputMonitor &inputMonitor;
        LocationNameService &placeNames;
        // One per window; empty: the session bus's screen saver inhibitor.
        std::function<std::unique_ptr<DisplaySleepInhibitor>()> sleepInhibitors;
        // Empty: real video playback.
        SlideshowPlayerViewModel::VideoPlayerFactory videoPlayers;
        // Every field but the photo decode limit, which follows the player's screen.
        AssetLoaderOptions loaderOptions;
    };

    explicit PlayerWindows(Services services, QObject *parent = nullptr);
    // Stops every open player as if its window had closed.
    ~PlayerWindows() override;

    // Plays the playlist from `startAt` in a new window, full screen on the opener's screen (the
    // primary screen without an opener); the opener gets the keyboard back when it closes. Null
    // when nothing opens (no playlist, no screen, the window cannot be made).
    Q_INVOKABLE QQuickWindow *open(tavrino::Playlist *playlist, int startAt, bool skipTitleFrame, QWindow *opener);
    // Closes every player window, as the close notification does.
    Q_INVOKABLE void closeAll();
    // Stops every show and keeps its state in the store's context, as closing it would, while its
    // window stays: for the end of the event loop, whose final save writes the states.
    void stopAll();

    [[nodiscard]] QList<QQuickWindow *> windows() const;
    [[nodiscard]] SlideshowPlayerViewModel *viewModelOf(const QWindow *window) const;

    // The QML file of a player window.
    [[nodiscard]] static QUrl windowFile();

    // The photo decode box of a player on that screen: its pixels with 15 % headroom.
    [[nodiscard]] static QSize photoDecodeLimit(const QScreen &screen);

signals:
    void opened(QQuickWindow *window, tavrino::SlideshowPlayerViewModel *viewModel);
    // The window has stopped; it is destroyed on the next turn of the event loop.
    void closed(QQuickWindow *window);

private:
    struct Player;

    void closeWhere(const std::function<bool(const Player &)> &chosen);
    // Stops the show, keeps its state and saves.
    void stop(Player &player);
    // The same without the save.
    void stopShow(Player &player);
    void dispose(Player *player);
    // Before the process ends without its display: the open shows' state goes into the context.
    void keepShowStates();
    void playlistRemoved(PersistentModel *object);

    Services m_services;
    std::vector<std::unique_ptr<Player>> m_players;
};

} // namespace tavrino
