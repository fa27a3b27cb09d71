// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

namespace tavrino {

// What the playback engine needs of a video player: it starts and stops the player of the item
// on screen and sets its volume, and nothing else. The engine only refers to the player (by
// QPointer); whoever creates the player owns it.
class PlaybackControl : public QObject
{
    Q_OBJECT

public:
    explicit PlaybackControl(QObject *parent = nullptr);
    ~PlaybackControl() override;

    virtual void play() = 0;
    virtual void pause() = 0;
    // 0.0 is silent, 1.0 full volume.
    virtual void setVolume(double volume) = 0;
};

} // namespace tavrino
