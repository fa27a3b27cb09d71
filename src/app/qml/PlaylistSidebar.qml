// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tavrino

// The playlists in the sidebar of a window: a click selects one, and the highlight stays on the
// selection however the list re-sorts.
ListView {
    id: list

    required property PlaylistSelection selection

    objectName: "playlistList"
    clip: true
    model: selection.model
    currentIndex: selection.currentRow
    delegate: ItemDelegate {
        id: playlistRow

        required property int index
        required property string name

        width: ListView.view.width
        highlighted: playlistRow.index === list.selection.currentRow
        onClicked: list.selection.select(playlistRow.index)
        contentItem: Label {
            text: playlistRow.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: AppFont.body
        }
    }
}
