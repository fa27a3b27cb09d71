// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tavrino

// The library screens of a main window: the playlists as a sidebar beside the selected
// playlist's detail. Selection and sidebar visibility belong to this window and start empty.
Page {
    id: root

    required property WindowManager frame
    required property PhotosAuthorizationService authService

    // The selection, kept as the playlist's id so that it survives re-sorting.
    property var selectedPlaylistId: null
    property bool sidebarVisible: true
    readonly property QtObject selectedPlaylist: selectedPlaylistId === null ? null : lookUp(selectedPlaylistId, frame.playlists.count)

    objectName: "rootNavigationView"

    function lookUp(id, count) {
        return count > 0 ? frame.playlists.playlistWithId(id) : null
    }

    function select(id) {
        selectedPlaylistId = id
        syncCurrentRow()
    }

    function syncCurrentRow() {
        playlistList.currentIndex = selectedPlaylistId === null ? -1 : frame.playlists.indexOfId(selectedPlaylistId)
        if (playlistList.currentIndex < 0)
            selectedPlaylistId = null
    }

    Connections {
        target: root.frame.playlists
        function onRowsMoved() { root.syncCurrentRow() }
        function onRowsInserted() { root.syncCurrentRow() }
        function onRowsRemoved() { root.syncCurrentRow() }
        function onModelReset() { root.syncCurrentRow() }
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "sidebarToggle"
                icon.source: Symbols.url("sidebar.left")
                checkable: true
                checked: root.sidebarVisible
                onToggled: root.sidebarVisible = checked
                ToolTip.visible: hovered
                ToolTip.text: root.sidebarVisible ? "Seitenleiste ausblenden" : "Seitenleiste einblenden"
            }
            Item { Layout.fillWidth: true }
        }
    }

    footer: Pane {
        objectName: "libraryStatusBar"
        visible: root.frame.libraryStatus.text.length > 0
        padding: 6
        RowLayout {
            anchors.fill: parent
            spacing: 10
            IconImage {
                visible: root.frame.libraryStatus.unavailable
                source: Symbols.url("exclamationmark.triangle")
                sourceSize: Qt.size(16, 16)
                color: "#b3261e"
            }
            Label {
                objectName: "libraryStatusText"
                Layout.fillWidth: true
                text: root.frame.libraryStatus.text
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font: AppFont.caption
            }
            ProgressBar {
                objectName: "libraryProgress"
                visible: root.frame.libraryStatus.indexing
                indeterminate: root.frame.libraryStatus.progress < 0
                value: Math.max(0, root.frame.libraryStatus.progress)
                Layout.preferredWidth: 180
            }
        }
    }

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal

        Pane {
            objectName: "sidebar"
            visible: root.sidebarVisible
            SplitView.preferredWidth: 260
            SplitView.minimumWidth: 180
            padding: 0

            ListView {
                id: playlistList
                objectName: "playlistList"
                anchors.fill: parent
                clip: true
                model: root.frame.playlists
                currentIndex: -1
                delegate: ItemDelegate {
                    width: ListView.view.width
                    highlighted: ListView.isCurrentItem
                    onClicked: root.select(model.playlistId)
                    contentItem: Label {
                        text: model.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: AppFont.body
                    }
                }
            }
        }

        Loader {
            id: detail
            objectName: "detail"
            SplitView.fillWidth: true
            sourceComponent: root.selectedPlaylist ? editor : placeholder

            // Another playlist gets a new editor of its own, never the old one reused.
            Connections {
                target: root
                function onSelectedPlaylistChanged() {
                    detail.active = false
                    detail.active = true
                }
            }
        }
    }

    Component {
        id: placeholder
        PlayerPlaceholderView {}
    }

    Component {
        id: editor

        Pane {
            objectName: "playlistDetail"
            Label {
                objectName: "playlistName"
                anchors.centerIn: parent
                width: parent.width - 32
                horizontalAlignment: Text.AlignHCenter
                text: root.selectedPlaylist ? root.selectedPlaylist.name : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: AppFont.title3Semibold
            }
        }
    }
}
