// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/Clock.h"
#include "platform/system/Scheduler.h"
#include "player/motion/MotionContext.h"
#include "player/motion/MotionSegment.h"
#include "player/motion/MotionTimers.h"

#include <QObject>
#include <QSizeF>
#include <QVariant>

#include <functional>
#include <optional>

namespace tavrino {

// The pan of the panorama on screen from its left end (progress 0) to its right end (1). It
// waits until the transition to the panorama has run, pans for one slide duration per 8000
// pixels of width (at least one), and 0.3 s after the end moves the show on through
// `onPanFinished`. Pausing keeps the progress reached and the time left; resuming pans on from
// there. A pan paused before it began or after it ended still moves on after the resume, and so
// does a panorama that came on screen while the show was paused.
//
// The start of each segment, the end, a pause and a resume each write a "[PANO] …" line to
// standard output. Properties notify only when their value changes. Times are monotonic seconds.
class PanoramaPan : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double panoramaProgress READ panoramaProgress NOTIFY panoramaProgressChanged)
    Q_PROPERTY(bool panoramaAnimating READ panoramaAnimating NOTIFY panoramaAnimatingChanged)
    Q_PROPERTY(bool panoramaPaused READ panoramaPaused NOTIFY panoramaPausedChanged)
    // Monotonic seconds, or undefined before the first segment.
    Q_PROPERTY(QVariant panoramaStartTime READ panoramaStartTimeValue NOTIFY panoramaStartTimeChanged)
    Q_PROPERTY(double panoramaTotalDuration READ panoramaTotalDuration NOTIFY panoramaTotalDurationChanged)
    Q_PROPERTY(double panoramaStartProgress READ panoramaStartProgress NOTIFY panoramaStartProgressChanged)
    Q_PROPERTY(bool hasPanoramaTimer READ hasPanoramaTimer NOTIFY panoramaTimerChanged)
    Q_PROPERTY(bool hasPanoramaDelayTask READ hasPanoramaDelayTask NOTIFY panoramaDelayTaskChanged)
    Q_PROPERTY(bool hasPanoramaCompletionTask READ hasPanoramaCompletionTask NOTIFY panoramaCompletionTaskChanged)

public:
    PanoramaPan(Clock &clock, Scheduler &scheduler, MotionContext context, std::function<void()> onPanFinished,
                QObject *parent = nullptr);

    double panoramaProgress() const { return m_progress; }
    bool panoramaAnimating() const { return m_animating; }
    bool panoramaPaused() const { return m_paused; }
    std::optional<double> panoramaStartTime() const { return m_startTime; }
    QVariant panoramaStartTimeValue() const;
    double panoramaTotalDuration() const { return m_totalDuration; }
    double panoramaStartProgress() const { return m_startProgress; }
    bool hasPanoramaTimer() const { return m_timer.has_value(); }
    bool hasPanoramaDelayTask() const { return m_delayTask.has_value(); }
    bool hasPanoramaCompletionTask() const { return m_completionTask.has_value(); }

    // The progress at `monotonicSeconds`: on the running segment while the frame timer runs,
    // else the progress stored. Equal to what a tick at that time sets.
    [[nodiscard]] double progressAt(double monotonicSeconds) const;
    // progressAt() now, for the view's frame callback.
    Q_INVOKABLE double currentProgress() const;

    // Starts the pan of the item just shown, when it is a panorama, after the transition delay.
    void startPanorama(QSizeF assetSize);
    void startPanoramaFrameTimer();
    void panoramaTick();
    void pausePanorama();
    void resumePanorama();
    // Stops the delay, the frame timer and the completion wait; progress and segment stay.
    void cancelPanorama();
    // The pan no longer belongs to what is on screen (a new load or a route slide): it stops and
    // returns to its initial state, so a resume cannot revive it.
    void resetForLoad();

signals:
    void panoramaProgressChanged();
    void panoramaAnimatingChanged();
    void panoramaPausedChanged();
    void panoramaStartTimeChanged();
    void panoramaTotalDurationChanged();
    void panoramaStartProgressChanged();
    void panoramaTimerChanged();
    void panoramaDelayTaskChanged();
    void panoramaCompletionTaskChanged();

private:
    bool showsPanorama() const;
    MotionSegment<1> segment() const;
    bool isPanning() const;
    // Whether a tick at `now` ends the pan: at most one frame is left.
    bool endsAt(double now) const;
    void delayEnded();
    void beginSegment(double startProgress, double duration);
    void scheduleCompletion();
    void completionEnded();

    void setProgress(double progress);
    void setAnimating(bool animating);
    void setPaused(bool paused);
    void setStartTime(std::optional<double> seconds);
    void setTotalDuration(double seconds);
    void setStartProgress(double progress);
    void setTimer(std::optional<ScheduledTimer> timer);
    void setDelayTask(std::optional<ScheduledTimer> task);
    void setCompletionTask(std::optional<ScheduledTimer> task);

    Clock &m_clock;
    MotionTimers m_timers;
    MotionContext m_context;
    std::function<void()> m_onPanFinished;

    double m_progress = 0.0;
    bool m_animating = false;
    bool m_paused = false;
    std::optional<double> m_startTime;
    double m_totalDuration = 0.0;
    double m_startProgress = 0.0;
    std::optional<ScheduledTimer> m_timer;
    std::optional<ScheduledTimer> m_delayTask;
    std::optional<ScheduledTimer> m_completionTask;
    // The whole pan's length for the panorama on screen, kept for a pause before it begins.
    double m_panDuration = 0.0;
};

} // namespace tavrino
