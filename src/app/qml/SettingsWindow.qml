// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Tavrino

ApplicationWindow {
    id: window

    required property WindowManager frame

    objectName: "settingsWindow"
    title: "Einstellungen"
    width: 460
    height: settings.implicitHeight + 32
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    UpdateSettingsView {
        id: settings
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 16
        updateService: window.frame.updateService
    }
}
