// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrino

// A menu of the menu bar: each entry shows the keys of its action at its right edge, as desktop
// menus do.
FittedMenu {
    delegate: MenuItem {
        id: entry

        // Only spells the action's keys; the action itself takes them.
        Shortcut {
            id: keys
            enabled: false
            sequence: entry.action ? entry.action.shortcut : ""
        }

        contentItem: RowLayout {
            spacing: 24

            Label {
                Layout.fillWidth: true
                text: entry.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: entry.highlighted ? entry.palette.highlightedText : entry.palette.windowText
            }
            Label {
                objectName: "shortcutText"
                visible: text.length > 0
                text: keys.nativeText
                textFormat: Text.PlainText
                color: entry.highlighted ? entry.palette.highlightedText : entry.palette.placeholderText
            }
        }
    }
}
