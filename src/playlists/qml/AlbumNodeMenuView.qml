// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tavrino

// A level of the album tree as a menu: albums as entries labelled with their asset count, folders
// as submenus of the same kind, in library order, after the entries the host declares.
SymbolMenu {
    id: level

    required property AlbumMenuModel nodes
    // Entries the host declares above the nodes.
    property int leadingCount: 0

    signal albumChosen(string albumId)

    symbol: "folder"

    Component {
        id: albumEntry

        PlainTextMenuItem {
            property string albumId

            onTriggered: level.albumChosen(albumId)
        }
    }

    Instantiator {
        id: nodeEntries

        // Where the node at `index` goes: after the leading entries and the nodes before it that
        // are in the menu already. A menu made in a window's idle time gets its nodes in the order
        // they finish, not in the library's.
        function positionOf(index: int): int {
            let position = level.leadingCount
            for (let before = 0; before < index; ++before) {
                const node = nodeEntries.objectAt(before)
                if (node && (node.entry || node.folder))
                    ++position
            }
            return position
        }

        model: level.nodes
        delegate: QtObject {
            required property string albumId
            required property string label
            required property bool isFolder
            required property AlbumMenuModel children
            // What this node put into the menu.
            property MenuItem entry: null
            property Menu folder: null
        }
        onObjectAdded: (index, node) => {
            const at = nodeEntries.positionOf(index)
            if (!node.isFolder) {
                node.entry = albumEntry.createObject(level.contentItem, {
                    "albumId": node.albumId,
                    "text": node.label,
                    "objectName": "album:" + node.albumId
                })
                level.insertItem(at, node.entry)
                return
            }
            // A folder holds a level of its own; this file cannot name itself as a type.
            const folder = Qt.createComponent("AlbumNodeMenuView.qml").createObject(level, {
                "nodes": node.children,
                "title": node.label,
                "objectName": "folder:" + node.albumId
            })
            folder.albumChosen.connect(level.albumChosen)
            node.folder = folder
            level.insertMenu(at, folder)
        }
        // Removing destroys the entry or the submenu.
        onObjectRemoved: (index, node) => {
            if (node.entry)
                level.removeItem(node.entry)
            if (node.folder)
                level.removeMenu(node.folder)
        }
    }
}
