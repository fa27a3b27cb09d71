// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Tavrino

// The menu "Wiedergabe": its entries post the playback commands on the application's bus and
// are always enabled; without a player nobody listens.
CommandMenu {
    objectName: "playbackMenu"
    title: "Wiedergabe"

    Action {
        objectName: "togglePlayPauseAction"
        text: "Abspielen / Pause"
        shortcut: "Space"
        onTriggered: PlaybackNotifications.post("slideshowTogglePlayPause")
    }
    MenuSeparator {}
    Action {
        objectName: "nextAction"
        text: "Nächstes Medium"
        shortcut: "Ctrl+Right"
        onTriggered: PlaybackNotifications.post("slideshowNext")
    }
    Action {
        objectName: "previousAction"
        text: "Vorheriges Medium"
        shortcut: "Ctrl+Left"
        onTriggered: PlaybackNotifications.post("slideshowPrevious")
    }
}
