// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tavrino

// The "Auswählen…" menu: creates playlists (without existingPlaylist) or adds to one.
Button {
    id: quickMenu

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

    readonly property QuickPlaylistMenuModel model: QuickPlaylistMenuModel {
        services: quickMenu.services
        existingPlaylist: quickMenu.existingPlaylist
        onPlaylistCreated: playlist => {
            if (quickMenu.selection)
                quickMenu.selection.select(quickMenu.selection.model.indexOfId(playlist.id))
        }
        onAddCompleted: (added, skipped, lastItemId) => quickMenu.addCompleted(added, skipped, lastItemId)
    }

    text: "Auswählen…"
    icon.source: Symbols.url("photo.badge.plus")
    highlighted: prominent
    onClicked: quickMenu.openMenu(quickMenu)
    Component.onCompleted: model.loadAlbums()

    // Opens the menu below `anchor`: this button, or a control that stands in for it.
    function openMenu(anchor: Item) {
        (popupPart.get() as SymbolMenu).popup(anchor, 0, anchor.height)
    }

    // A popup that shows while the model says so and tells it when the user closed it.
    component ModelDialog: Dialog {
        property bool shown

        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.CloseOnEscape
        // Never narrower than a short message: a wrapped text cannot settle in no width. The width
        // follows the window only while the dialog shows: a hidden dialog whose width changes lays
        // out its elided title and wrapped message again inside its own implicitHeight binding, a
        // binding loop.
        width: visible ? Math.max(240, Math.min(420, parent ? parent.width - 40 : 420)) : 420
        onShownChanged: shown ? open() : close()
        // Made while the model already asks for it.
        Component.onCompleted: {
            if (shown)
                open()
        }
    }

    // A filter toggle; it leaves the menu open.
    component FilterToggle: CheckDelegate {
        property string symbol

        icon.source: Symbols.url(symbol)
    }

    // The menu, the picker and the alerts show only on request: they are made after the button.
    DeferredPart {
        id: popupPart
        host: quickMenu
        component: SymbolMenu {
            objectName: "quickPlaylistMenu"

            SymbolMenu {
                objectName: "dateRangeMenu"
                title: "Im Zeitraum"
                symbol: "calendar"

                MenuItem {
                    objectName: "todayEntry"
                    text: "Heute"
                    onTriggered: quickMenu.model.addDateRange(QuickPlaylistMenuModel.Today)
                }
                MenuItem {
                    objectName: "yesterdayEntry"
                    text: "Gestern"
                    onTriggered: quickMenu.model.addDateRange(QuickPlaylistMenuModel.Yesterday)
                }
                MenuItem {
                    objectName: "lastSevenDaysEntry"
                    text: "Letzte 7 Tage"
                    onTriggered: quickMenu.model.addDateRange(QuickPlaylistMenuModel.LastSevenDays)
                }
                MenuItem {
                    objectName: "lastThirtyDaysEntry"
                    text: "Letzte 30 Tage"
                    onTriggered: quickMenu.model.addDateRange(QuickPlaylistMenuModel.LastThirtyDays)
                }
                MenuSeparator {}
                MenuItem {
                    objectName: "seasonalEntry"
                    text: "Aus Auswahl…"
                    onTriggered: quickMenu.model.openSeasonalPicker()
                }
            }

            AlbumNodeMenuView {
                objectName: "albumMenu"
                title: "Aus meinem Fotoalbum"
                symbol: "rectangle.stack"
                nodes: quickMenu.model.albumTree
                leadingCount: 1
                onAlbumChosen: albumId => quickMenu.model.addAlbum(albumId)

                MenuItem {
                    objectName: "albumStatus"
                    text: quickMenu.model.albumsLoading ? "Laden…" : "Keine Alben"
                    enabled: false
                    visible: quickMenu.model.albumsLoading || quickMenu.model.albumTree.count === 0
                    height: visible ? implicitHeight : 0
                }
            }

            AlbumNodeMenuView {
                objectName: "smartAlbumMenu"
                title: "Aus intelligentem Album"
                symbol: "gearshape.2"
                nodes: quickMenu.model.smartAlbums
                leadingCount: 1
                onAlbumChosen: albumId => quickMenu.model.addAlbum(albumId)

                MenuItem {
                    objectName: "smartAlbumStatus"
                    text: quickMenu.model.albumsLoading ? "Laden…" : "Keine intelligenten Alben"
                    enabled: false
                    visible: quickMenu.model.albumsLoading || quickMenu.model.smartAlbums.count === 0
                    height: visible ? implicitHeight : 0
                }
            }

            MenuSeparator {}

            FilterToggle {
                objectName: "includePhotosToggle"
                text: "Fotos einschließen"
                symbol: "photo"
                checked: quickMenu.model.includePhotos
                onToggled: quickMenu.model.includePhotos = checked
            }
            FilterToggle {
                objectName: "includeVideosToggle"
                text: "Videos einschließen"
                symbol: "video"
                checked: quickMenu.model.includeVideos
                onToggled: quickMenu.model.includeVideos = checked
            }
            FilterToggle {
                objectName: "onlyFavoritesToggle"
                text: "Nur Favoriten"
                symbol: "heart"
                checked: quickMenu.model.onlyFavorites
                onToggled: quickMenu.model.onlyFavorites = checked
            }
        }
    }

    DeferredPart {
        id: pickerPart
        host: quickMenu
        component: SeasonalPickerView {
            viewModel: quickMenu.model.seasonalPicker
            onClosed: quickMenu.model.closeSeasonalPicker()
        }
    }

    Connections {
        target: quickMenu.model

        function onShowSeasonalPickerChanged() {
            if (quickMenu.model.showSeasonalPicker)
                (pickerPart.get() as SeasonalPickerView).open()
        }
    }

    DeferredPart {
        host: quickMenu
        component: ModelDialog {
            objectName: "replaceLinkDialog"
            title: "Verknüpfung ersetzen?"
            shown: quickMenu.model.showReplaceRuleConfirmation
            onClosed: {
                if (quickMenu.model.showReplaceRuleConfirmation)
                    quickMenu.model.cancelReplaceRule()
            }

            contentItem: Label {
                text: "Die bestehende Verknüpfung dieser Playlist wird entfernt und durch die neue saisonale Auswahl ersetzt."
                wrapMode: Text.Wrap
            }

            footer: DialogButtonBox {
                Button {
                    objectName: "replaceCancelButton"
                    text: "Abbrechen"
                    onClicked: quickMenu.model.cancelReplaceRule()
                }
                // Replacing removes the link: drawn as a destructive action.
                Button {
                    objectName: "replaceButton"
                    text: "Ersetzen"
                    palette.buttonText: "#c62828"
                    onClicked: quickMenu.model.confirmReplaceRule()
                }
            }
        }
    }

    DeferredPart {
        host: quickMenu
        component: ModelDialog {
            objectName: "noMatchAlert"
            title: "Keine Treffer"
            shown: quickMenu.model.emptyHolidayHint !== ""
            onClosed: quickMenu.model.clearEmptyHolidayHint()

            contentItem: Label {
                objectName: "noMatchMessage"
                text: quickMenu.model.emptyHolidayHint
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }

            footer: DialogButtonBox {
                Button {
                    objectName: "noMatchOkButton"
                    text: "OK"
                    onClicked: quickMenu.model.clearEmptyHolidayHint()
                }
            }
        }
    }
}
