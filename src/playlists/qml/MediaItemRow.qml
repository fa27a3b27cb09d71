// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tavrino

// One item of the editor's list: the thumbnail with its badges, the kind, date and place, the
// mark of a locally stored asset and the position. Its model loads the details while the row
// exists and stops when it goes.
Item {
    id: row

    required property MediaItem item
    required property MediaAvailabilityStore availabilityStore
    required property LibraryServices services

    readonly property color secondaryColor: row.palette.placeholderText
    readonly property color quaternaryFill: Qt.rgba(row.palette.windowText.r, row.palette.windowText.g,
                                                    row.palette.windowText.b, 0.1)
    // A desktop font given in pixels has no point size.
    readonly property real captionPoints: AppFont.caption.pointSize > 0 ? AppFont.caption.pointSize
                                                                         : AppFont.caption.pixelSize * 0.75
    readonly property real caption2Size: row.captionPoints * 11 / 12
    readonly property int caption2Symbol: Math.round(row.caption2Size * 4 / 3)
    readonly property int captionSymbol: Math.round(row.captionPoints * 4 / 3)
    property real leftPadding: 0
    property real rightPadding: 0

    implicitWidth: content.implicitWidth + row.leftPadding + row.rightPadding
    implicitHeight: content.implicitHeight + 8
    Accessible.role: Accessible.ListItem
    Accessible.name: details.accessibleText

    MediaItemRowModel {
        id: details
        objectName: "rowModel"
        item: row.item
        availabilityStore: row.availabilityStore
        services: row.services
    }

    // A white symbol of the thumbnail's badges, lifted by a faint shadow.
    component BadgeSymbol: Item {
        id: badge

        required property string symbol
        required property int size
        required property bool shown

        visible: badge.shown
        implicitWidth: badge.size
        implicitHeight: badge.size

        IconImage {
            y: 1
            source: badge.shown ? Symbols.url(badge.symbol) : ""
            sourceSize.width: badge.size
            sourceSize.height: badge.size
            color: Qt.rgba(0, 0, 0, 0.5)
        }
        IconImage {
            source: badge.shown ? Symbols.url(badge.symbol) : ""
            sourceSize.width: badge.size
            sourceSize.height: badge.size
            color: "white"
        }
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: row.leftPadding
        anchors.rightMargin: row.rightPadding
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 12

        Item {
            id: thumbnailBlock
            objectName: "thumbnailBlock"
            Layout.preferredWidth: 80
            Layout.preferredHeight: 60
            Layout.alignment: Qt.AlignVCenter

            Rectangle {
                anchors.fill: parent
                radius: 6
                color: row.quaternaryFill
            }
            Rectangle {
                objectName: "placeholder"
                anchors.fill: parent
                radius: 6
                color: row.quaternaryFill
                visible: !details.hasThumbnail

                IconImage {
                    objectName: "placeholderSymbol"
                    anchors.centerIn: parent
                    source: details.hasThumbnail ? "" : Symbols.url(details.placeholderSymbol)
                    sourceSize.width: 22
                    sourceSize.height: 22
                    color: row.secondaryColor
                }
            }
            MediaThumbnail {
                objectName: "thumbnail"
                anchors.fill: parent
                rowModel: details
                radius: 6
                visible: details.hasThumbnail
            }

            Rectangle {
                objectName: "kindBadge"
                visible: details.kindBadgeSymbol.length > 0
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 3
                width: kindBadgeIcon.width + 6
                height: width
                radius: width / 2
                color: Qt.rgba(0, 0, 0, 0.6)

                IconImage {
                    id: kindBadgeIcon
                    anchors.centerIn: parent
                    source: Symbols.url(details.kindBadgeSymbol)
                    sourceSize.width: row.caption2Symbol
                    sourceSize.height: row.caption2Symbol
                    color: "white"
                }
            }
            Rectangle {
                objectName: "durationBadge"
                visible: details.durationText.length > 0
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 3
                width: durationLabel.implicitWidth + 8
                height: durationLabel.implicitHeight + 2
                radius: 3
                color: Qt.rgba(0, 0, 0, 0.7)

                Text {
                    id: durationLabel
                    objectName: "durationText"
                    anchors.centerIn: parent
                    text: details.durationText
                    textFormat: Text.PlainText
                    font.pointSize: row.caption2Size
                    font.weight: Font.Medium
                    color: "white"
                }
            }
            Row {
                objectName: "marks"
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                padding: 4
                spacing: 2

                BadgeSymbol {
                    objectName: "locationMark"
                    shown: details.hasLocation
                    symbol: "mappin.and.ellipse"
                    size: row.caption2Symbol
                }
                BadgeSymbol {
                    objectName: "favoriteMark"
                    shown: details.isFavorite
                    symbol: "heart.fill"
                    size: row.caption2Symbol
                }
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignVCenter
            Layout.fillWidth: true
            spacing: 4

            Text {
                objectName: "kindName"
                Layout.fillWidth: true
                text: details.kindName
                textFormat: Text.PlainText
                font: AppFont.captionMedium
                color: row.palette.windowText
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Text {
                objectName: "dateText"
                Layout.fillWidth: true
                visible: details.dateText.length > 0
                text: details.dateText
                textFormat: Text.PlainText
                font: AppFont.caption
                color: row.secondaryColor
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            RowLayout {
                objectName: "placeLabel"
                Layout.fillWidth: true
                visible: details.locationName.length > 0
                spacing: 4

                IconImage {
                    source: details.locationName.length > 0 ? Symbols.url("mappin.and.ellipse") : ""
                    sourceSize.width: row.captionSymbol
                    sourceSize.height: row.captionSymbol
                    color: row.secondaryColor
                }
                Text {
                    objectName: "placeName"
                    Layout.fillWidth: true
                    text: details.locationName
                    textFormat: Text.PlainText
                    font: AppFont.caption
                    color: row.secondaryColor
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
        }

        IconImage {
            objectName: "availabilityBadge"
            Layout.alignment: Qt.AlignVCenter
            visible: details.isLocallyAvailable
            source: details.isLocallyAvailable ? Symbols.url("internaldrive") : ""
            sourceSize.width: row.captionSymbol
            sourceSize.height: row.captionSymbol
            color: row.secondaryColor
            Accessible.name: "Lokal verfügbar"

            HoverHandler {
                id: availabilityHover
            }
            ToolTip.visible: availabilityHover.hovered
            ToolTip.text: "Lokal verfügbar – kein Download nötig"
        }

        Text {
            objectName: "positionText"
            Layout.alignment: Qt.AlignVCenter
            text: details.positionText
            textFormat: Text.PlainText
            font: AppFont.caption
            color: row.secondaryColor
        }
    }
}
