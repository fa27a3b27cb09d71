// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/media/VideoPlayer.h"
#include "platform/media/VideoProbe.h"
#include "platform/system/CancelToken.h"
#include "platform/system/Scheduler.h"

#include <QImage>
#include <QMediaPlayer>
#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <functional>
#include <memory>
#include <optional>

namespace tavrino {

class PlayerBackend;
class PlayerThread;
class VideoItem;

// One video on screen: a QMediaPlayer with its audio output, created from a file URL and an
// optional forward end time. The player runs on a thread of its own (see PlayerThread): this
// object, on the GUI thread, forwards calls to it and mirrors its state, so that nothing here
// waits for the media backend, and every signal comes on the GUI thread. Playback pauses at the
// end time and `ended` is emitted exactly once, whether the limit or the media's own end comes
// first. A clip that cannot be played (the backend
// reports an error, the file is no media or holds no video stream) fails with `failed` and never
// ends. The last frame stays available for fades after the player stopped.
//
// In QML: hand the VideoOutput's sink to `videoSink` and bind its orientation to `orientation`.
// The backend already turns rotated clips upright; `orientation` is only the extra quarter turn
// that makes the picture match `referenceSize`. Frames reach that sink from here, on the GUI
// thread, and only while it is set: none comes after the playback is gone or the sink was taken
// away. The player renders into a sink of its own and never into the window's, so the window and
// the playback may go in either order.
class VideoPlayback final : public VideoPlayer
{
    Q_OBJECT
    Q_PROPERTY(QUrl source READ source CONSTANT)
    Q_PROPERTY(double forwardPlaybackEndTime READ forwardPlaybackEndTime NOTIFY forwardPlaybackEndTimeChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY statusChanged)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)
    Q_PROPERTY(bool atEnd READ isAtEnd NOTIFY atEndChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool muted READ isMuted WRITE setMuted NOTIFY mutedChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(double bufferProgress READ bufferProgress NOTIFY bufferProgressChanged)
    Q_PROPERTY(QSize shownSize READ shownSize NOTIFY shownSizeChanged)
    Q_PROPERTY(QSizeF referenceSize READ referenceSize WRITE setReferenceSize NOTIFY referenceSizeChanged)
    Q_PROPERTY(int orientation READ orientation NOTIFY orientationChanged)
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY hasFrameChanged)

public:
    enum class Status {
        loading,
        ready, // loaded far enough to show a frame and play
        failed,
    };
    Q_ENUM(Status)

    // An end time that is not finite or not positive means no limit.
    VideoPlayback(const QUrl &source, std::optional<double> forwardPlaybackEndTime,
                  Scheduler &scheduler = Scheduler::system(), QObject *parent = nullptr);
    // Takes the item's file and end time; the item is kept alive as long as the playback.
    explicit VideoPlayback(std::shared_ptr<VideoItem> item, Scheduler &scheduler = Scheduler::system(),
                           QObject *parent = nullptr);
    ~VideoPlayback() override;

    // Loads the media backend and its plugins on a pool thread, once per process, so that the
    // first clip does not wait seconds for them. While the warm-up is held back it begins on the
    // last release. GUI thread only, like the holds.
    static void warmUpBackend();
    // Holds the warm-up back, e.g. while a show puts its first photo on screen: loading the
    // backend and probing the sound devices would compete with it for the cores and the dynamic
    // loader. Every hold is released once; the last release begins a warm-up asked for
    // meanwhile when it `warmsUp`, and otherwise leaves it to the next ask.
    static void holdBackWarmUp();
    static void releaseWarmUp(bool warmsUp);

    // After the end or a failure, play() does nothing: the clip is over.
    void play() override;
    void pause() override;
    // Clamped to [0, 1]; a value that is not a number is ignored.
    void setVolume(double volume) override;

