// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/Clock.h"
#include "platform/system/Scheduler.h"
#include "player/motion/MotionContext.h"
#include "player/motion/MotionSegment.h"
#include "player/motion/MotionTimers.h"

#include <QObject>
#include <QVariant>

#include <optional>

namespace tavrino {

// The framing the view applies to a photo: a scale about the centre and an offset in points.
struct KenBurnsFrame
{
    Q_GADGET
    Q_PROPERTY(double scale MEMBER scale)
    Q_PROPERTY(double offsetX MEMBER offsetX)
    Q_PROPERTY(double offsetY MEMBER offsetY)

public:
    double scale = 1.0;
    double offsetX = 0.0;
    double offsetY = 0.0;

    friend bool operator==(const KenBurnsFrame &, const KenBurnsFrame &) = default;
};

// The slow zoom and drift of the photo on screen, from a start framing to a target framing over
// one slide duration. It waits until the transition to the photo has run, then moves in
// segments: a pause ends a segment with the framing reached and the time left, a resume starts
// the next one towards the same target. A 1/60 s timer writes the display values; the view may
// sample frameAt() once per frame instead, which gives the same values at the same times.
//
// Properties notify only when their value changes. Times are monotonic seconds.
class KenBurnsMotion : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double kenBurnsDisplayScale READ kenBurnsDisplayScale NOTIFY kenBurnsDisplayScaleChanged)
    Q_PROPERTY(double kenBurnsDisplayOffsetX READ kenBurnsDisplayOffsetX NOTIFY kenBurnsDisplayOffsetXChanged)
    Q_PROPERTY(double kenBurnsDisplayOffsetY READ kenBurnsDisplayOffsetY NOTIFY kenBurnsDisplayOffsetYChanged)
    Q_PROPERTY(double kenBurnsStartScale READ kenBurnsStartScale NOTIFY kenBurnsStartScaleChanged)
    Q_PROPERTY(double kenBurnsStartOffsetX READ kenBurnsStartOffsetX NOTIFY kenBurnsStartOffsetXChanged)
    Q_PROPERTY(double kenBurnsStartOffsetY READ kenBurnsStartOffsetY NOTIFY kenBurnsStartOffsetYChanged)
    Q_PROPERTY(double kenBurnsTargetScaleValue READ kenBurnsTargetScaleValue NOTIFY kenBurnsTargetScaleValueChanged)
    Q_PROPERTY(
        double kenBurnsTargetOffsetXValue READ kenBurnsTargetOffsetXValue NOTIFY kenBurnsTargetOffsetXValueChanged)
    Q_PROPERTY(
        double kenBurnsTargetOffsetYValue READ kenBurnsTargetOffsetYValue NOTIFY kenBurnsTargetOffsetYValueChanged)
    // Monotonic seconds, or undefined before the first segment.
    Q_PROPERTY(QVariant kenBurnsStartTime READ kenBurnsStartTimeValue NOTIFY kenBurnsStartTimeChanged)
    Q_PROPERTY(double kenBurnsTotalDuration READ kenBurnsTotalDuration NOTIFY kenBurnsTotalDurationChanged)
    Q_PROPERTY(bool kenBurnsPaused READ kenBurnsPaused NOTIFY kenBurnsPausedChanged)
    Q_PROPERTY(bool hasKenBurnsTimer READ hasKenBurnsTimer NOTIFY kenBurnsTimerChanged)
    Q_PROPERTY(bool hasKenBurnsDelayTask READ hasKenBurnsDelayTask NOTIFY kenBurnsDelayTaskChanged)

