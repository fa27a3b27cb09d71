// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts

// A menu entry whose text comes from the library (album and folder titles): shown as plain text,
// never as markup, after its symbol.
MenuItem {
    id: entry

    contentItem: RowLayout {
        spacing: entry.spacing

        IconImage {
            visible: String(entry.icon.source) !== ""
            source: entry.icon.source
            sourceSize.width: entry.icon.width
            sourceSize.height: entry.icon.height
            color: entry.palette.windowText
        }
        Label {
            Layout.fillWidth: true
            Layout.rightMargin: entry.arrow && entry.arrow.visible ? entry.arrow.width : 0
            text: entry.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: entry.highlighted ? entry.palette.highlightedText : entry.palette.windowText
        }
    }
}
