// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tavrino

// The detail column of a main window for one playlist: its items in playlist order, the toolbar
// that plays, sorts, synchronises, adds and opens the settings, and the status toast.
Page {
    id: view

    required property WindowManager frame
    required property Playlist playlist

    readonly property PlaylistEditorViewModel editor: PlaylistEditorViewModel {
        services: view.frame.services
        playlist: view.playlist
    }
    readonly property color destructiveColor: "#b3261e"

    objectName: "playlistEditor"

    header: ToolBar {
        id: toolbar

        // The commands that give way to the overflow menu when the toolbar is too narrow, first
        // to last; "Abspielen" always stays.
        readonly property list<Item> collapsible: [syncButton, sortButton, toolbarQuickMenu, settingsButton,
                                                   playFromHereButton]
        // How many of them, from the first, are in the overflow menu: as few as let the others fit
        // beside the title at its narrowest.
        readonly property int hiddenCount: {
            const wanted = [true, true, true, true, view.editor.selectedRow >= 0]
            const widthOf = index => wanted[index] ? toolbar.collapsible[index].implicitWidth + commandRow.spacing : 0
            let needed = 0
            for (let index = 0; index < wanted.length; ++index)
                needed += widthOf(index)
            let room = commandRow.width - titleColumn.Layout.minimumWidth - separator.implicitWidth
                       - playButton.implicitWidth - 2 * commandRow.spacing
            if (needed > room)
                room -= overflowButton.implicitWidth + commandRow.spacing
            let hidden = 0
            for (; needed > room && hidden < wanted.length; ++hidden)
                needed -= widthOf(hidden)
            return hidden
        }

        objectName: "editorToolbar"
        contentHeight: 42

        RowLayout {
            id: commandRow

            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 8
            spacing: 8

            ColumnLayout {
                id: titleColumn
                Layout.fillWidth: true
                Layout.minimumWidth: 80
                spacing: 0
                Label {
                    objectName: "playlistName"
                    Layout.fillWidth: true
                    text: view.playlist ? view.playlist.name : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: AppFont.headline
                }
                Label {
                    objectName: "editorSubtitle"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: view.editor.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: AppFont.caption
                    color: view.palette.placeholderText
                }
            }

            ToolButton {
                id: sortButton
                objectName: "sortMenuButton"
                visible: toolbar.hiddenCount <= 1
                text: "Sortieren"
                icon.source: Symbols.url("arrow.up.arrow.down")
                display: AbstractButton.TextBesideIcon
                enabled: view.editor.hasItems
                Accessible.name: "Medienliste bearbeiten"
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: "Medien sortieren, Videos verschieben oder Medien entfernen"
                onClicked: view.openSortMenu(sortButton)

                // Made after the editor: the menu shows only on request.
                DeferredPart {
                    id: sortMenuPart
                    host: sortButton
                    component: FittedMenu {
                        objectName: "sortMenu"

                        MenuItem {
                            objectName: "sortOldestFirst"
                            text: "Älteste zuerst"
                            icon.source: Symbols.url("arrow.down")
                            onTriggered: view.editor.reorderItems(PlaylistEditorViewModel.OldestFirst)
                        }
                        MenuItem {
                            objectName: "sortNewestFirst"
                            text: "Neueste zuerst"
                            icon.source: Symbols.url("arrow.up")
                            onTriggered: view.editor.reorderItems(PlaylistEditorViewModel.NewestFirst)
                        }
                        MenuItem {
                            objectName: "sortAlbumOrder"
                            text: "Reihenfolge aus Album übernehmen"
                            icon.source: Symbols.url("photo.stack")
                            enabled: view.editor.canApplyAlbumOrder
                            onTriggered: view.editor.startApplyPhotosOrder()
                        }
                        MenuSeparator {}
                        MenuItem {
                            objectName: "sortVideosLast"
                            text: "Videos ans Ende verschieben"
                            icon.source: Symbols.url("arrow.down.to.line")
                            onTriggered: view.editor.reorderItems(PlaylistEditorViewModel.VideosLast)
                        }
                        MenuItem {
                            objectName: "sortVideosFirst"
                            text: "Videos an den Anfang verschieben"
                            icon.source: Symbols.url("arrow.up.to.line")
                            onTriggered: view.editor.reorderItems(PlaylistEditorViewModel.VideosFirst)
                        }
                        MenuSeparator {}
                        MenuItem {
                            objectName: "removeVideos"
                            text: "Alle Videos entfernen"
                            icon.source: Symbols.url("video.slash")
                            icon.color: view.destructiveColor
                            palette.windowText: view.destructiveColor
                            palette.buttonText: view.destructiveColor
                            onTriggered: view.editor.removeItems(PlaylistEditorViewModel.RemoveVideos)
                        }
                        MenuItem {
                            objectName: "removePhotos"
                            text: "Alle Fotos entfernen"
                            icon.source: Symbols.url("photo")
                            icon.color: view.destructiveColor
                            palette.windowText: view.destructiveColor
                            palette.buttonText: view.destructiveColor
                            onTriggered: view.editor.removeItems(PlaylistEditorViewModel.RemovePhotos)
                        }
                        MenuItem {
                            objectName: "removeAll"
                            text: "Alle Medien entfernen"
                            icon.source: Symbols.url("xmark.square")
                            icon.color: view.destructiveColor
                            palette.windowText: view.destructiveColor
                            palette.buttonText: view.destructiveColor
                            onTriggered: view.editor.removeItems(PlaylistEditorViewModel.RemoveAll)
                        }
                    }
                }
            }

            QuickPlaylistMenuView {
                id: toolbarQuickMenu
                objectName: "toolbarQuickMenu"
                visible: toolbar.hiddenCount <= 2
                services: view.frame.services
                existingPlaylist: view.playlist
                onAddCompleted: (added, skipped, lastItemId) => view.editor.handleAddCompleted(added, skipped, lastItemId)
            }

            ToolButton {
                id: syncButton
                objectName: "syncButton"
                visible: toolbar.hiddenCount <= 0
                text: "Synchronisieren"
                icon.source: Symbols.url("arrow.triangle.2.circlepath")
                display: AbstractButton.TextBesideIcon
                enabled: view.editor.canSync
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: "Synchronisiert die Playlist mit der verknüpften Quelle"
                onClicked: view.editor.startSync()
            }

            ToolButton {
                id: settingsButton
                objectName: "settingsButton"
                visible: toolbar.hiddenCount <= 3
                text: "Einstellungen"
                icon.source: Symbols.url("gear")
                display: AbstractButton.TextBesideIcon
                Accessible.name: "Playlist-Einstellungen"
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: "Playlist-Einstellungen"
                onClicked: (settingsPart.get() as Dialog).open()
            }

            ToolSeparator {
                id: separator
                visible: toolbar.hiddenCount < 4
            }

            RowLayout {
                Layout.alignment: Qt.AlignVCenter
                spacing: 8

                ToolButton {
                    id: playFromHereButton
                    objectName: "playFromHereButton"
                    visible: view.editor.selectedRow >= 0 && toolbar.hiddenCount <= 4
                    text: "Ab hier"
                    icon.source: Symbols.url("play.circle")
                    display: AbstractButton.TextBesideIcon
                    Accessible.name: "Ab hier abspielen"
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: "Diashow ab dem markierten Medium starten"
                    onClicked: view.editor.startPlaybackFromSelection()
                }
                ToolButton {
                    id: playButton
                    objectName: "playButton"
                    text: "Abspielen"
                    icon.source: Symbols.url("play.fill")
                    display: AbstractButton.TextBesideIcon
                    enabled: view.editor.hasItems
                    highlighted: true
                    Accessible.name: "Diashow starten"
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: "Diashow starten"
                    onClicked: view.editor.startPlayback()
                }
            }

            ToolButton {
                id: overflowButton
                objectName: "toolbarOverflowButton"
                visible: toolbar.hiddenCount > 0
                icon.source: Symbols.url("ellipsis")
                display: AbstractButton.IconOnly
                Accessible.name: "Weitere Befehle"
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: "Weitere Befehle"
                onClicked: (overflowPart.get() as Menu).popup(overflowButton, 0, overflowButton.height)

                // Made after the editor: the menu shows only on request.
                DeferredPart {
                    id: overflowPart
                    host: overflowButton
                    // The commands in the toolbar's order, whichever gave way first.
                    component: FittedMenu {
                        objectName: "toolbarOverflowMenu"

                        OverflowEntry {
                            shown: toolbar.hiddenCount > 1
                            text: sortButton.text
                            icon.source: sortButton.icon.source
                            enabled: sortButton.enabled
                            onTriggered: view.openSortMenu(overflowButton)
                        }
                        OverflowEntry {
                            shown: toolbar.hiddenCount > 2
                            text: toolbarQuickMenu.text
                            icon.source: toolbarQuickMenu.icon.source
                            onTriggered: toolbarQuickMenu.openMenu(overflowButton)
                        }
                        OverflowEntry {
                            shown: toolbar.hiddenCount > 0
                            text: syncButton.text
                            icon.source: syncButton.icon.source
                            enabled: syncButton.enabled
                            onTriggered: syncButton.clicked()
                        }
                        OverflowEntry {
                            shown: toolbar.hiddenCount > 3
                            text: settingsButton.text
                            icon.source: settingsButton.icon.source
                            onTriggered: settingsButton.clicked()
                        }
                        OverflowEntry {
                            shown: toolbar.hiddenCount > 4 && view.editor.selectedRow >= 0
                            text: playFromHereButton.text
                            icon.source: playFromHereButton.icon.source
                            onTriggered: playFromHereButton.clicked()
                        }
                    }
                }
            }
        }
    }

    // An entry of the toolbar's overflow menu for a command whose button gave way; it takes no
    // room while the button shows.
    component OverflowEntry: MenuItem {
        property bool shown

        visible: shown
        height: shown ? implicitHeight : 0
    }

    // Opens the "Sortieren" menu below `anchor`: its button, or the overflow button that stands in
    // for it.
    function openSortMenu(anchor: Item) {
        (sortMenuPart.get() as Menu).popup(anchor, 0, anchor.height)
    }

    ListView {
        id: list

        // The row a drag would drop before, -1 while nothing is dragged.
        property int dropRow: -1
        property int dragRow: -1

        // The destination of a drop at `contentPosition` (content coordinates): before the row
        // under it, or after it in its lower half.
        function dropRowAt(contentPosition: real): int {
            const row = list.indexAt(10, contentPosition)
            if (row < 0)
                return contentPosition < 0 ? 0 : list.count
            const item = list.itemAtIndex(row)
            return contentPosition > item.y + item.height / 2 ? row + 1 : row
        }

        objectName: "mediaList"
        anchors.fill: parent
        visible: view.editor.hasItems
        clip: true
        focus: true
        keyNavigationEnabled: false
        model: view.editor.items
        // Rows that leave the screen are handed the items that come in: making a row costs more
        // than giving it another item.
        reuseItems: true
        currentIndex: view.editor.selectedRow
        highlightFollowsCurrentItem: false
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Keys.onPressed: event => {
            const alt = (event.modifiers & Qt.AltModifier) !== 0
            if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
                const step = event.key === Qt.Key_Up ? -1 : 1
                if (alt)
                    view.editor.moveSelection(step)
                else
                    view.editor.stepSelection(step, (event.modifiers & Qt.ShiftModifier) !== 0)
                if (view.editor.selectedRow >= 0)
                    list.positionViewAtIndex(view.editor.selectedRow, ListView.Contain)
                event.accepted = true
            } else if (event.matches(StandardKey.SelectAll)) {
                view.editor.selectAll()
                event.accepted = true
            } else if (event.key === Qt.Key_Delete || event.key === Qt.Key_Backspace) {
                view.editor.deleteSelection()
                event.accepted = true
            }
        }

        delegate: Rectangle {
            id: row

            required property int index
            required property MediaItem item
            required property bool selected

            objectName: "mediaRow_" + index
            width: ListView.view.width
            implicitHeight: content.implicitHeight + 8
            color: selected ? view.palette.highlight : (index % 2 === 1 ? view.palette.alternateBase : view.palette.base)

            MouseArea {
                property real pressY: 0

                objectName: "rowMouseArea"
                anchors.fill: parent
                onPressed: mouse => {
                    list.forceActiveFocus()
                    view.editor.pressRow(row.index, mouse.modifiers)
                    pressY = mouse.y
                    list.dragRow = row.index
                }
                onPositionChanged: mouse => {
                    if (list.dragRow >= 0 && Math.abs(mouse.y - pressY) >= Qt.styleHints.startDragDistance)
                        list.dropRow = list.dropRowAt(row.y + mouse.y)
                }
                onReleased: mouse => {
                    if (list.dragRow >= 0 && list.dropRow >= 0)
                        view.editor.dropRows(list.dragRow, list.dropRow)
                    else
                        view.editor.releaseRow(row.index, mouse.modifiers)
                    list.dragRow = -1
                    list.dropRow = -1
                }
                onCanceled: {
                    list.dragRow = -1
                    list.dropRow = -1
                }
            }

            MediaItemRow {
                id: content
                x: 12
                y: 4
                width: row.width - 24
                item: row.item
                availabilityStore: view.editor.availabilityStore
                services: view.frame.services
            }
        }

        // The line that shows where a dragged row lands.
        Rectangle {
            objectName: "dropIndicator"
            visible: list.dropRow >= 0
            parent: list.contentItem
            x: 0
            width: list.width
            height: 2
            color: view.palette.highlight
            y: {
                if (list.dropRow < 0)
                    return 0
                const before = list.itemAtIndex(Math.min(list.dropRow, list.count - 1))
                if (!before)
                    return 0
                return list.dropRow >= list.count ? before.y + before.height - 1 : before.y - 1
            }
            z: 2
        }

        CentringScroll {
            id: centringScroll
            objectName: "centringScroll"
            listView: list
        }

        Connections {
            target: view.editor
            function onScrollRequestChanged() {
                if (view.editor.scrollToItemId.length === 0)
                    return
                centringScroll.toRow(view.editor.scrollTargetRow)
                view.editor.clearScrollRequest()
            }
        }
    }

    ContentUnavailableView {
        objectName: "emptyState"
        anchors.fill: parent
        visible: !view.editor.hasItems
        title: "Keine Medien"
        symbol: "photo.on.rectangle.angled"
        description: "Füge Fotos und Videos zu dieser Playlist hinzu."

        QuickPlaylistMenuView {
            objectName: "emptyStateQuickMenu"
            services: view.frame.services
            existingPlaylist: view.playlist
            prominent: true
            onAddCompleted: (added, skipped, lastItemId) => view.editor.handleAddCompleted(added, skipped, lastItemId)
        }
    }

    // The status toast at the bottom centre: it moves in from the bottom edge while fading in,
    // and leaves the same way.
    Rectangle {
        id: toast

        readonly property bool shown: view.editor.picker !== null && view.editor.picker.showDuplicateAlert
                                      && view.editor.picker.duplicateAlertMessage.length > 0

        objectName: "statusToast"
        anchors.horizontalCenter: parent.horizontalCenter
        y: shown ? parent.height - height - 24 : parent.height
        width: Math.min(toastText.implicitWidth, view.width - 72) + 24
        height: toastText.implicitHeight + 24
        radius: 10
        color: Qt.rgba(view.palette.window.r, view.palette.window.g, view.palette.window.b, 0.85)
        border.color: Qt.rgba(0, 0, 0, 0.12)
        opacity: shown ? 1 : 0
        visible: opacity > 0
        z: 10

        Behavior on y {
            NumberAnimation { duration: 250; easing.type: Easing.InOutQuad }
        }
        Behavior on opacity {
            NumberAnimation { duration: 250; easing.type: Easing.InOutQuad }
        }

        Label {
            id: toastText
            objectName: "statusToastText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, view.width - 72)
            text: view.editor.picker ? view.editor.picker.duplicateAlertMessage : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: AppFont.caption
        }
    }

    // Made after the editor: the sheet shows only on request.
    DeferredPart {
        id: settingsPart
        host: view
        component: Dialog {
            id: settingsSheet

            objectName: "settingsSheet"
            parent: Overlay.overlay
            anchors.centerIn: parent
            width: Math.min(560, view.width - 40)
            height: Math.min(implicitHeight, view.height - 40)
            modal: true
            title: "Einstellungen"
            closePolicy: Popup.CloseOnEscape
            // The sheet is made once per editor; its form starts from the stored values each time.
            onAboutToShow: (settingsSheet.contentItem as PlaylistSettingsView).reload()

            contentItem: PlaylistSettingsView {
                objectName: "settingsForm"
                clip: true
                settings: view.editor.settings
            }

            footer: Item {
                implicitHeight: doneButton.implicitHeight + 24

                Button {
                    id: doneButton
                    objectName: "settingsDoneButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Fertig"
                    highlighted: true
                    onClicked: settingsSheet.close()
                }
            }
        }
    }

    Connections {
        target: view.editor
        function onPlayRequested(startAt: int, skipTitleFrame: bool) {
            if (view.frame.players)
                view.editor.playerWindow = view.frame.players.open(view.playlist, startAt, skipTitleFrame,
                                                                   view.Window.window)
        }
    }

    Connections {
        target: PlaybackNotifications
        function onDidStop(lastMediaItemID) {
            view.editor.handleSlideshowDidStop(lastMediaItemID)
        }
    }
}