    QUrl source() const { return m_source; }
    // Seconds; 0 without a limit.
    double forwardPlaybackEndTime() const { return m_endTime.value_or(0.0); }
    void clearForwardPlaybackEndTime() override;
    Status status() const { return m_status; }
    // Why the clip failed, for log lines; empty otherwise.
    QString errorString() const { return m_errorString; }
    bool isPlaying() const { return m_playing; }
    bool isAtEnd() const { return m_atEnd; }
    double volume() const override { return m_volume; }
    bool isMuted() const { return m_muted; }
    void setMuted(bool muted);
    // Seconds: the last position the player reported, carried on by the clock while it plays.
    double position() const;
    // Seconds; 0 until the backend knows it.
    double duration() const { return m_duration; }
    // 0 to 1: how much of what the backend wants buffered is there.
    double bufferProgress() const { return m_bufferProgress; }

    // The frame size as the backend shows it (after the track's rotation); empty until the file
    // has been probed.
    QSize shownSize() const { return m_shownSize; }
    // The size the library shows the item at (display orientation); empty means none.
    QSizeF referenceSize() const { return m_referenceSize; }
    void setReferenceSize(QSizeF size) override;
    // Clockwise degrees for VideoOutput.orientation.
    int orientation() const { return m_orientation; }

    // The sink frames are handed to; null when none is set. The last frame is kept either way.
    QVideoSink *videoSink() const { return m_externalSink; }
    void setVideoSink(QVideoSink *sink);

    bool hasFrame() const { return m_lastFrame.isValid(); }
    QVideoFrame lastFrame() const { return m_lastFrame; }
    // The last frame as it appears on screen: upright, with `orientation` applied. Null before the
    // first frame.
    Q_INVOKABLE QImage lastFrameImage() const;

signals:
    void forwardPlaybackEndTimeChanged();
    void statusChanged();
    void playingChanged();
    void atEndChanged();
    void volumeChanged();
    void mutedChanged();
    void positionChanged();
    void durationChanged();
    void bufferProgressChanged();
    void shownSizeChanged();
    void referenceSizeChanged();
    void orientationChanged();
    void videoSinkChanged();
    void hasFrameChanged();

private:
    static QCoro::Task<> inspect(QPointer<VideoPlayback> self, VideoProbe probe, QString filePath, CancelToken token);
    void applyProbe(const VideoProbeResult &result);
    void toBackend(std::function<void(PlayerBackend &)> call);
    void onMediaStatus(QMediaPlayer::MediaStatus status);
    void onPlaying(bool playing, qint64 atNanoseconds);
    void onPosition(qint64 milliseconds, qint64 atNanoseconds);
    void onFrame(const QVideoFrame &frame);
    void watchEndTime();
    void reachEnd(bool pausePlayer);
    void fail(const QString &reason);
    void setPlaying(bool playing);
    void stopPlaying();
    void setStatus(Status status);
    void updateOrientation();

    Scheduler &m_scheduler;
    std::shared_ptr<VideoItem> m_item;
    QUrl m_source;
    std::optional<double> m_endTime;
    // Deleted on its thread when that thread is retired; null for a source that cannot play.
    PlayerBackend *m_backend = nullptr;
    // Null once the application object is gone: its thread was joined and the backend deleted.
    QPointer<PlayerThread> m_thread;
    QPointer<QVideoSink> m_externalSink;
    QMetaObject::Connection m_sinkGoneConnection;
    CancelSource m_probeCancel;
    ScheduledTimer m_endTimer;

    Status m_status = Status::loading;
    QString m_errorString;
    bool m_playing = false;
    bool m_atEnd = false;
    double m_volume = 1.0;
    bool m_muted = false;
    double m_duration = 0.0;
    qint64 m_positionMilliseconds = 0;
    qint64 m_positionAt = 0;
    qint64 m_playingSince = 0;
    double m_bufferProgress = 0.0;
    QSize m_shownSize;
    QSizeF m_referenceSize;
    int m_orientation = 0;
    QVideoFrame m_lastFrame;
};

} // namespace tavrino
