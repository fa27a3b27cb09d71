// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tavrino

// A centred empty-state screen: symbol, title, description and at most one prominent action.
Control {
    id: view

    property string title
    property string symbol
    property string description
    // No button when empty.
    property string actionTitle
    property bool actionEnabled: true
    // Why the action failed; shown under the button while not empty.
    property string errorText

    // Controls placed under the description in place of the action button.
    default property alias actionContent: actionSlot.data

    signal actionTriggered()

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 460)
        spacing: 12

        IconImage {
            objectName: "symbol"
            Layout.alignment: Qt.AlignHCenter
            source: Symbols.url(view.symbol)
            sourceSize.width: 56
            sourceSize.height: 56
            color: view.palette.placeholderText
        }
        Label {
            objectName: "title"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: view.title
            textFormat: Text.PlainText
            font: AppFont.title3Semibold
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "description"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: view.description
            textFormat: Text.PlainText
            font: AppFont.body
            color: view.palette.placeholderText
            wrapMode: Text.Wrap
        }
        Button {
            objectName: "actionButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Layout.minimumWidth: 200
            visible: view.actionTitle.length > 0
            enabled: view.actionEnabled
            highlighted: true
            text: view.actionTitle
            font.pointSize: AppFont.body.pointSize * 1.15
            padding: 10
            onClicked: view.actionTriggered()
        }
        Item {
            id: actionSlot
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            visible: children.length > 0
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
        Label {
            objectName: "errorText"
            Layout.fillWidth: true
            visible: view.errorText.length > 0
            horizontalAlignment: Text.AlignHCenter
            text: view.errorText
            textFormat: Text.PlainText
            font: AppFont.body
            color: "#b3261e"
            wrapMode: Text.Wrap
        }
    }
}
