// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Tavrino

// The player's stage on a black ground: starts the show when it comes on screen and follows the
// menu's playback commands.
Item {
    id: root

    required property SlideshowPlayerViewModel viewModel
    required property Playlist playlist
    required property int startAt
    required property bool skipTitleFrame

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    Connections {
        target: PlaybackNotifications

        function onTogglePlayPauseRequested() {
            if (root.viewModel.engine.isPlaying)
                root.viewModel.pause();
            else
                root.viewModel.resume();
        }
        function onNextRequested() {
            root.viewModel.next();
        }
        function onPreviousRequested() {
            root.viewModel.previous();
        }
    }

    Component.onCompleted: viewModel.start(playlist, startAt, skipTitleFrame)
}
