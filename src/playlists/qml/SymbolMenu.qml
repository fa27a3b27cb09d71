// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Tavrino

// A menu whose submenu entries show the symbol their submenu names.
FittedMenu {
    // The symbol of this menu's own entry in its parent menu.
    property string symbol

    // Submenu titles may be album folder titles: plain text.
    delegate: PlainTextMenuItem {
        readonly property SymbolMenu symbolMenu: subMenu as SymbolMenu

        icon.source: symbolMenu ? Symbols.url(symbolMenu.symbol) : ""
    }
}
