// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/SlideTransition.h"

#include <QtGlobal>

#include <chrono>
#include <optional>

namespace tavrino {

class Playlist;

// The slide duration a player uses: a stored value that is not finite or not positive reads
// as the default, without rewriting what is stored.
[[nodiscard]] double usableSlideDuration(double seconds);
// The playlist's usable slide duration; the default without a playlist.
[[nodiscard]] double slideDuration(Playlist *playlist);

// The playlist's transition; none without a playlist.
[[nodiscard]] std::optional<SlideTransition> playlistTransition(Playlist *playlist);

// The wait between showing an item and starting its motion: the transition's animation plus
// 50 ms, so the motion starts once the item is fully in. Without a playlist it is 50 ms,
// although the change then animates like a crossfade.
[[nodiscard]] std::chrono::milliseconds transitionDelay(std::optional<SlideTransition> transition);
// How long the media layer's change animates, in seconds; without a playlist that of a crossfade.
[[nodiscard]] double transitionAnimationSeconds(std::optional<SlideTransition> transition);

// The travel title frame shows its pins one after another at this interval.
[[nodiscard]] double titleFramePinInterval(double slideDuration, qsizetype pinCount);
// When pin `index` (from 0) appears, in seconds after the title frame shows.
[[nodiscard]] double titleFramePinSeconds(double slideDuration, qsizetype pinCount, qsizetype index);
// How long the title frame stays: one slide duration, and for a travel title frame with at least
// two pins one slide duration after its last pin.
[[nodiscard]] double titleFrameSeconds(double slideDuration, bool travel, qsizetype pinCount);

// When the parts of a route slide appear, in seconds after the slide shows: the destination pin
// springs up, then the route line is drawn with an ease-in-out curve. Short slides scale all
// three with the slide duration, so the line is complete before the slide leaves.
struct RouteRevealTiming
{
    double pinSeconds = 0.0;
    double lineStartSeconds = 0.0;
    double lineSeconds = 0.0;

    [[nodiscard]] bool pinShownAt(double elapsed) const { return elapsed >= pinSeconds; }
    // How much of the line is drawn, 0...1, eased.
    [[nodiscard]] double lineProgressAt(double elapsed) const;

    friend bool operator==(const RouteRevealTiming &, const RouteRevealTiming &) = default;
};

[[nodiscard]] RouteRevealTiming routeRevealTiming(double slideDuration);

} // namespace tavrino
