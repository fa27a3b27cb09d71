// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick

// The detail while no playlist is selected.
ContentUnavailableView {
    objectName: "playerPlaceholderView"
    title: "Keine Playlist ausgewählt"
    symbol: "play.rectangle"
    description: "Wähle eine Playlist aus der Seitenleiste, um die Diashow zu starten."
}
