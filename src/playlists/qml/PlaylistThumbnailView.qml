// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Tavrino

// The square picture of a sidebar row: the first item's thumbnail filling the square, or a
// placeholder symbol while there is none (no items, missing asset, failed or pending request).
Item {
    id: thumbnail

    // The thumbnail image source; empty shows the placeholder. The source rounds the corners:
    // the picture needs no mask, so scrolling draws no layer for it.
    property url source

    readonly property bool hasImage: image.status === Image.Ready

    implicitWidth: 60
    implicitHeight: 60

    Rectangle {
        objectName: "thumbnailPlaceholder"
        anchors.fill: parent
        visible: !thumbnail.hasImage
        radius: 6
        color: "#1f7f7f7f"

        IconImage {
            anchors.centerIn: parent
            source: Symbols.url("photo.on.rectangle.angled")
            sourceSize.width: 22
            sourceSize.height: 22
            color: thumbnail.palette.placeholderText
        }
    }

    // Asked for anew whenever the row is made, as the list keeps no thumbnails of its own; a new
    // source drops the request of the old one.
    Image {
        id: image
        objectName: "thumbnailImage"
        anchors.fill: parent
        visible: thumbnail.hasImage
        source: thumbnail.source
        sourceSize.width: 120
        sourceSize.height: 120
        asynchronous: true
        cache: false
        fillMode: Image.PreserveAspectCrop
    }
}
