// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrino

// The update settings: the automatic check at start and a button for a check now.
GroupBox {
    id: view

    required property UpdateService updateService

    objectName: "updateSettingsView"
    width: 420
    title: "Updates"

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        Switch {
            objectName: "automaticCheckSwitch"
            Layout.fillWidth: true
            text: "Beim Start nach Updates suchen"
            checked: view.updateService.automaticallyChecksForUpdates
            onToggled: view.updateService.automaticallyChecksForUpdates = checked
            Accessible.description: "Tavrino prüft im Hintergrund, ob eine neuere Version verfügbar ist."
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: "Tavrino prüft im Hintergrund, ob eine neuere Version verfügbar ist."
        }
        Button {
            objectName: "checkNowButton"
            text: "Jetzt nach Updates suchen …"
            enabled: view.updateService.canCheckForUpdates
            onClicked: view.updateService.checkForUpdates()
        }
    }
}
