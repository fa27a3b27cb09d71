// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMediaPlayer>
#include <QObject>
#include <QVideoFrame>

class QAudioOutput;
class QUrl;
class QVideoSink;

namespace tavrino {

// The QMediaPlayer of one clip with its audio output and a sink of its own, on a PlayerThread.
// Made without a parent on the GUI thread so that its signals can be connected there; every
// other call runs on its player thread. It renders into its own sink only, so no window's sink
// is ever touched from here, and frames reach the screen only through whoever listens to
// `frameArrived`.
class PlayerBackend final : public QObject
{
    Q_OBJECT

public:
    PlayerBackend();
    ~PlayerBackend() override;

    void open(const QUrl &source);
    void play();
    void pause();
    void stop();
    void setVolume(float volume);
    void setMuted(bool muted);

signals:
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    void errorOccurred(const QString &message);
    // `at` is the monotonic clock's reading when the player took that state or position, so that
    // the position can be carried on between reports.
    void playingChanged(bool playing, qint64 atNanoseconds);
    void positionChanged(qint64 milliseconds, qint64 atNanoseconds);
    void durationChanged(qint64 milliseconds);
    void bufferProgressChanged(float progress);
    // Emitted on the backend's streaming thread.
    void frameArrived(const QVideoFrame &frame);

private:
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QVideoSink *m_sink = nullptr;
};

} // namespace tavrino
