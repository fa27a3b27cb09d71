// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/VideoPlayback.h"

#include "platform/media/VideoItem.h"
#include "platform/media/VideoOrientation.h"
#include "platform/system/Observable.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaPlayer>
#include <QThreadPool>
#include <QTransform>
#include <QVideoSink>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tavrino {

namespace {

Q_LOGGING_CATEGORY(lcVideoPlayback, "VideoPlayback", QtInfoMsg)

// Positions closer to the end time than this count as there: less than one frame at 60 fps.
constexpr double endTolerance = 0.01;

std::optional<double> usableEndTime(std::optional<double> seconds)
{
    if (seconds && std::isfinite(*seconds) && *seconds > 0.0)
        return seconds;
    return std::nullopt;
}

} // namespace

VideoPlayback::VideoPlayback(const QUrl &source, std::optional<double> forwardPlaybackEndTime, Scheduler &scheduler,
                             QObject *parent)
    : VideoPlayer(parent), m_scheduler(scheduler), m_source(source), m_endTime(usableEndTime(forwardPlaybackEndTime))
{
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    m_ownSink = new QVideoSink(this);
    useSink(nullptr);

    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &VideoPlayback::onMediaStatus);
    connect(m_player, &QMediaPlayer::errorOccurred, this, &VideoPlayback::onBackendError);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        setPlaying(state == QMediaPlayer::PlayingState);
        watchEndTime();
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this] {
        emit positionChanged();
        watchEndTime();
    });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 milliseconds) {
        setIfChanged(this, m_duration, std::max(0.0, double(milliseconds) / 1000.0), &VideoPlayback::durationChanged);
    });
    connect(m_player, &QMediaPlayer::bufferProgressChanged, this, [this](float progress) {
        setIfChanged(this, m_bufferProgress, std::clamp(double(progress), 0.0, 1.0),
                     &VideoPlayback::bufferProgressChanged);
    });

    // A source that cannot play at all is reported on the next turn, so that whoever created the
    // playback can connect first. Players get local files or staged copies only, so the check
    // of the file does not wait on a network.
    QString unusable;
    if (!source.isLocalFile())
        unusable = QStringLiteral("not a local file: ") + source.toDisplayString();
    else if (!QFileInfo(source.toLocalFile()).isFile())
        unusable = QStringLiteral("no such file: ") + source.toDisplayString();
    if (!unusable.isEmpty()) {
        m_scheduler.singleShot(Duration::zero(), this, [this, unusable] { fail(unusable); });
        return;
    }
    inspect(QPointer<VideoPlayback>(this), VideoProbe(m_scheduler), source.toLocalFile(), m_probeCancel.token());
    m_player->setSource(source);
}

void VideoPlayback::warmUpBackend()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QThreadPool::globalInstance()->start([] {
            QMediaPlayer player;
            QAudioOutput audio;
            player.setAudioOutput(&audio);
        });
    });
}

VideoPlayback::VideoPlayback(std::shared_ptr<VideoItem> item, Scheduler &scheduler, QObject *parent)
    : VideoPlayback(item ? item->url() : QUrl(), item ? item->forwardPlaybackEndTime() : std::nullopt, scheduler,
                    parent)
{
    m_item = std::move(item);
}

VideoPlayback::~VideoPlayback()
{
    m_probeCancel.cancel();
    m_endTimer.cancel();
}

void VideoPlayback::play()
{
    if (m_atEnd || m_status == Status::failed)
        return;
    m_player->play();
}

void VideoPlayback::pause()
{
    m_endTimer.cancel();
    if (m_status != Status::failed)
        m_player->pause();
}

void VideoPlayback::setVolume(double volume)
{
    if (std::isnan(volume))
        return;
    if (setIfChanged(this, m_volume, std::clamp(volume, 0.0, 1.0), &VideoPlayback::volumeChanged))
        m_audio->setVolume(float(m_volume));
}

void VideoPlayback::setMuted(bool muted)
{
    if (setIfChanged(this, m_muted, muted, &VideoPlayback::mutedChanged))
        m_audio->setMuted(muted);
}

double VideoPlayback::position() const
{
    return double(m_player->position()) / 1000.0;
}

void VideoPlayback::clearForwardPlaybackEndTime()
{
    m_endTimer.cancel();
    if (m_item)
        m_item->setForwardPlaybackEndTime(std::nullopt);
    if (m_endTime) {
        m_endTime.reset();
        emit forwardPlaybackEndTimeChanged();
    }
}

void VideoPlayback::setReferenceSize(QSizeF size)
{
    if (setIfChanged(this, m_referenceSize, size, &VideoPlayback::referenceSizeChanged))
        updateOrientation();
}

QVideoSink *VideoPlayback::videoSink() const
{
    return m_externalSink ? m_externalSink.data() : m_ownSink;
}

void VideoPlayback::setVideoSink(QVideoSink *sink)
{
    if (sink == m_externalSink.data() && (sink || m_player->videoSink() == m_ownSink))
        return;
    useSink(sink);
    emit videoSinkChanged();
}

