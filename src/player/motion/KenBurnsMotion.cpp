// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/motion/KenBurnsMotion.h"

#include "model/Playlist.h"
#include "model/PlaylistSettings.h"
#include "platform/system/Observable.h"
#include "player/motion/MotionTimers.h"
#include "player/motion/MotionTiming.h"

#include <QRandomGenerator>

#include <array>

namespace tavrino {

namespace {

// Moves a photo slowly between two framings. prepareKenBurns() picks the start and target,
// startKenBurns() shows the start and arms a delay, and delayEnded() sets the start time and
// duration and arms the frame timer, whose ticks write the display values. The position comes from
// m_start, m_target, m_startTime and m_totalDuration by way of segment(), so a pause or resume
// only rewrites those fields. prepareKenBurns() must come before startKenBurns(), which uses the
// framings as it finds them.
constexpr double unzoomed = 1.0;
constexpr double zoomed = 1.15;

struct Offset
{
    double x;
    double y;
};

// The four corners and the centre. A start of (-20, 20) drifts to (20, -20), while the centred
// entry only zooms.
constexpr std::array<Offset, 5> startOffsets{{{-20, -20}, {20, -20}, {-20, 20}, {20, 20}, {0, 0}}};

// The order scale, offsetX, offsetY must match valuesOf(), or the values would swap meaning on the
// way through a segment.
KenBurnsFrame frameOf(const MotionSegment<3>::Values &values)
{
    return {values[0], values[1], values[2]};
}

MotionSegment<3>::Values valuesOf(const KenBurnsFrame &frame)
{
    return {frame.scale, frame.offsetX, frame.offsetY};
}

quint32 systemRandom(quint32 bound)
{
    return QRandomGenerator::global()->bounded(bound);
}

} // namespace

KenBurnsMotion::KenBurnsMotion(Clock &clock, Scheduler &scheduler, MotionContext context, RandomSource random,
                               QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_timers(scheduler, this),
      m_context(std::move(context)),
      m_random(random ? std::move(random) : RandomSource(systemRandom))
{
}

QVariant KenBurnsMotion::kenBurnsStartTimeValue() const
{
    return m_startTime ? QVariant(*m_startTime) : QVariant();
}

KenBurnsFrame KenBurnsMotion::frameAt(double monotonicSeconds) const
{
    // m_startTime stays set after a pause, so without the timer check a paused photo would seem to
    // go on moving along its old segment.
    if (!m_timer || !m_startTime || !(m_totalDuration > 0.0))
        return m_display;
    return frameOf(segment().valueAt(monotonicSeconds));
}

KenBurnsFrame KenBurnsMotion::currentFrame() const
{
    return frameAt(m_clock.monotonicSeconds());
}

void KenBurnsMotion::prepareKenBurns()
{
    if (!movesCurrentItem()) {
        const KenBurnsFrame plain;
        setStart(plain);
        setTarget(plain);
        setDisplay(plain);
        return;
    }
    const bool zoomIn = m_random(2) == 0;
    // The remainder keeps the index valid even if a supplied source returns a value at or above
    // the bound: 7 becomes 2, which is (-20, 20).
    const Offset offset = startOffsets[m_random(quint32(startOffsets.size())) % startOffsets.size()];
    // 0 - x rather than -x, so that the centred framing does not move to -0.
    setStart({zoomIn ? unzoomed : zoomed, offset.x, offset.y});
    setTarget({zoomIn ? zoomed : unzoomed, 0.0 - offset.x, 0.0 - offset.y});
}

void KenBurnsMotion::startKenBurns()
{
    cancelKenBurns();
    setPaused(false);
    // Zero marks that no segment exists yet, so a pause during the delay has nothing to keep and
    // does not set m_paused.
    setTotalDuration(0.0);
    if (!movesCurrentItem())
        return;
    Playlist *playlist = m_context.playlist();
    // Read once here and captured, so a settings change during the delay does not alter this run.
    const double duration = slideDuration(playlist);
    setDisplay(m_start);
    setDelayTask(m_timers.afterTransition(playlist, [this, duration] { delayEnded(duration); }));
}

void KenBurnsMotion::delayEnded(double duration)
{
    // The item, the play state or the pause may have changed while the delay ran, so they are
    // checked again.
    if (m_context.currentMediaKind() == MediaKind::photo && m_context.isPlaying() && !m_paused) {
        setStartTime(m_clock.monotonicSeconds());
        setTotalDuration(duration);
        startKenBurnsTimer();
    }
    setDelayTask(std::nullopt);
}

void KenBurnsMotion::startKenBurnsTimer()
{
    setTimer(m_timers.everyFrame([this] { kenBurnsTick(); }));
}

void KenBurnsMotion::kenBurnsTick()
{
    if (!m_startTime || !(m_totalDuration > 0.0))
        return;
    const double now = m_clock.monotonicSeconds();
    // One segment and one `now` serve both the value and the end check, so the tick that stops the
    // timer has already written exactly the target framing.
    const MotionSegment<3> running = segment();
    setDisplay(frameOf(running.valueAt(now)));
    if (running.fraction(now) >= 1.0)
        setTimer(std::nullopt);
}

void KenBurnsMotion::pauseKenBurns()
{
    // Has to come first: it brings m_display up to the present moment, and that framing becomes
    // the next segment's start below.
    cancelKenBurns();
    // A second pause must not shorten the rest again. An 8 s motion paused after 2 s keeps 6 s;
    // recomputing at 5 s would leave only 1 s.
    if (m_paused || !(m_totalDuration > 0.0))
        return;
    setStart(m_display);
    // A motion that has already finished leaves 0 s here, so a later resume starts no timer.
    if (m_startTime)
        setTotalDuration(segment().remainingAt(m_clock.monotonicSeconds()));
    setPaused(true);
}

void KenBurnsMotion::resumeKenBurns()
{
    if (!m_paused)
        return;
    setPaused(false);
    // pauseKenBurns() left the framing reached in m_start and the time left in m_totalDuration, so
    // a new start time is all the next segment needs.
    if (m_totalDuration > 0.0 && movesCurrentItem()) {
        setStartTime(m_clock.monotonicSeconds());
        startKenBurnsTimer();
    }
}

void KenBurnsMotion::cancelKenBurns()
{
    // The view samples the motion between ticks: keep the framing it shows now, not the one of
    // the last tick.
    if (m_timer)
        setDisplay(frameAt(m_clock.monotonicSeconds()));
    // Also silences callbacks already queued, which cancelling the timers alone might not stop.
    // Timers armed after this call run as usual.
    m_timers.disarm();
    setDelayTask(std::nullopt);
    setTimer(std::nullopt);
}

void KenBurnsMotion::reset()
{
    // Must run before the fields are cleared, because it samples the running segment to keep the
    // framing now on screen.
    cancelKenBurns();
    setPaused(false);
    setTotalDuration(0.0);
    setStartTime(std::nullopt);
}

bool KenBurnsMotion::movesCurrentItem() const
{
    Playlist *playlist = m_context.playlist();
    return playlist && playlist->settings()->kenBurnsEnabled() && m_context.currentMediaKind() == MediaKind::photo;
}

MotionSegment<3> KenBurnsMotion::segment() const
{
    return {valuesOf(m_start), valuesOf(m_target), m_startTime, m_totalDuration};
}

void KenBurnsMotion::setDisplay(const KenBurnsFrame &frame)
{
    // Each value has its own signal, so a centred zoom notifies only the scale.
    setIfChanged(this, m_display.scale, frame.scale, &KenBurnsMotion::kenBurnsDisplayScaleChanged);
    setIfChanged(this, m_display.offsetX, frame.offsetX, &KenBurnsMotion::kenBurnsDisplayOffsetXChanged);
    setIfChanged(this, m_display.offsetY, frame.offsetY, &KenBurnsMotion::kenBurnsDisplayOffsetYChanged);
}

void KenBurnsMotion::setStart(const KenBurnsFrame &frame)
{
    setIfChanged(this, m_start.scale, frame.scale, &KenBurnsMotion::kenBurnsStartScaleChanged);
    setIfChanged(this, m_start.offsetX, frame.offsetX, &KenBurnsMotion::kenBurnsStartOffsetXChanged);
    setIfChanged(this, m_start.offsetY, frame.offsetY, &KenBurnsMotion::kenBurnsStartOffsetYChanged);
}

void KenBurnsMotion::setTarget(const KenBurnsFrame &frame)
{
    setIfChanged(this, m_target.scale, frame.scale, &KenBurnsMotion::kenBurnsTargetScaleValueChanged);
    setIfChanged(this, m_target.offsetX, frame.offsetX, &KenBurnsMotion::kenBurnsTargetOffsetXValueChanged);
    setIfChanged(this, m_target.offsetY, frame.offsetY, &KenBurnsMotion::kenBurnsTargetOffsetYValueChanged);
}

void KenBurnsMotion::setStartTime(std::optional<double> seconds)
{
    setIfChanged(this, m_startTime, seconds, &KenBurnsMotion::kenBurnsStartTimeChanged);
}

void KenBurnsMotion::setTotalDuration(double seconds)
{
    setIfChanged(this, m_totalDuration, seconds, &KenBurnsMotion::kenBurnsTotalDurationChanged);
}

void KenBurnsMotion::setPaused(bool paused)
{
    setIfChanged(this, m_paused, paused, &KenBurnsMotion::kenBurnsPausedChanged);
}

void KenBurnsMotion::setTimer(std::optional<ScheduledTimer> timer)
{
    replaceTimer(this, m_timer, std::move(timer), &KenBurnsMotion::kenBurnsTimerChanged);
}

void KenBurnsMotion::setDelayTask(std::optional<ScheduledTimer> task)
{
    replaceTimer(this, m_delayTask, std::move(task), &KenBurnsMotion::kenBurnsDelayTaskChanged);
}

} // namespace tavrino
