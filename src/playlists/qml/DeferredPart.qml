// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick

// A part of a view that shows rarely (a menu, a dialog): it is made after the view, a little at a
// time in the window's idle time between frames, so that the view's first frame never waits for
// it. Asking for it before it is complete finishes it at once.
QtObject {
    id: part

    // What to make; its QObject parent and parent item is `host`.
    required property Component component
    required property QtObject host

    // Null until the part is complete.
    readonly property QtObject object: part.made

    // The part's making: the incubator that makes it and what it made.
    property QtObject made: null
    property var incubator: null

    // The part, made now if it is not yet complete.
    function get(): QtObject {
        if (!part.made && part.incubator) {
            part.incubator.forceCompletion()
            part.made = part.incubator.object
        }
        return part.made
    }

    Component.onCompleted: {
        part.incubator = part.component.incubateObject(part.host, {}, Qt.Asynchronous)
        if (part.incubator.status === Component.Ready) {
            part.made = part.incubator.object
            return
        }
        part.incubator.onStatusChanged = status => {
            if (status === Component.Ready)
                part.made = part.incubator.object
        }
    }
}
