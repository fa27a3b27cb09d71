// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls

// A menu as wide as its widest entry, so that no label and no shortcut is cut short, and never
// narrower than the style's menus. A title from the library too long for the window is the one
// thing cut: the window keeps its menus inside.
Menu {
    id: menu

    contentWidth: {
        let widest = 0
        for (let index = 0; index < menu.count; ++index) {
            const entry = menu.itemAt(index)
            if (entry)
                widest = Math.max(widest, entry.implicitWidth)
        }
        return widest
    }
}
