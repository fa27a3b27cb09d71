// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/motion/PanoramaPan.h"

#include "platform/system/Observable.h"
#include "player/motion/MotionTimers.h"
#include "player/motion/MotionTiming.h"

#include <QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace tavrino {

namespace {

// A panorama up to this many pixels wide pans for one slide duration, a wider one for longer.
constexpr double referenceWidth = 8000.0;
constexpr std::chrono::milliseconds completionWait(300);

// The shortest decimal text that reads back as the same double, whole numbers with ".0"
// (0.0, 0.25, 12.5), very small and very large magnitudes in exponent form (1e-05).
QString decimalText(double value)
{
    std::array<char, 64> buffer{};
    const double magnitude = std::abs(value);
    // Fixed notation is kept for magnitudes whose text stays short: below 1e16 at most sixteen
    // digits stand before the point, so the 64 characters suffice. NaN and infinity fail both
    // comparisons and take the other form.
    const bool plain = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16);
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            plain ? std::chars_format::fixed : std::chars_format::scientific);
    QString text = error == std::errc() ? QString::fromLatin1(buffer.data(), end - buffer.data()) : QString();
    // Fixed notation writes a whole number without a point, so 12 comes out as "12" and becomes
    // "12.0" here.
    if (plain && !text.contains(u'.'))
        text += u".0"_s;
    return text;
}

// The pan's diagnostic lines go to standard output, not to a logging category, one whole line
// at a time.
void writeLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

double widthFactor(QSizeF assetSize)
{
    const double width = assetSize.width();
    // Written as a negated comparison so that zero and negative widths, such as that of a default
    // QSizeF, count as one slide duration. An infinite width would otherwise give a pan without
    // end.
    if (!std::isfinite(width) || !(width > 0.0))
        return 1.0;
    // A width of 12000 gives 1.5 and one of 4000 gives 1.0, so a narrow panorama never pans faster
    // than one slide duration.
    return std::max(width / referenceWidth, 1.0);
}

} // namespace

