// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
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

    readonly property QuickPlaylistMenuModel model: QuickPlaylistMenuModel {
        services: menu.services
        existingPlaylist: menu.existingPlaylist
        onPlaylistCreated: playlist => {
            if (menu.selection)
                menu.selection.select(menu.selection.model.indexOfId(playlist.id))
        }
        onAddCompleted: (added, skipped, lastItemId) => menu.addCompleted(added, skipped, lastItemId)
    }

    text: "Auswählen…"
    icon.source: Symbols.url("photo.badge.plus")
    highlighted: prominent
    onClicked: popup.popup(menu, 0, menu.height)
    Component.onCompleted: model.loadAlbums()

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
    }

    // A filter toggle; it leaves the menu open.
    component FilterToggle: CheckDelegate {
        property string symbol

        icon.source: Symbols.url(symbol)
    }

    SymbolMenu {
        id: popup

        objectName: "quickPlaylistMenu"
        width: 250

        SymbolMenu {
            objectName: "dateRangeMenu"
            title: "Im Zeitraum"
            symbol: "calendar"

            MenuItem {
                objectName: "todayEntry"
                text: "Heute"
                onTriggered: menu.model.addDateRange(QuickPlaylistMenuModel.Today)
            }
            MenuItem {
                objectName: "yesterdayEntry"
                text: "Gestern"
                onTriggered: menu.model.addDateRange(QuickPlaylistMenuModel.Yesterday)
            }
            MenuItem {
                objectName: "lastSevenDaysEntry"
                text: "Letzte 7 Tage"
                onTriggered: menu.model.addDateRange(QuickPlaylistMenuModel.LastSevenDays)
            }
            MenuItem {
                objectName: "lastThirtyDaysEntry"
                text: "Letzte 30 Tage"
                onTriggered: menu.model.addDateRange(QuickPlaylistMenuModel.LastThirtyDays)
            }
            MenuSeparator {}
            MenuItem {
                objectName: "seasonalEntry"
                text: "Aus Auswahl…"
                onTriggered: menu.model.openSeasonalPicker()
            }
        }

        AlbumNodeMenuView {
            objectName: "albumMenu"
            title: "Aus meinem Fotoalbum"
            symbol: "rectangle.stack"
            nodes: menu.model.albumTree
            leadingCount: 1
            onAlbumChosen: albumId => menu.model.addAlbum(albumId)

            MenuItem {
                objectName: "albumStatus"
                text: menu.model.albumsLoading ? "Laden…" : "Keine Alben"
                enabled: false
                visible: menu.model.albumsLoading || menu.model.albumTree.count === 0
                height: visible ? implicitHeight : 0
            }
        }

        AlbumNodeMenuView {
            objectName: "smartAlbumMenu"
            title: "Aus intelligentem Album"
            symbol: "gearshape.2"
            nodes: menu.model.smartAlbums
            leadingCount: 1
            onAlbumChosen: albumId => menu.model.addAlbum(albumId)

            MenuItem {
                objectName: "smartAlbumStatus"
                text: menu.model.albumsLoading ? "Laden…" : "Keine intelligenten Alben"
                enabled: false
                visible: menu.model.albumsLoading || menu.model.smartAlbums.count === 0
                height: visible ? implicitHeight : 0
            }
        }

        MenuSeparator {}

        FilterToggle {
            objectName: "includePhotosToggle"
            text: "Fotos einschließen"
            symbol: "photo"
            checked: menu.model.includePhotos
            onToggled: menu.model.includePhotos = checked
        }
        FilterToggle {
            objectName: "includeVideosToggle"
            text: "Videos einschließen"
            symbol: "video"
            checked: menu.model.includeVideos
            onToggled: menu.model.includeVideos = checked
        }
        FilterToggle {
            objectName: "onlyFavoritesToggle"
            text: "Nur Favoriten"
            symbol: "heart"
            checked: menu.model.onlyFavorites
            onToggled: menu.model.onlyFavorites = checked
        }
    }

    SeasonalPickerView {
        id: seasonalPicker

        viewModel: menu.model.seasonalPicker
        onClosed: menu.model.closeSeasonalPicker()

        Connections {
            target: menu.model

            function onShowSeasonalPickerChanged() {
                if (menu.model.showSeasonalPicker)
                    seasonalPicker.open()
            }
        }
    }

    ModelDialog {
        objectName: "replaceLinkDialog"
        title: "Verknüpfung ersetzen?"
        shown: menu.model.showReplaceRuleConfirmation
        onClosed: {
            if (menu.model.showReplaceRuleConfirmation)
                menu.model.cancelReplaceRule()
        }

        contentItem: Label {
            text: "Die bestehende Verknüpfung dieser Playlist wird entfernt und durch die neue saisonale Auswahl ersetzt."
            wrapMode: Text.Wrap
        }

        footer: DialogButtonBox {
            Button {
                objectName: "replaceCancelButton"
                text: "Abbrechen"
                onClicked: menu.model.cancelReplaceRule()
            }
            // Replacing removes the link: drawn as a destructive action.
            Button {
                objectName: "replaceButton"
                text: "Ersetzen"
                palette.buttonText: "#c62828"
                onClicked: menu.model.confirmReplaceRule()
            }
        }
    }

    ModelDialog {
        objectName: "noMatchAlert"
        title: "Keine Treffer"
        shown: menu.model.emptyHolidayHint !== ""
        onClosed: menu.model.clearEmptyHolidayHint()

        contentItem: Label {
            objectName: "noMatchMessage"
            text: menu.model.emptyHolidayHint
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }

        footer: DialogButtonBox {
            Button {
                objectName: "noMatchOkButton"
                text: "OK"
                onClicked: menu.model.clearEmptyHolidayHint()
            }
        }
    }
}
