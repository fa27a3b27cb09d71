// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/MediaKind.h"
#include "player/SlideshowPlaybackEngine.h"

#include <functional>

namespace tavrino {

class Playlist;

// What a motion reads of the player it moves for, asked afresh at every step so that a motion
// never keeps its own copy of the show's state. Every member must be set.
struct MotionContext
{
    std::function<bool()> isPlaying;
    std::function<MediaKind()> currentMediaKind;
    // The engine's playlist, null before one is loaded.
    std::function<Playlist *()> playlist;
};

using RandomSource = SlideshowPlaybackEngine::RandomSource;

} // namespace tavrino
