// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrino

// The updater's own dialog: busy while a check the user started runs, then its outcome; a newer
// version is offered as a link to its download page.
ApplicationWindow {
    id: window

    required property WindowManager frame
    readonly property UpdateDialogModel model: frame.updateDialog

    objectName: "updateDialog"
    title: model.title
    flags: Qt.Dialog
    width: 420
    height: column.implicitHeight + 40
    visible: model.visible

    onClosing: model.close()

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        RowLayout {
            spacing: 12
            BusyIndicator {
                visible: window.model.busy
                running: window.model.busy
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
            }
            Label {
                objectName: "updateMessage"
                Layout.fillWidth: true
                text: window.model.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: AppFont.body
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "openDownloadPageButton"
                visible: window.model.offersDownload
                highlighted: true
                text: "Download-Seite öffnen"
                onClicked: window.model.openDownloadPage()
            }
            Button {
                objectName: "closeUpdateDialogButton"
                text: window.model.busy ? "Abbrechen" : "OK"
                onClicked: window.model.close()
            }
        }
    }
}
