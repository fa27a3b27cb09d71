// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tavrino

// The library folder question inside the window that asks it, with the interface of
// QtQuick.Dialogs' FolderDialog that the folder chooser drives: it opens on `currentFolder` with
// `selectedFolder` selected, and "Öffnen" answers with the folder selected, or with the folder
// shown when none is.
Dialog {
    id: dialog

    property Window parentWindow
    property url currentFolder
    property url selectedFolder

    function choose() {
        dialog.selectedFolder = browser.chosenFolder
        dialog.accept()
    }

    objectName: "libraryFolderDialog"
    parent: parentWindow ? parentWindow.contentItem : null
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width - 48, 560) : 560
    height: parent ? Math.min(parent.height - 48, 480) : 480
    modal: true
    title: "Mediathek-Ordner wählen"

    onAboutToShow: {
        browser.show(dialog.currentFolder, dialog.selectedFolder)
        list.forceActiveFocus()
    }

    FolderBrowser {
        id: browser
        onSelectionChanged: list.positionViewAtIndex(Math.max(0, browser.selectedRow), ListView.Contain)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            ToolButton {
                objectName: "folderUpButton"
                enabled: browser.canGoUp
                icon.source: Symbols.url("arrow.up")
                onClicked: browser.goUp()
                ToolTip.visible: hovered
                ToolTip.text: "Übergeordneter Ordner"
            }
            Label {
                objectName: "shownFolder"
                Layout.fillWidth: true
                text: browser.folder
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font: AppFont.body
            }
        }

        Frame {
            Layout.fillWidth: true
            Layout.fillHeight: true
            padding: 1
            background: Rectangle {
                color: dialog.palette.base
                border.color: dialog.palette.mid
            }

            Label {
                objectName: "noSubfolders"
                anchors.centerIn: parent
                visible: list.count === 0
                text: "Keine Unterordner – „Öffnen“ wählt diesen Ordner."
                color: dialog.palette.placeholderText
                font: AppFont.body
            }

            ListView {
                id: list
                objectName: "folderList"
                anchors.fill: parent
                clip: true
                model: browser
                // The selection is the browser's alone; the view's current item would select the
                // first row of every folder it shows.
                keyNavigationEnabled: false
                Keys.onUpPressed: browser.moveSelection(-1)
                Keys.onDownPressed: browser.moveSelection(1)
                Keys.onReturnPressed: dialog.choose()
                Keys.onEnterPressed: dialog.choose()
                ScrollBar.vertical: ScrollBar {}

                delegate: ItemDelegate {
                    id: row

                    required property int index
                    required property string name
                    readonly property color foreground: row.highlighted ? row.palette.highlightedText
                                                                        : row.palette.text

                    objectName: "folderRow"
                    width: ListView.view.width
                    highlighted: row.index === browser.selectedRow
                    onClicked: browser.selectedRow = row.index
                    onDoubleClicked: browser.enter(row.index)

                    contentItem: RowLayout {
                        spacing: 8
                        IconImage {
                            source: Symbols.url("folder")
                            sourceSize.width: 16
                            sourceSize.height: 16
                            color: row.foreground
                        }
                        Label {
                            objectName: "folderName"
                            Layout.fillWidth: true
                            text: row.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: row.foreground
                        }
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "folderDialogCancel"
            text: "Abbrechen"
            onClicked: dialog.reject()
        }
        Button {
            objectName: "folderDialogOpen"
            text: "Öffnen"
            highlighted: true
            onClicked: dialog.choose()
        }
    }
}
