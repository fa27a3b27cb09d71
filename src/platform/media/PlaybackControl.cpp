// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/PlaybackControl.h"

namespace tavrino {

// Hands the parent to QObject; the playback methods are left to subclasses.
PlaybackControl::PlaybackControl(QObject *parent) : QObject(parent) {}

PlaybackControl::~PlaybackControl() = default;

} // namespace tavrino
