// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrino

// The sidebar column of a main window: every playlist, most recently changed first, with the
// quick-playlist menu and "Neue Playlist" above it. A click selects a playlist for the detail
// column; the context menu and the Delete key rename and delete.
Page {
    id: view

    required property LibraryServices services
    required property PlaylistSelection selection

    readonly property PlaylistListCommands commands: PlaylistListCommands {
        services: view.services
    }

    // The playlist the context menu acts on.
    property Playlist contextPlaylist: null

    // Opens the context menu for `target` at the pointer, over `item` at `position`.
    function openContextMenu(target: Playlist, item: Item, position: point) {
        const menu = contextMenuPart.get() as Menu
        view.contextPlaylist = target
        menu.popup(item, position)
    }

    objectName: "playlistListView"

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 10
            spacing: 4

            Label {
                objectName: "navigationTitle"
                Layout.fillWidth: true
                text: "Playlists"
                elide: Text.ElideRight
                font: AppFont.headline
            }
            QuickPlaylistMenuView {
                objectName: "quickPlaylistMenu"
                services: view.services
                selection: view.selection
                ToolTip.visible: quickMenuHover.hovered
                ToolTip.text: "Schnell-Playlist erstellen"
                ToolTip.delay: 600

                HoverHandler {
                    id: quickMenuHover
                }
            }
            ToolButton {
                objectName: "newPlaylistButton"
                text: "Neue Playlist"
                display: AbstractButton.IconOnly
                icon.source: Symbols.url("plus")
                Accessible.name: "Neue Playlist erstellen"
                ToolTip.visible: hovered
                ToolTip.text: "Neue Playlist erstellen"
                ToolTip.delay: 600
                onClicked: view.commands.showNewPlaylistDialog()
            }
        }
    }

    ContentUnavailableView {
        objectName: "emptyPlaylistsView"
        anchors.fill: parent
        visible: list.count === 0
        title: "Noch keine Playlist"
        symbol: "rectangle.stack.badge.plus"
        description: "Erstelle deine erste Playlist, um eine Diashow mit Fotos und Videos zu starten."
        actionTitle: "Erste Playlist erstellen"
        onActionTriggered: view.commands.showNewPlaylistDialog()
    }

    ListView {
        id: list

        objectName: "playlistList"
        anchors.fill: parent
        visible: count > 0
        clip: true
        focus: true
        keyNavigationEnabled: false
        model: view.selection.model
        // Rows that leave the screen are handed the playlists that come in: making a row costs
        // more than giving it another playlist.
        reuseItems: true
        currentIndex: view.selection.currentRow
        ScrollBar.vertical: ScrollBar {}

        Keys.onDeletePressed: view.commands.deletePlaylist(view.selection.playlist)
        Keys.onUpPressed: view.selection.select(Math.max(0, view.selection.currentRow - 1))
        Keys.onDownPressed: view.selection.select(Math.min(list.count - 1, view.selection.currentRow + 1))

        delegate: ItemDelegate {
            id: delegate

            required property int index
            required property Playlist playlist
            required property string name
            required property string itemCountText
            required property bool hasAlbumLabel
            required property string albumTitle
            required property bool hasRuleLabel
            required property string ruleName
            required property url thumbnailSource
            required property string accessibleName

            width: ListView.view.width
            focusPolicy: Qt.NoFocus
            text: name
            highlighted: index === view.selection.currentRow
            topPadding: 4
            bottomPadding: 4
            Accessible.name: accessibleName
            onClicked: {
                list.forceActiveFocus()
                view.selection.select(index)
            }

            // Takes the right button before the row does, which would select on any button: the
            // context menu opens without switching the editor.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                onClicked: mouse => view.openContextMenu(delegate.playlist, delegate, Qt.point(mouse.x, mouse.y))
            }

            contentItem: PlaylistRow {
                name: delegate.name
                itemCountText: delegate.itemCountText
                hasAlbumLabel: delegate.hasAlbumLabel
                albumTitle: delegate.albumTitle
                hasRuleLabel: delegate.hasRuleLabel
                ruleName: delegate.ruleName
                thumbnailSource: delegate.thumbnailSource
                highlighted: delegate.highlighted
            }
        }

        CentringScroll {
            id: centringScroll
            listView: list
        }
    }

    Connections {
        target: view.commands
        function onScrollRequested(playlistId) {
            centringScroll.toRow(view.selection.model.indexOfId(playlistId))
        }
        function onShowNewPlaylistAlertChanged() {
            const dialog = newPlaylistPart.get() as Dialog
            if (view.commands.showNewPlaylistAlert)
                dialog.open()
            else
                dialog.close()
        }
        function onRenamePlaylistChanged() {
            const dialog = renameDialogPart.get() as Dialog
            if (view.commands.renamePlaylist)
                dialog.open()
            else
                dialog.close()
        }
    }

    // The context menu and the dialogs show only on request: they are made after the list.
    DeferredPart {
        id: contextMenuPart
        host: view
        component: FittedMenu {
            objectName: "playlistContextMenu"

            MenuItem {
                objectName: "renameAction"
                text: "Umbenennen"
                icon.source: Symbols.url("pencil")
                onTriggered: view.commands.startRename(view.contextPlaylist)
            }
            MenuItem {
                objectName: "deleteAction"
                text: "Löschen"
                icon.source: Symbols.url("trash")
                icon.color: "#b3261e"
                palette.windowText: "#b3261e"
                onTriggered: view.commands.deletePlaylist(view.contextPlaylist)
            }
        }
    }

    component NameDialog: Dialog {
        id: nameDialog

        property string message
        property string confirmTitle
        property string confirmName
        property alias text: nameField.text

        signal textEdited()

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(380, parent.width - 40)
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        // The name it starts with is selected, so typing replaces it.
        onOpened: {
            nameField.forceActiveFocus()
            nameField.selectAll()
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 10

            Label {
                objectName: "dialogMessage"
                Layout.fillWidth: true
                text: nameDialog.message
                wrapMode: Text.Wrap
                font: AppFont.body
            }
            TextField {
                id: nameField
                objectName: "nameField"
                Layout.fillWidth: true
                placeholderText: "Name"
                onTextEdited: nameDialog.textEdited()
                onAccepted: nameDialog.accept()
            }
        }

        footer: DialogButtonBox {
            Button {
                objectName: "cancelButton"
                text: "Abbrechen"
                onClicked: nameDialog.reject()
            }
            Button {
                objectName: nameDialog.confirmName
                text: nameDialog.confirmTitle
                highlighted: true
                onClicked: nameDialog.accept()
            }
        }
    }

    DeferredPart {
        id: newPlaylistPart
        host: view
        component: NameDialog {
            id: newPlaylistDialog
            objectName: "newPlaylistDialog"
            title: "Neue Playlist"
            message: "Gib einen Namen für die neue Playlist ein."
            confirmTitle: "Erstellen"
            confirmName: "createButton"
            text: view.commands.newPlaylistName
            onTextEdited: view.commands.newPlaylistName = newPlaylistDialog.text
            onAccepted: view.selection.selectPlaylist(view.commands.confirmNewPlaylist())
            onRejected: view.commands.cancelNewPlaylist()
            onClosed: list.forceActiveFocus()
        }
    }

    DeferredPart {
        id: renameDialogPart
        host: view
        component: NameDialog {
            id: renameDialog
            objectName: "renameDialog"
            title: "Playlist umbenennen"
            message: "Neuer Name für die Playlist:"
            confirmTitle: "Umbenennen"
            confirmName: "renameButton"
            text: view.commands.renameText
            onTextEdited: view.commands.renameText = renameDialog.text
            onAccepted: view.commands.commitRename()
            onRejected: view.commands.cancelRename()
            onClosed: list.forceActiveFocus()
        }
    }
}
