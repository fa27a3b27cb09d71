// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tavrino

// The sheet in which the user picks days of the year or German holidays for a seasonal rule.
// "Auswählen" hands the rule to the view model's host, then the sheet closes.
Dialog {
    id: picker

    // A fresh one for every opening.
    property SeasonalPickerViewModel viewModel: null

    function confirm() {
        if (viewModel && viewModel.confirm())
            close()
    }

    objectName: "seasonalPicker"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    width: 250
    height: 480

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: picker.visible && picker.viewModel !== null && picker.viewModel.canConfirm
        onActivated: picker.confirm()
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Qt.rgba(0.5, 0.5, 0.5, 0.35)
    }

    // The twelve months, each starting in the first of seven columns.
    component MonthDayGridView: ListView {
        id: grid

        required property SeasonalPickerViewModel viewModel

        clip: true
        spacing: 12
        topMargin: 8
        bottomMargin: 8
        model: viewModel ? viewModel.months : null
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
        }
        delegate: Column {
            id: monthColumn

            required property int month
            required property string name
            required property MonthDaysModel days

            x: 16
            width: grid.width - 32
            spacing: 4

            Label {
                text: monthColumn.name
                textFormat: Text.PlainText
                font: AppFont.headline
            }
            Grid {
                id: cells

                columns: 7
                width: parent.width

                Repeater {
                    model: monthColumn.days
                    delegate: AbstractButton {
                        id: cell

                        required property int day
                        required property bool chosen

                        objectName: "day-" + monthColumn.month + "-" + day
                        width: cells.width / 7
                        implicitHeight: 24
                        onClicked: grid.viewModel.toggleDay(monthColumn.month, day)
                        background: Rectangle {
                            radius: 4
                            color: cell.chosen ? cell.palette.highlight : "transparent"
                        }
                        contentItem: Text {
                            text: cell.day
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: cell.chosen ? "white" : cell.palette.text
                        }
                    }
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8
            spacing: 16

            TabBar {
                id: segments

                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 16
                currentIndex: picker.viewModel ? picker.viewModel.ruleType : 0
                onCurrentIndexChanged: {
                    if (picker.viewModel)
                        picker.viewModel.ruleType = currentIndex
                }

                TabButton {
                    objectName: "fixedDaysSegment"
                    text: "Feste Tage"
                }
                TabButton {
                    objectName: "holidaySegment"
                    text: "Feiertag"
                }
            }

            Divider {}

            StackLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: segments.currentIndex

                ColumnLayout {
                    spacing: 8

                    Label {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        text: "Wähle einen oder mehrere Tage, die jedes Jahr wiederkehren – z.B. ein Geburtstag oder Hochzeitstag."
                        wrapMode: Text.Wrap
                        font: AppFont.caption
                        color: picker.palette.placeholderText
                    }

                    Flickable {
                        objectName: "chips"
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        implicitHeight: chipRow.implicitHeight
                        visible: picker.viewModel !== null && picker.viewModel.chosenDays.count > 0
                        contentWidth: chipRow.implicitWidth
                        flickableDirection: Flickable.HorizontalFlick
                        clip: true

                        Row {
                            id: chipRow

                            spacing: 8

                            Repeater {
                                model: picker.viewModel ? picker.viewModel.chosenDays : null
                                delegate: Rectangle {
                                    id: chip

                                    required property int month
                                    required property int day
                                    required property string text

                                    objectName: "chip-" + month + "-" + day
                                    implicitWidth: chipContent.implicitWidth + 16
                                    implicitHeight: chipContent.implicitHeight + 8
                                    radius: height / 2
                                    color: Qt.rgba(picker.palette.highlight.r, picker.palette.highlight.g,
                                                   picker.palette.highlight.b, 0.15)

                                    Row {
                                        id: chipContent

                                        anchors.centerIn: parent
                                        spacing: 4

                                        Label {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: chip.text
                                            textFormat: Text.PlainText
                                            font: AppFont.caption
                                        }
                                        AbstractButton {
                                            objectName: "chipRemove-" + chip.month + "-" + chip.day
                                            anchors.verticalCenter: parent.verticalCenter
                                            implicitWidth: 14
                                            implicitHeight: 14
                                            onClicked: picker.viewModel.toggleDay(chip.month, chip.day)
                                            contentItem: IconImage {
                                                source: Symbols.url("xmark")
                                                sourceSize.width: 12
                                                sourceSize.height: 12
                                                color: picker.palette.text
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }

                    MonthDayGridView {
                        objectName: "monthDayGrid"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        viewModel: picker.viewModel
                    }
                }

                ListView {
                    id: holidayList

                    objectName: "holidayList"
                    clip: true
                    model: picker.viewModel ? picker.viewModel.holidayChoices : null
                    ScrollBar.vertical: ScrollBar {}
                    delegate: ItemDelegate {
                        id: holidayRow

                        required property string key
                        required property string name
                        required property bool chosen

                        objectName: "holiday-" + key
                        width: holidayList.width
                        topPadding: 4
                        bottomPadding: 4
                        onClicked: picker.viewModel.toggleHoliday(key)
                        contentItem: RowLayout {
                            Label {
                                Layout.fillWidth: true
                                text: holidayRow.name
                                textFormat: Text.PlainText
                                font: AppFont.body
                                elide: Text.ElideRight
                            }
                            IconImage {
                                objectName: "checkmark"
                                visible: holidayRow.chosen
                                source: Symbols.url("checkmark")
                                sourceSize.width: 14
                                sourceSize.height: 14
                                color: holidayRow.palette.highlight
                            }
                        }
                    }
                }
            }
        }

        Divider {}

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8

            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "seasonalCancelButton"
                text: "Abbrechen"
                onClicked: picker.close()
            }
            Button {
                objectName: "seasonalConfirmButton"
                text: "Auswählen"
                highlighted: true
                enabled: picker.viewModel !== null && picker.viewModel.canConfirm
                onClicked: picker.confirm()
            }
        }
    }
}