public:
    // Without a random source the framing is drawn with the system's generator.
    KenBurnsMotion(Clock &clock, Scheduler &scheduler, MotionContext context, RandomSource random = {},
                   QObject *parent = nullptr);

    double kenBurnsDisplayScale() const { return m_display.scale; }
    double kenBurnsDisplayOffsetX() const { return m_display.offsetX; }
    double kenBurnsDisplayOffsetY() const { return m_display.offsetY; }
    double kenBurnsStartScale() const { return m_start.scale; }
    double kenBurnsStartOffsetX() const { return m_start.offsetX; }
    double kenBurnsStartOffsetY() const { return m_start.offsetY; }
    double kenBurnsTargetScaleValue() const { return m_target.scale; }
    double kenBurnsTargetOffsetXValue() const { return m_target.offsetX; }
    double kenBurnsTargetOffsetYValue() const { return m_target.offsetY; }
    std::optional<double> kenBurnsStartTime() const { return m_startTime; }
    QVariant kenBurnsStartTimeValue() const;
    double kenBurnsTotalDuration() const { return m_totalDuration; }
    bool kenBurnsPaused() const { return m_paused; }
    bool hasKenBurnsTimer() const { return m_timer.has_value(); }
    bool hasKenBurnsDelayTask() const { return m_delayTask.has_value(); }

    KenBurnsFrame display() const { return m_display; }
    KenBurnsFrame start() const { return m_start; }
    KenBurnsFrame target() const { return m_target; }

    // The framing at `monotonicSeconds`: on the running segment while the timer runs, else the
    // display values. Equal to what a tick at that time sets.
    [[nodiscard]] KenBurnsFrame frameAt(double monotonicSeconds) const;
    // frameAt() now, for the view's frame callback.
    Q_INVOKABLE tavrino::KenBurnsFrame currentFrame() const;

    // Chooses the framing of the item about to show: for a photo with Ken Burns on, zoom in
    // (1.0 to 1.15) or out (1.15 to 1.0) and one of five start offsets, moving to its negation;
    // otherwise the plain framing, displayed at once.
    void prepareKenBurns();
    // Shows the photo at its start framing and, after the transition delay, runs the motion
    // over one slide duration when the photo is still shown, the show plays and nothing paused.
    void startKenBurns();
    void startKenBurnsTimer();
    void kenBurnsTick();
    void pauseKenBurns();
    void resumeKenBurns();
    // Stops the delay and the timer; the framing reached and the segment stay.
    void cancelKenBurns();
    // The motion no longer belongs to what is on screen (a route slide or a new load): it stops
    // and forgets its segment and pause, so a resume cannot revive it. The framing stays until
    // the next item sets its own.
    void reset();

signals:
    void kenBurnsDisplayScaleChanged();
    void kenBurnsDisplayOffsetXChanged();
    void kenBurnsDisplayOffsetYChanged();
    void kenBurnsStartScaleChanged();
    void kenBurnsStartOffsetXChanged();
    void kenBurnsStartOffsetYChanged();
    void kenBurnsTargetScaleValueChanged();
    void kenBurnsTargetOffsetXValueChanged();
    void kenBurnsTargetOffsetYValueChanged();
    void kenBurnsStartTimeChanged();
    void kenBurnsTotalDurationChanged();
    void kenBurnsPausedChanged();
    void kenBurnsTimerChanged();
    void kenBurnsDelayTaskChanged();

private:
    bool movesCurrentItem() const;
    MotionSegment<3> segment() const;
    void delayEnded(double duration);

    void setDisplay(const KenBurnsFrame &frame);
    void setStart(const KenBurnsFrame &frame);
    void setTarget(const KenBurnsFrame &frame);
    void setStartTime(std::optional<double> seconds);
    void setTotalDuration(double seconds);
    void setPaused(bool paused);
    void setTimer(std::optional<ScheduledTimer> timer);
    void setDelayTask(std::optional<ScheduledTimer> task);

    Clock &m_clock;
    MotionTimers m_timers;
    MotionContext m_context;
    RandomSource m_random;

    KenBurnsFrame m_display;
    KenBurnsFrame m_start;
    KenBurnsFrame m_target;
    std::optional<double> m_startTime;
    double m_totalDuration = 0.0;
    bool m_paused = false;
    std::optional<ScheduledTimer> m_timer;
    std::optional<ScheduledTimer> m_delayTask;
};

} // namespace tavrino
