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

    property bool sidebarVisible: true
    readonly property PlaylistSelection selection: PlaylistSelection {
        model: root.frame.playlists
    }

    objectName: "rootNavigationView"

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
                sourceSize.width: 16
                sourceSize.height: 16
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

            PlaylistListView {
                anchors.fill: parent
                services: root.frame.services
                selection: root.selection
            }
        }

        Loader {
            id: detail
            objectName: "detail"
            SplitView.fillWidth: true
            // The editor's toolbar needs this much for the title, "Abspielen" and its overflow menu.
            SplitView.minimumWidth: 300
            sourceComponent: root.selection.playlist ? editor : placeholder

            // Another playlist gets a new editor of its own, never the old one reused.
            Connections {
                target: root.selection
                function onPlaylistChanged() {
                    detail.active = false
                    detail.active = true
                }
            }
        }
    }

    // A folder question asked from the menu that could not be asked says why; the permission
    // screen says it under its own button.
    Dialog {
        id: folderError
        objectName: "libraryFolderError"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        modal: true
        title: "Mediathek-Ordner wählen"
        standardButtons: Dialog.Ok
        onClosed: root.authService.dismissError()

        Label {
            objectName: "libraryFolderErrorText"
            width: parent.width
            text: root.authService.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }

        Connections {
            target: root.authService
            function onErrorTextChanged() {
                if (root.authService.errorText.length > 0)
                    folderError.open()
            }
        }
    }

    Component {
        id: placeholder
        PlayerPlaceholderView {}
    }

    // The Loader of Qt 6.4 gives what it makes a context of its own, so it refuses components
    // bound to this file; the editor reaches the root unbound.
    Component {
        id: editor

        PlaylistEditorView {
            objectName: "playlistDetail"
            frame: root.frame // qmllint disable unqualified
            playlist: root.selection.playlist // qmllint disable unqualified
        }
    }
}
