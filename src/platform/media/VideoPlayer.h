// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/media/PlaybackControl.h"

#include <QSizeF>

namespace tavrino {

// What a player window needs of the player of one clip beyond starting, stopping and volume: the
// size the clip is shown at, dropping its end time, and hearing that it ended or cannot play.
// `ended` comes at most once; a clip that fails never ends.
class VideoPlayer : public PlaybackControl
{
    Q_OBJECT

public:
    using PlaybackControl::PlaybackControl;
    ~VideoPlayer() override;

    // The size the library shows the item at; the clip is turned to match its orientation.
    virtual void setReferenceSize(QSizeF size) = 0;
    // From now on the clip plays to its own end.
    virtual void clearForwardPlaybackEndTime() = 0;
    [[nodiscard]] virtual double volume() const = 0;

signals:
    void ended();
    void failed();
};

} // namespace tavrino
