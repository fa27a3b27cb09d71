// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/playerwindow/PlayerViewCommands.h"

#include "app/playerwindow/PlaybackNotifications.h"

#include <tuple>

namespace tavrino {

// Routes stage clicks, keys and the three playback notifications through the same few private
// methods, so Space and the play/pause notification act alike. The navigation and pause methods
// look at the title frame at the moment of the call, and it decides whether the frame is dismissed
// or the view model is told to move, pause or resume. The notifications come from a shared
// instance, so each live object of this class hears them. Closing takes another route: pause, then
// post a request that the player windows answer.
PlayerViewCommands::PlayerViewCommands(QObject *parent) : QObject(parent)
{
    auto &notifications = PlaybackNotifications::instance();
    connect(&notifications, &PlaybackNotifications::togglePlayPauseRequested, this,
            &PlayerViewCommands::togglePlayPause);
    connect(&notifications, &PlaybackNotifications::nextRequested, this, &PlayerViewCommands::next);
    connect(&notifications, &PlaybackNotifications::previousRequested, this, &PlayerViewCommands::previous);
}

void PlayerViewCommands::setViewModel(SlideshowPlayerViewModel *viewModel)
{
    if (m_viewModel == viewModel)
        return;
    m_viewModel = viewModel;
    emit viewModelChanged();
}

void PlayerViewCommands::setPlaylist(Playlist *playlist)
{
    if (m_playlist == playlist)
        return;
    m_playlist = playlist;
    emit playlistChanged();
}

void PlayerViewCommands::setStartAt(int startAt)
{
    if (m_startAt == startAt)
        return;
    m_startAt = startAt;
    emit startAtChanged();
}

void PlayerViewCommands::pointerEntered()
{
    if (!showsTitleFrame())
        showControls();
}

void PlayerViewCommands::clicked()
{
    if (showsTitleFrame())
        dismissTitleFrame();
    else
        showControls();
}

bool PlayerViewCommands::keyPressed(int key)
{
    switch (key) {
    case Qt::Key_Right:
        next();
        return true;
    case Qt::Key_Left:
        previous();
        return true;
    case Qt::Key_Space:
        togglePlayPause();
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return false;
    }
}

bool PlayerViewCommands::showsTitleFrame() const
{
    // Without a view model, or after it was destroyed, this is false, so callers that go on to use
    // the view model must still test the pointer.
    return m_viewModel && m_viewModel->showTitleFrame();
}

void PlayerViewCommands::dismissTitleFrame()
{
    // Call only after showsTitleFrame() returned true, as that proves the view model exists. A
    // playlist destroyed meanwhile arrives here as null.
    m_viewModel->dismissTitleFrame(m_playlist, m_startAt);
}

void PlayerViewCommands::showControls()
{
    if (m_viewModel)
        m_viewModel->revealControls();
}

void PlayerViewCommands::togglePlayPause()
{
    if (!m_viewModel)
        return;
    if (showsTitleFrame())
        dismissTitleFrame();
    else
        m_viewModel->togglePlayPause();
}

void PlayerViewCommands::next()
{
    if (!m_viewModel)
        return;
    if (showsTitleFrame())
        dismissTitleFrame();
    else
        m_viewModel->next();
}

void PlayerViewCommands::previous()
{
    // Unlike next(), this leaves a title frame standing; keyPressed() still reports the key as
    // handled.
    if (m_viewModel && !showsTitleFrame())
        m_viewModel->previous();
}

void PlayerViewCommands::close()
{
    closePlayer(m_viewModel);
}

void PlayerViewCommands::closePlayer(SlideshowPlayerViewModel *viewModel)
{
    // A null view model skips only the pause; the close request still goes out.
    if (viewModel)
        viewModel->pause();
    // Every open player window answers the request; a post is refused only for an unknown name.
    std::ignore = PlaybackNotifications::instance().post(PlaybackNotifications::slideshowClose);
}

} // namespace tavrino
