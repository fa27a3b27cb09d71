// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/Playlist.h"
#include "player/SlideshowPlayerViewModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tavrino {

// What the player's stage does with the pointer, the keys that reach it and the three playback
// notifications of the menu: during the title frame they end it (or do nothing), otherwise they
// navigate, pause or resume. The view forwards to it and decides nothing itself.
class PlayerViewCommands : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrino::SlideshowPlayerViewModel *viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    Q_PROPERTY(tavrino::Playlist *playlist READ playlist WRITE setPlaylist NOTIFY playlistChanged)
    Q_PROPERTY(int startAt READ startAt WRITE setStartAt NOTIFY startAtChanged)

public:
    explicit PlayerViewCommands(QObject *parent = nullptr);

    SlideshowPlayerViewModel *viewModel() const { return m_viewModel; }
    void setViewModel(SlideshowPlayerViewModel *viewModel);
    Playlist *playlist() const { return m_playlist; }
    void setPlaylist(Playlist *playlist);
    int startAt() const { return m_startAt; }
    void setStartAt(int startAt);

    // The pointer entered the stage: outside the title frame the controls and the cursor show.
    Q_INVOKABLE void pointerEntered();
    Q_INVOKABLE void clicked();
    // Right, left, Space and Escape; returns whether the key is one of them (each counts as
    // handled, whatever it did).
    [[nodiscard]] Q_INVOKABLE bool keyPressed(int key);

    // Pauses the player and asks every player window to close, as Escape and the close button do.
    static void closePlayer(SlideshowPlayerViewModel *viewModel);

signals:
    void viewModelChanged();
    void playlistChanged();
    void startAtChanged();

private:
    bool showsTitleFrame() const;
    void dismissTitleFrame();
    void showControls();
    void togglePlayPause();
    void next();
    void previous();
    void close();

    QPointer<SlideshowPlayerViewModel> m_viewModel;
    QPointer<Playlist> m_playlist;
    int m_startAt = 0;
};

} // namespace tavrino
