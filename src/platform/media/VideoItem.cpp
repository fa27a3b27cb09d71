// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/VideoItem.h"

#include "platform/media/VideoProbe.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace tavrino {

// Holds the playback settings and loaded ranges of one file and probes whether it can play.
// Setters clean their input, ignore an unchanged value and store a new one before they signal it.
// loadPlayability() only delivers an answer; the ranges change once the caller passes it to
// applyPlayability().
VideoItem::VideoItem(const QString &filePath, QObject *parent) : QObject(parent), m_filePath(filePath) {}

std::shared_ptr<VideoItem> VideoItem::fromLocalFile(const QString &filePath)
{
    return std::make_shared<VideoItem>(filePath);
}

void VideoItem::setForwardPlaybackEndTime(std::optional<double> seconds)
{
    // Infinity and NaN mean no end time. NaN would also never equal itself, so the test below
    // would signal a change on each call.
    if (seconds && !std::isfinite(*seconds))
        seconds.reset();
    if (m_forwardPlaybackEndTime == seconds)
        return;
    m_forwardPlaybackEndTime = seconds;
    emit forwardPlaybackEndTimeChanged();
}

void VideoItem::setPreferredForwardBufferDuration(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0.0)
        seconds = 0.0;
    if (m_preferredForwardBufferDuration == seconds)
        return;
    m_preferredForwardBufferDuration = seconds;
    emit preferredForwardBufferDurationChanged();
}

void VideoItem::setLoadedTimeRanges(const QList<TimeRange> &ranges)
{
    if (m_loadedTimeRanges == ranges)
        return;
    m_loadedTimeRanges = ranges;
    emit loadedTimeRangesChanged();
}

double VideoItem::bufferedSeconds() const
{
    double buffered = 0.0;
    for (const TimeRange &range : m_loadedTimeRanges) {
        // Gaps are not considered: ranges 0 to 4 and 10 to 15 give 15. A range with an infinite or
        // NaN end is skipped.
        const double end = range.start + range.duration;
        if (std::isfinite(end))
            buffered = std::max(buffered, end);
    }
    return buffered;
}

VideoItem::Playability VideoItem::probe(const QString &filePath, const CancelToken &token)
{
    const VideoProbeResult result = VideoProbe::probeNow(filePath, token);
    // A failed or cancelled probe and a file without video all give the default answer,
    // unplayable.
    if (!result.succeeded() || !result.value().hasVideo)
        return {};
    const double duration = result.value().duration;
    // An unknown duration leaves the file playable with 0, for which applyPlayability() records no
    // range.
    return {true, std::isfinite(duration) && duration > 0.0 ? duration : 0.0};
}

QFuture<VideoItem::Playability> VideoItem::loadPlayability(CancelToken token)
{
    // The worker gets its own copy of the path and calls a static function, so the item may be
    // destroyed while the probe runs.
    const QString path = m_filePath;
    // No continuation with a context object: one still queued when the application object goes
    // away is destroyed under Qt's event lock, and its promise then posts a cancellation under
    // that same lock, which hangs the quit (Qt 6.4). The caller applies the answer instead.
    return QtConcurrent::run(&VideoProbe::sharedPool(), [path, token] { return probe(path, token); });
}

void VideoItem::applyPlayability(const Playability &playability)
{
    if (playability.playable && playability.duration > 0.0)
        setLoadedTimeRanges({{0.0, playability.duration}});
}

} // namespace tavrino
