// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/playerwindow/VideoOutputLink.h"

#include "platform/media/VideoPlayback.h"

namespace tavrino {

// Joins a player and a video sink that are set independently and in either order. Each setter
// detaches the old pair, stores the new half and reconnects; a null player or sink leaves the link
// waiting.
VideoOutputLink::VideoOutputLink(QObject *parent) : QObject(parent) {}

VideoOutputLink::~VideoOutputLink()
{
    detach();
}

void VideoOutputLink::setPlayer(VideoPlayer *player)
{
    if (m_player == player)
        return;
    detach();
    m_player = player;
    connectPlayer();
    emit playerChanged();
}

void VideoOutputLink::setVideoSink(QVideoSink *sink)
{
    if (m_sink == sink)
        return;
    // Before m_sink changes, because detach() compares the player's sink with the old one.
    detach();
    m_sink = sink;
    connectPlayer();
    emit videoSinkChanged();
}

void VideoOutputLink::connectPlayer()
{
    auto *playback = qobject_cast<VideoPlayback *>(m_player.data());
    if (playback) {
        if (m_sink)
            playback->setVideoSink(m_sink);
        m_orientationConnection = connect(playback, &VideoPlayback::orientationChanged, this,
                                          &VideoOutputLink::updateOrientation);
    }
    // Also runs without a playback, so replacing a clip turned by 90 with a null player brings the
    // orientation back to 0 and signals it.
    updateOrientation();
}

void VideoOutputLink::detach()
{
    disconnect(m_orientationConnection);
    auto *playback = qobject_cast<VideoPlayback *>(m_player.data());
    // Leaves alone a player that already renders into another sink.
    if (playback && m_sink && playback->videoSink() == m_sink)
        playback->setVideoSink(nullptr);
}

void VideoOutputLink::updateOrientation()
{
    auto *playback = qobject_cast<VideoPlayback *>(m_player.data());
    const int orientation = playback ? playback->orientation() : 0;
    if (m_orientation == orientation)
        return;
    m_orientation = orientation;
    emit orientationChanged();
}

} // namespace tavrino
