// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

Q_MOC_INCLUDE("player/SlideshowPlayerViewModel.h")

namespace tavrino {

class Playlist;
class SlideshowPlayerViewModel;

// What the player's controls show and do: the state of the bar's buttons, the place and position
// labels, and the button actions. Every bar button keeps the controls on screen and restarts
// their auto-hide countdown; the close button pauses and asks for the window to close.
//
// All its properties share one change signal, emitted whenever any state they read changes.
class PlayerControlsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrino::SlideshowPlayerViewModel *viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY stateChanged)
    Q_PROPERTY(bool isShuffleEnabled READ isShuffleEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool isRepeatAll READ isRepeatAll NOTIFY stateChanged)
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY stateChanged)
    Q_PROPERTY(bool showsPlace READ showsPlace NOTIFY stateChanged)
    Q_PROPERTY(QString placeText READ placeText NOTIFY stateChanged)
    Q_PROPERTY(bool showsPosition READ showsPosition NOTIFY stateChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY stateChanged)
    Q_PROPERTY(QString positionAccessibleText READ positionAccessibleText NOTIFY stateChanged)

public:
    explicit PlayerControlsModel(QObject *parent = nullptr);

    SlideshowPlayerViewModel *viewModel() const { return m_viewModel; }
    void setViewModel(SlideshowPlayerViewModel *viewModel);

    [[nodiscard]] bool isPlaying() const;
    [[nodiscard]] bool isShuffleEnabled() const;
    [[nodiscard]] bool isRepeatAll() const;
    [[nodiscard]] bool isMuted() const;
    // The place of the item on screen, unless a map-route slide is shown.
    [[nodiscard]] bool showsPlace() const;
    [[nodiscard]] QString placeText() const;
    // "3/12" outside the title frame, while the engine has a current item.
    [[nodiscard]] bool showsPosition() const;
    [[nodiscard]] QString positionText() const;
    [[nodiscard]] QString positionAccessibleText() const;

    // Switching shuffle on draws a new order that keeps the current item; switching it off draws
    // nothing. Shuffle and repeat change the engine only, never the playlist's settings.
    Q_INVOKABLE void toggleShuffle();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void next();
    Q_INVOKABLE void toggleRepeat();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void close();

signals:
    void viewModelChanged();
    void stateChanged();

private:
    // Runs a button's action, then keeps the controls and the cursor shown and restarts the
    // controls' auto-hide countdown.
    void performControlAction(const std::function<void(SlideshowPlayerViewModel &)> &action);
    void watchPlaylist(Playlist *playlist);

    QPointer<SlideshowPlayerViewModel> m_viewModel;
    QList<QMetaObject::Connection> m_connections;
    QMetaObject::Connection m_playlistConnection;
};

} // namespace tavrino
