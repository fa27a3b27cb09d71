// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrino

ApplicationWindow {
    id: window

    required property WindowManager frame
    readonly property AboutCredits about: frame.about

    objectName: "aboutWindow"
    title: frame.aboutMenuTitle
    width: 380
    height: column.implicitHeight + 48
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    component LinkLine: Label {
        id: line
        required property var entry
        Layout.alignment: Qt.AlignHCenter
        text: entry.text
        textFormat: Text.PlainText
        font: AppFont.caption
        color: window.palette.link
        MouseArea {
            id: linkArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: window.about.openLink(line.entry.url)
        }
    }

    ColumnLayout {
        id: column
        anchors.top: parent.top
        anchors.topMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 48
        spacing: 4

        Image {
            Layout.alignment: Qt.AlignHCenter
            source: "qrc:/qt/qml/Tavrino/icons/tavrino.svg"
            sourceSize.width: 96
            sourceSize.height: 96
        }
        Label {
            objectName: "aboutName"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            text: window.about.appName
            textFormat: Text.PlainText
            font: AppFont.title3Semibold
        }
        Label {
            objectName: "aboutVersion"
            Layout.alignment: Qt.AlignHCenter
            text: window.about.versionText
            textFormat: Text.PlainText
            font: AppFont.caption
            color: window.palette.placeholderText
        }
        Label {
            objectName: "aboutSentence"
            Layout.fillWidth: true
            Layout.topMargin: 12
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: window.about.productSentence
            textFormat: Text.PlainText
            font: AppFont.caption
        }
        // Without any of the maker's links the credit follows the sentence after one gap.
        Item {
            visible: window.about.links.length > 0
            implicitHeight: 10
        }
        Repeater {
            objectName: "aboutLinks"
            model: window.about.links
            delegate: LinkLine {
                required property var modelData
                entry: modelData
            }
        }
        Item { implicitHeight: 10 }
        Label {
            objectName: "frameworkCredit"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: window.about.frameworkCredit
            textFormat: Text.PlainText
            font: AppFont.caption
            color: window.palette.placeholderText
        }
        Item { implicitHeight: 6 }
        Repeater {
            objectName: "attributions"
            model: window.about.attributions
            delegate: LinkLine {
                required property var modelData
                entry: modelData
            }
        }
        Label {
            objectName: "aboutCopyright"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            text: window.about.copyright
            textFormat: Text.PlainText
            font: AppFont.caption
            color: window.palette.placeholderText
        }
    }
}
