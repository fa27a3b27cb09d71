// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Tavrino

// One slideshow, full screen and black, without a title. The window's owner in C++ makes the
// view model, shows the window and takes it down.
Window {
    id: root

    required property SlideshowPlayerViewModel viewModel
    required property Playlist playlist
    required property int startAt
    required property bool skipTitleFrame
    // The owner sets it once the photo the show opens with is on screen.
    property bool openingShown: true

    objectName: "playerWindow"
    title: ""
    color: "black"

    SlideshowPlayerView {
        objectName: "playerView"
        anchors.fill: parent
        viewModel: root.viewModel
        playlist: root.playlist
        startAt: root.startAt
        skipTitleFrame: root.skipTitleFrame
        openingShown: root.openingShown
    }
}
