// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick

// Scrolls a list so that a row stands at its vertical centre, with the gentle animation lists use
// by default, from wherever the list stands now: the eye can follow where the row came from.
NumberAnimation {
    id: scroll

    required property ListView listView

    // Brings `row` to the centre; a row of -1 leaves the list where it is.
    function toRow(row: int) {
        if (row < 0)
            return
        scroll.stop()
        const from = scroll.listView.contentY
        scroll.listView.positionViewAtIndex(row, ListView.Center)
        scroll.from = from
        scroll.to = scroll.listView.contentY
        scroll.listView.contentY = from
        scroll.start()
    }

    target: scroll.listView
    property: "contentY"
    duration: 250
    easing.type: Easing.InOutQuad
}
