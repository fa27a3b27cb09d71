// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Tavrino

// The opening card of a slideshow started from its beginning: a blurred, darkened wall of the
// playlist's first thumbnails filling the card, with the playlist's name and date range in large
// white type in the middle. It takes no input.
Item {
    id: frame

    // The wall shows its title-frame thumbnails, repeated as often as needed; none: gray cells.
    required property SlideshowPlayerViewModel viewModel
    required property string title
    // Empty: no second line.
    property string subtitle
    property real cellSize: 120
    readonly property int columns: wall.columns
    readonly property int rows: wall.rows

    Accessible.role: Accessible.StaticText
    Accessible.name: frame.subtitle.length > 0 ? "Titelframe, " + frame.title + ", " + frame.subtitle
                                               : "Titelframe, " + frame.title

    ThumbnailWall {
        id: wall
        objectName: "thumbnailWall"
        anchors.fill: parent
        viewModel: frame.viewModel
        cellSize: frame.cellSize
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.4)
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 80
        spacing: 16

        Text {
            objectName: "title"
            width: parent.width
            text: frame.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 68
            font.bold: true
            color: "white"
            style: Text.Raised
            styleColor: Qt.rgba(0, 0, 0, 0.6)
        }
        Text {
            objectName: "subtitle"
            visible: frame.subtitle.length > 0
            width: parent.width
            text: frame.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 40
            color: Qt.rgba(1, 1, 1, 0.8)
            style: Text.Raised
            styleColor: Qt.rgba(0, 0, 0, 0.5)
        }
    }
}
