// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/VideoPlayback.h"

#include "platform/media/PlayerBackend.h"
#include "platform/media/PlayerThread.h"
#include "platform/media/VideoItem.h"
#include "platform/media/VideoOrientation.h"
#include "platform/media/WarmUpGate.h"
#include "platform/system/Clock.h"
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

    // Connected before the backend moves to its thread; its signals come here queued.
    m_backend = new PlayerBackend;
    connect(m_backend, &PlayerBackend::mediaStatusChanged, this, &VideoPlayback::onMediaStatus);
    connect(m_backend, &PlayerBackend::errorOccurred, this,
            [this](const QString &message) { fail(m_source.toDisplayString() + QStringLiteral(": ") + message); });
    connect(m_backend, &PlayerBackend::playingChanged, this, &VideoPlayback::onPlaying);
    connect(m_backend, &PlayerBackend::positionChanged, this, &VideoPlayback::onPosition);
    connect(m_backend, &PlayerBackend::durationChanged, this, [this](qint64 milliseconds) {
        setIfChanged(this, m_duration, std::max(0.0, double(milliseconds) / 1000.0), &VideoPlayback::durationChanged);
    });
    connect(m_backend, &PlayerBackend::bufferProgressChanged, this, [this](float progress) {
        setIfChanged(this, m_bufferProgress, std::clamp(double(progress), 0.0, 1.0),
                     &VideoPlayback::bufferProgressChanged);
    });
    connect(m_backend, &PlayerBackend::frameArrived, this, &VideoPlayback::onFrame, Qt::QueuedConnection);
    m_thread = new PlayerThread(m_backend);
    toBackend([source](PlayerBackend &backend) { backend.open(source); });
    inspect(QPointer<VideoPlayback>(this), VideoProbe(m_scheduler), source.toLocalFile(), m_probeCancel.token());
}

namespace {

WarmUpGate &warmUpGate()
{
    static WarmUpGate gate;
    return gate;
}

void startWarmUp()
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

} // namespace

void VideoPlayback::warmUpBackend()
{
    if (warmUpGate().ask())
        startWarmUp();
}

void VideoPlayback::holdBackWarmUp()
{
    warmUpGate().hold();
}

void VideoPlayback::releaseWarmUp(bool warmsUp)
{
    if (warmUpGate().release(warmsUp))
        startWarmUp();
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
    // The player stops and goes on its own thread; the frames and signals it still sends die
    // with this object.
    if (m_thread)
        m_thread->retire();
}

void VideoPlayback::toBackend(std::function<void(PlayerBackend &)> call)
{
    if (!m_thread)
        return;
    QMetaObject::invokeMethod(
        m_backend, [backend = m_backend, call = std::move(call)] { call(*backend); }, Qt::QueuedConnection);
}

void VideoPlayback::play()
{
    if (m_atEnd || m_status == Status::failed)
        return;
    toBackend(&PlayerBackend::play);
}

void VideoPlayback::pause()
{
    m_endTimer.cancel();
    if (m_status != Status::failed)
        toBackend(&PlayerBackend::pause);
}

void VideoPlayback::setVolume(double volume)
{
    if (std::isnan(volume))
        return;
    if (setIfChanged(this, m_volume, std::clamp(volume, 0.0, 1.0), &VideoPlayback::volumeChanged))
        toBackend([volume = float(m_volume)](PlayerBackend &backend) { backend.setVolume(volume); });
}

void VideoPlayback::setMuted(bool muted)
{
    if (setIfChanged(this, m_muted, muted, &VideoPlayback::mutedChanged))
        toBackend([muted](PlayerBackend &backend) { backend.setMuted(muted); });
}

double VideoPlayback::position() const
{
    double milliseconds = double(m_positionMilliseconds);
    if (m_playing) {
        // The media clock runs with the monotonic clock from the later of the last report and the
        // start of playing.
        const qint64 since = std::max(m_positionAt, m_playingSince);
        milliseconds += std::max(0.0, double(Clock::system().monotonicNow().count() - since) / 1e6);
        if (m_duration > 0.0)
            milliseconds = std::min(milliseconds, m_duration * 1000.0);
    }
    return milliseconds / 1000.0;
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

void VideoPlayback::setVideoSink(QVideoSink *sink)
{
    if (sink == m_externalSink.data())
        return;
    disconnect(m_sinkGoneConnection);
    m_externalSink = sink;
    if (sink) {
        // The VideoOutput that owns the sink may go first.
        m_sinkGoneConnection = connect(sink, &QObject::destroyed, this, [this] {
            m_externalSink = nullptr;
            emit videoSinkChanged();
        });
        // A paused clip sends no new frame; the sink shows the one it stopped at.
        if (m_lastFrame.isValid())
            sink->setVideoFrame(m_lastFrame);
    }
    emit videoSinkChanged();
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

void VideoPlayback::onMediaStatus(QMediaPlayer::MediaStatus status)
{
    switch (status) {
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

void VideoPlayback::onPlaying(bool playing, qint64 atNanoseconds)
{
    // A report from before the clip ended or failed here comes late: the clip is over.
    if (m_atEnd || m_status == Status::failed)
        return;
    m_playingSince = atNanoseconds;
    setPlaying(playing);
    watchEndTime();
}

// The clip is over as soon as this side says so; the backend follows on its own thread. The
// position stays where the clock had carried it.
void VideoPlayback::stopPlaying()
{
    if (!m_playing)
        return;
    m_positionMilliseconds = qRound64(position() * 1000.0);
    m_positionAt = Clock::system().monotonicNow().count();
    setPlaying(false);
}

void VideoPlayback::onPosition(qint64 milliseconds, qint64 atNanoseconds)
{
    m_positionMilliseconds = milliseconds;
    m_positionAt = atNanoseconds;
    emit positionChanged();
    watchEndTime();
}

void VideoPlayback::onFrame(const QVideoFrame &frame)
{
    // The backend clears its sink with an empty frame when it stops, and at the clip's end it
    // may show the clip's first frame again: the picture the clip ended with stays, on screen and
    // for fades, until the next medium is there.
    if (!frame.isValid() || m_atEnd)
        return;
    if (m_externalSink)
        m_externalSink->setVideoFrame(frame);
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
        toBackend(&PlayerBackend::pause);
    stopPlaying();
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
    toBackend(&PlayerBackend::stop);
    stopPlaying();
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
