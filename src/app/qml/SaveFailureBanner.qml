// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tavrino

// The strip across the top of a main window while the store's saving keeps failing.
Pane {
    id: banner

    required property SaveFailureNotice notice

    objectName: "saveFailureBanner"
    visible: banner.notice.shown
    padding: 8
    leftPadding: 14
    rightPadding: 14

    background: Rectangle {
        color: "#fbe9e7"
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: "#e6b8b2"
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 10

        IconImage {
            Layout.alignment: Qt.AlignTop
            source: Symbols.url("exclamationmark.triangle")
            sourceSize.width: 18
            sourceSize.height: 18
            color: "#b3261e"
        }
        Label {
            objectName: "saveFailureText"
            Layout.fillWidth: true
            text: banner.notice.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#410e0b"
        }
    }
}
