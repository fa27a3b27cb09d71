// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Tavrino

// One item of the editor's list.
Item {
    id: row

    required property MediaItem item
    required property MediaAvailabilityStore availabilityStore
    required property LibraryServices services

    implicitHeight: 68
    implicitWidth: 320

    Label {
        anchors.verticalCenter: parent.verticalCenter
        text: row.item.localIdentifier
        textFormat: Text.PlainText
    }
}
