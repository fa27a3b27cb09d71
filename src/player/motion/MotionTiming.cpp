// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/motion/MotionTiming.h"

#include "model/Playlist.h"
#include "model/PlaylistSettings.h"
#include "platform/system/EaseInOut.h"

#include <algorithm>
#include <cmath>

namespace tavrino {

namespace {

// Slides from this length on reveal a route at fixed times; shorter ones scale them.
constexpr double fixedRevealFromSeconds = 5.0;

// Works out how long slides, transitions, title frame pins and route reveals take. Slide lengths
// pass through usableSlideDuration(), which falls back to the default value in the settings'
// entity description. The functions keep no state of their own.
double defaultSlideDuration()
{
    return PlaylistSettings::entityDescription().attributes[PlaylistSettings::SlideDuration].defaultValue.toDouble();
}

} // namespace

double usableSlideDuration(double seconds)
{
    // Zero, negative, infinite and NaN lengths all take the default, so callers can divide by the
    // result.
    return std::isfinite(seconds) && seconds > 0.0 ? seconds : defaultSlideDuration();
}

double slideDuration(Playlist *playlist)
{
    return playlist ? usableSlideDuration(playlist->settings()->slideDuration()) : defaultSlideDuration();
}

std::optional<SlideTransition> playlistTransition(Playlist *playlist)
{
    if (!playlist)
        return std::nullopt;
    return playlist->settings()->transition();
}

std::chrono::milliseconds transitionDelay(std::optional<SlideTransition> transition)
{
    using std::chrono::milliseconds;
    if (!transition)
        return milliseconds(50);
    switch (*transition) {
    case SlideTransition::none:
        return milliseconds(50);
    // Each animated transition waits 50 ms longer than its time in transitionAnimationSeconds():
    // 550 ms against 0.5 s here, 350 ms against 0.3 s for the slides.
    case SlideTransition::crossfade:
        return milliseconds(550);
    case SlideTransition::slideLeft:
    case SlideTransition::slideRight:
        return milliseconds(350);
    }
    return milliseconds(50);
}

double transitionAnimationSeconds(std::optional<SlideTransition> transition)
{
    if (!transition)
        return 0.5;
    switch (*transition) {
    case SlideTransition::none:
        return 0.0;
    case SlideTransition::crossfade:
        return 0.5;
    case SlideTransition::slideLeft:
    case SlideTransition::slideRight:
        return 0.3;
    }
    return 0.5;
}

double titleFramePinInterval(double slideDuration, qsizetype pinCount)
{
    // Counting at least one pin avoids a division by zero. A 6 s slide with 4 pins gives 1.5 s
    // each; with 30 pins the 0.2 s share is raised to 0.33 s.
    const double perPin = usableSlideDuration(slideDuration) / double(std::max<qsizetype>(pinCount, 1));
    return std::max(0.33, perPin);
}

double titleFramePinSeconds(double slideDuration, qsizetype pinCount, qsizetype index)
{
    return double(std::max<qsizetype>(index, 0)) * titleFramePinInterval(slideDuration, pinCount);
}

double titleFrameSeconds(double slideDuration, bool travel, qsizetype pinCount)
{
    const double duration = usableSlideDuration(slideDuration);
    if (!travel || pinCount < 2)
        return duration;
    // The wait for the last pin is added, so that pin still gets a full slide duration: 6 s with 4
    // pins gives 6 + 3 * 1.5 = 10.5 s.
    return duration + titleFramePinSeconds(duration, pinCount, pinCount - 1);
}

double RouteRevealTiming::lineProgressAt(double elapsed) const
{
    // Written as a negation so that a NaN time also yields 0.
    if (!(elapsed > lineStartSeconds))
        return 0.0;
    // A line without a positive length is complete as soon as it starts, which also keeps the
    // division below from dividing by zero.
    if (!(lineSeconds > 0.0) || elapsed >= lineStartSeconds + lineSeconds)
        return 1.0;
    return easeInOutCurve().valueForProgress((elapsed - lineStartSeconds) / lineSeconds);
}

RouteRevealTiming routeRevealTiming(double slideDuration)
{
    const double duration = usableSlideDuration(slideDuration);
    // The two branches meet at 5 s, where 0.14 and 0.24 of the duration are 0.7 and 1.2. A 4 s
    // slide gets 0.56, 0.96 and 2.4.
    if (duration < fixedRevealFromSeconds)
        return {0.14 * duration, 0.24 * duration, 0.6 * duration};
    return {0.7, 1.2, 0.6 * duration};
}

} // namespace tavrino
