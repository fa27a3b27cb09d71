// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/VideoPlayer.h"

namespace tavrino {

VideoPlayer::~VideoPlayer() = default;

} // namespace tavrino
