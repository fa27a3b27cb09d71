// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Tavrino

// The playback settings of one playlist.
Pane {
    required property PlaylistSettings settings
}
