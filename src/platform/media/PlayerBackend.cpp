// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/PlayerBackend.h"

#include "platform/system/Clock.h"

#include <QAudioOutput>
#include <QUrl>
#include <QVideoSink>

namespace tavrino {

namespace {

// Builds a media player with its audio output and video sink and passes its reports on as signals.
// open() has to run before the playback and volume calls, which use the pointers it sets without
// checking them. State and position reports are stamped here, as they arrive, so a queued delivery
// later does not distort their time.
qint64 monotonicNow()
{
    return Clock::system().monotonicNow().count();
}

} // namespace

PlayerBackend::PlayerBackend() = default;

// The player goes first: its pipeline stops while the audio output and sink it uses still exist,
// and its streaming threads are done before this object is half destroyed.
PlayerBackend::~PlayerBackend()
{
    delete m_player;
}

void PlayerBackend::open(const QUrl &source)
{
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    m_sink = new QVideoSink(this);
    m_player->setVideoSink(m_sink);
    // Direct, so a frame is passed on in the thread that delivers it and does not wait for this
    // object's event loop, which a state change may be blocking.
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &PlayerBackend::frameArrived, Qt::DirectConnection);

    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &PlayerBackend::mediaStatusChanged);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &message) {
        if (error != QMediaPlayer::NoError)
            emit errorOccurred(message);
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        // Paused and stopped both count as not playing.
        emit playingChanged(state == QMediaPlayer::PlayingState, monotonicNow());
    });
    connect(m_player, &QMediaPlayer::positionChanged, this,
            [this](qint64 milliseconds) { emit positionChanged(milliseconds, monotonicNow()); });
    connect(m_player, &QMediaPlayer::durationChanged, this, &PlayerBackend::durationChanged);
    connect(m_player, &QMediaPlayer::bufferProgressChanged, this, &PlayerBackend::bufferProgressChanged);
    // Set last, so that whatever loading reports meets finished connections and outputs.
    m_player->setSource(source);
}

void PlayerBackend::play()
{
    m_player->play();
}

void PlayerBackend::pause()
{
    m_player->pause();
}

void PlayerBackend::stop()
{
    m_player->stop();
}

void PlayerBackend::setVolume(float volume)
{
    m_audio->setVolume(volume);
}

void PlayerBackend::setMuted(bool muted)
{
    m_audio->setMuted(muted);
}

} // namespace tavrino