PanoramaPan::PanoramaPan(Clock &clock, Scheduler &scheduler, MotionContext context, std::function<void()> onPanFinished,
                         QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_timers(scheduler, this),
      m_context(std::move(context)),
      m_onPanFinished(std::move(onPanFinished))
{
}

QVariant PanoramaPan::panoramaStartTimeValue() const
{
    return m_startTime ? QVariant(*m_startTime) : QVariant();
}

double PanoramaPan::progressAt(double monotonicSeconds) const
{
    if (!isPanning())
        return m_progress;
    // The same snap to the end as in panoramaTick(), tested before the segment is sampled, so a
    // view frame and a tick at the same time agree.
    if (endsAt(monotonicSeconds))
        return 1.0;
    return std::min(1.0, segment().valueAt(monotonicSeconds)[0]);
}

double PanoramaPan::currentProgress() const
{
    return progressAt(m_clock.monotonicSeconds());
}

void PanoramaPan::startPanorama(QSizeF assetSize)
{
    // Has to come before the progress is set to 0, because cancelling a running pan stores the
    // progress it has reached.
    cancelPanorama();
    setPaused(false);
    setAnimating(false);
    setProgress(0.0);
    if (!showsPanorama())
        return;
    Playlist *playlist = m_context.playlist();
    // With a slide duration of 8 s and a width of 12000 the pan takes 8 * 1.5 = 12 s. The value is
    // held apart from m_totalDuration, which keeps describing the previous segment until the delay
    // ends.
    m_panDuration = slideDuration(playlist) * widthFactor(assetSize);
    setDelayTask(m_timers.afterTransition(playlist, [this] { delayEnded(); }));
}

void PanoramaPan::delayEnded()
{
    // Checked again here because the item on screen and the playing state can change while the
    // delay runs.
    if (showsPanorama() && !m_paused) {
        if (m_context.isPlaying()) {
            // The segment is complete before the frame timer starts, since isPanning() turns true
            // with the timer and progressAt() then samples these fields.
            setStartTime(m_clock.monotonicSeconds());
            setTotalDuration(m_panDuration);
            setStartProgress(0.0);
            setAnimating(true);
            startPanoramaFrameTimer();
        } else {
            // Shown while the show was paused: the whole pan waits at its start for the resume.
            setStartProgress(0.0);
            // A total above zero is what makes resumePanorama() start a segment; left at 0, the
            // resume would find nothing to pan.
            setTotalDuration(m_panDuration);
            setPaused(true);
        }
    }
    // Cleared last, so hasPanoramaDelayTask stays true until the pan runs or is marked as paused.
    setDelayTask(std::nullopt);
}

void PanoramaPan::startPanoramaFrameTimer()
{
    writeLine(u"[PANO] startPanoramaFrameTimer \u2013 startProgress="_s + decimalText(m_startProgress)
              + u", duration="_s + decimalText(m_totalDuration));
    setTimer(m_timers.everyFrame([this] { panoramaTick(); }));
}

void PanoramaPan::panoramaTick()
{
    if (!m_startTime || !(m_totalDuration > 0.0))
        return;
    // The position follows from the clock and the segment's start, not from a sum over ticks, so
    // late or dropped ticks do not lengthen the pan.
    const double now = m_clock.monotonicSeconds();
    if (!endsAt(now)) {
        setProgress(std::min(1.0, segment().valueAt(now)[0]));
        return;
    }
    // The progress is stored before the timer goes: without a timer progressAt() returns the
    // stored value, which would still be that of the previous tick. m_animating stays true through
    // the completion wait.
    setProgress(1.0);
    setTimer(std::nullopt);
    writeLine(u"[PANO] animation complete (snap) \u2013 progress="_s + decimalText(m_progress));
    scheduleCompletion();
}

void PanoramaPan::pausePanorama()
{
    // Read before cancelPanorama() clears the delay task. It tells a pan that has not begun, where
    // m_startTime and m_totalDuration may still belong to an earlier pan, from one under way.
    const bool waitingToBegin = m_delayTask.has_value();
    cancelPanorama();
    if (m_paused || !showsPanorama())
        return;
    // cancelPanorama() has just stored the progress of this moment, so the next segment starts
    // where the view stands.
    setStartProgress(m_progress);
    // A pause 3 s into an 8 s segment leaves 5 s for the resume, while a pause during the delay
    // keeps the whole pan. Otherwise, as for a pan that came up while the show was paused, the
    // total stays as it is.
    if (waitingToBegin)
        setTotalDuration(m_panDuration);
    else if (m_startTime && m_totalDuration > 0.0)
        setTotalDuration(segment().remainingAt(m_clock.monotonicSeconds()));
    setPaused(true);
    setAnimating(false);
    writeLine(u"[PANO] pausePanorama \u2013 progress="_s + decimalText(m_progress) + u", remaining="_s
              + decimalText(m_totalDuration));
}

void PanoramaPan::resumePanorama()
{
    if (!m_paused || !showsPanorama())
        return;
    setPaused(false);
    if (m_totalDuration > 0.0) {
        writeLine(u"[PANO] resumePanorama \u2013 startProgress="_s + decimalText(m_startProgress) + u", remaining="_s
                  + decimalText(m_totalDuration));
        // The remaining time becomes a new segment from m_startProgress to 1 that begins now, so
        // the time spent paused does not count as panned.
        setStartTime(m_clock.monotonicSeconds());
        setAnimating(true);
        startPanoramaFrameTimer();
    } else if (m_progress >= 1.0) {
        // Paused after the end, during the wait before moving on: that wait runs again.
        scheduleCompletion();
    }
}

// The progress is settled first because isPanning() needs the frame timer; once that is gone, the
// time since the last tick would be lost.
void PanoramaPan::cancelPanorama()
{
    // The view samples the pan between ticks: keep the progress it shows now.
    if (isPanning())
        setProgress(progressAt(m_clock.monotonicSeconds()));
    m_timers.disarm();
    setDelayTask(std::nullopt);
    setTimer(std::nullopt);
    setCompletionTask(std::nullopt);
}

void PanoramaPan::resetForLoad()
{
    // Cancelling may store a progress, so the fields are reset after it. With m_paused false,
    // resumePanorama() returns at once.
    cancelPanorama();
    setProgress(0.0);
    setStartProgress(0.0);
    setAnimating(false);
    setPaused(false);
    setStartTime(std::nullopt);
    setTotalDuration(0.0);
    m_panDuration = 0.0;
}

bool PanoramaPan::showsPanorama() const
{
    return m_context.currentMediaKind() == MediaKind::panorama;
}

MotionSegment<1> PanoramaPan::segment() const
{
    return {{m_startProgress}, {1.0}, m_startTime, m_totalDuration};
}

bool PanoramaPan::isPanning() const
{
    // After the end the start time and the duration remain, so the timer is what tells a running
    // pan from a finished one.
    return m_timer && m_startTime && m_totalDuration > 0.0;
}

bool PanoramaPan::endsAt(double now) const
{
    // With a start at 100 and a duration of 8, 0.5 s is left at 107.5. Without a start time
    // nothing counts as elapsed, and the whole duration is left.
    return motionFrameInterval >= m_totalDuration - (now - m_startTime.value_or(now));
}

void PanoramaPan::scheduleCompletion()
{
    setCompletionTask(m_timers.after(completionWait, [this] { completionEnded(); }));
}

void PanoramaPan::completionEnded()
{
    // Cleared before the callback, which may start another pan and should not find this wait still
    // pending.
    setCompletionTask(std::nullopt);
    // The wait may outlast the state it was started in, so each condition is tested again; an
    // empty callback is skipped, since calling it would throw.
    if (m_context.isPlaying() && showsPanorama() && m_progress >= 1.0 && m_onPanFinished)
        m_onPanFinished();
}

void PanoramaPan::setProgress(double progress)
{
    setIfChanged(this, m_progress, progress, &PanoramaPan::panoramaProgressChanged);
}

void PanoramaPan::setAnimating(bool animating)
{
    setIfChanged(this, m_animating, animating, &PanoramaPan::panoramaAnimatingChanged);
}

void PanoramaPan::setPaused(bool paused)
{
    setIfChanged(this, m_paused, paused, &PanoramaPan::panoramaPausedChanged);
}

void PanoramaPan::setStartTime(std::optional<double> seconds)
{
    setIfChanged(this, m_startTime, seconds, &PanoramaPan::panoramaStartTimeChanged);
}

void PanoramaPan::setTotalDuration(double seconds)
{
    setIfChanged(this, m_totalDuration, seconds, &PanoramaPan::panoramaTotalDurationChanged);
}

void PanoramaPan::setStartProgress(double progress)
{
    setIfChanged(this, m_startProgress, progress, &PanoramaPan::panoramaStartProgressChanged);
}

void PanoramaPan::setTimer(std::optional<ScheduledTimer> timer)
{
    replaceTimer(this, m_timer, std::move(timer), &PanoramaPan::panoramaTimerChanged);
}

void PanoramaPan::setDelayTask(std::optional<ScheduledTimer> task)
{
    replaceTimer(this, m_delayTask, std::move(task), &PanoramaPan::panoramaDelayTaskChanged);
}

void PanoramaPan::setCompletionTask(std::optional<ScheduledTimer> task)
{
    replaceTimer(this, m_completionTask, std::move(task), &PanoramaPan::panoramaCompletionTaskChanged);
}

} // namespace tavrino
