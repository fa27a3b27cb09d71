// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Tavrino

// The "Auswählen…" menu: creates playlists (without existingPlaylist) or adds to one.
Button {
    id: menu

    required property LibraryServices services
    // Create mode selects each new playlist here.
    property PlaylistSelection selection: null
    // Add mode: the playlist media are added to.
    property Playlist existingPlaylist: null
    // The empty state's big button.
    property bool prominent: false

    // After every addition in add mode; lastItemId is the id of the playlist's last stored item,
    // undefined when it has none.
    signal addCompleted(int added, int skipped, var lastItemId)

    text: "Auswählen…"
}