void VideoPlayback::useSink(QVideoSink *external)
{
    disconnect(m_frameConnection);
    disconnect(m_sinkGoneConnection);
    m_externalSink = external;
    QVideoSink *target = external ? external : m_ownSink;
    m_player->setVideoSink(target);
    // The backend hands frames over on its streaming thread; the automatic connection queues
    // them to this object's thread.
    m_frameConnection = connect(target, &QVideoSink::videoFrameChanged, this, &VideoPlayback::onFrame);
    if (external) {
        // The VideoOutput that owns the sink may go first; frames then go to the internal sink.
        m_sinkGoneConnection = connect(external, &QObject::destroyed, this, [this] {
            useSink(nullptr);
            emit videoSinkChanged();
        });
    }
}

QImage VideoPlayback::lastFrameImage() const
{
    if (!m_lastFrame.isValid())
        return {};
    // toImage() already turns the frame by the rotation the backend attached to it.
    QImage image = m_lastFrame.toImage();
    if (m_orientation != 0)
        image = image.transformed(QTransform().rotate(m_orientation));
    return image;
}

QCoro::Task<> VideoPlayback::inspect(QPointer<VideoPlayback> self, VideoProbe probe, QString filePath,
                                     CancelToken token)
{
    const VideoProbeResult result = co_await probe.probe(filePath, VideoProbe::defaultDeadline, token);
    // A quick verdict can be ready before the constructor has returned, and the coroutine then
    // goes on without suspending; like every failure it must reach the creator on a later turn,
    // once the creator has connected.
    if (self)
        self->m_scheduler.singleShot(Duration::zero(), self, [self, result] {
            if (self)
                self->applyProbe(result);
        });
}

void VideoPlayback::applyProbe(const VideoProbeResult &result)
{
    if (m_status == Status::failed)
        return;
    if (!result.succeeded()) {
        const VideoProbeError::Code code = result.error()->code;
        // Without an answer the backend's own verdict decides; only a definite one fails here.
        if (code == VideoProbeError::Code::timedOut || code == VideoProbeError::Code::cancelled) {
            qCInfo(lcVideoPlayback).noquote() << "No probe result for" << m_source.toDisplayString();
            return;
        }
        fail(result.error()->detail);
        return;
    }
    if (!result.value().hasVideo) {
        fail(m_source.toDisplayString() + QStringLiteral(": no video stream"));
        return;
    }
    if (setIfChanged(this, m_shownSize, result.value().shownSize(), &VideoPlayback::shownSizeChanged))
        updateOrientation();
}

void VideoPlayback::onMediaStatus()
{
    switch (m_player->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
        if (m_status == Status::loading)
            setStatus(Status::ready);
        break;
    case QMediaPlayer::EndOfMedia:
        reachEnd(false);
        break;
    case QMediaPlayer::InvalidMedia:
        fail(m_source.toDisplayString() + QStringLiteral(": the player cannot read the media"));
        break;
    case QMediaPlayer::NoMedia:
    case QMediaPlayer::LoadingMedia:
    case QMediaPlayer::StalledMedia:
        break;
    }
}

void VideoPlayback::onBackendError()
{
    if (m_player->error() == QMediaPlayer::NoError)
        return;
    fail(m_source.toDisplayString() + QStringLiteral(": ") + m_player->errorString());
}

void VideoPlayback::onFrame(const QVideoFrame &frame)
{
    // The backend clears its sink with an empty frame when it stops; the picture stays for fades.
    if (!frame.isValid())
        return;
    const bool first = !m_lastFrame.isValid();
    m_lastFrame = frame;
    if (first)
        emit hasFrameChanged();
}

// Polling the position alone would overshoot by up to its update interval, so a timer is set for
// the rest of the way and checks again when it fires.
void VideoPlayback::watchEndTime()
{
    if (!m_endTime || m_atEnd || !m_playing) {
        m_endTimer.cancel();
        return;
    }
    const double remaining = *m_endTime - position();
    if (remaining <= endTolerance) {
        reachEnd(true);
        return;
    }
    // Media time never runs ahead of the timer's clock, so an armed timer is never late.
    if (!m_endTimer.isActive())
        m_endTimer = m_scheduler.singleShot(seconds(remaining), this, [this] { watchEndTime(); });
}

void VideoPlayback::reachEnd(bool pausePlayer)
{
    if (m_atEnd || m_status == Status::failed)
        return;
    m_atEnd = true;
    m_endTimer.cancel();
    if (pausePlayer)
        m_player->pause();
    qCDebug(lcVideoPlayback).noquote() << "Ended at" << QString::asprintf("%.2f", position())
                                       << "s:" << m_source.toDisplayString();
    emit atEndChanged();
    emit ended();
}

void VideoPlayback::fail(const QString &reason)
{
    if (m_status == Status::failed || m_atEnd)
        return;
    m_errorString = reason;
    m_endTimer.cancel();
    m_probeCancel.cancel();
    m_player->stop();
    qCInfo(lcVideoPlayback).noquote() << "Cannot play" << reason;
    setStatus(Status::failed);
    emit failed();
}

void VideoPlayback::setPlaying(bool playing)
{
    setIfChanged(this, m_playing, playing, &VideoPlayback::playingChanged);
}

void VideoPlayback::setStatus(Status status)
{
    setIfChanged(this, m_status, status, &VideoPlayback::statusChanged);
}

void VideoPlayback::updateOrientation()
{
    setIfChanged(this, m_orientation, VideoOrientation::extraTurn(m_shownSize, m_referenceSize),
                 &VideoPlayback::orientationChanged);
}

} // namespace tavrino
