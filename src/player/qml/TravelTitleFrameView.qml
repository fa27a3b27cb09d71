// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Tavrino

// The opening card of a travel slideshow: a map on which a red pin pops in for each place, one
// after another, while the camera widens to keep them in view, with the title and the date range
// on a dark card at the top. Fills its parent; takes no input.
Item {
    id: root

    required property string title
    // Empty: no second line.
    required property string subtitle
    // Points as (longitude, latitude).
    required property var coordinates
    required property real slideDuration
    required property SlideServices services

    readonly property real pinSize: 32

    objectName: "travelTitleFrameView"
    clip: true
    Accessible.role: Accessible.StaticText
    Accessible.name: frame.accessibleLabel

    TravelTitleFrame {
        id: frame
        objectName: "travelTitleFrame"
        services: root.services
        coordinates: root.coordinates
        slideDuration: root.slideDuration
        title: root.title
        subtitle: root.subtitle
        map: mapView
    }

    Component.onCompleted: frame.start()

    FrameAnimation {
        running: frame.animating
        onTriggered: frame.sample()
    }

    MapItem {
        id: mapView
        objectName: "titleMap"
        anchors.fill: parent
        enabled: false

        Repeater {
            model: frame.pinScales.length

            delegate: MapPin {
                required property int index
                readonly property point place: root.coordinates[index]

                objectName: "titlePin"
                width: root.pinSize
                height: root.pinSize
                latitude: place.y
                longitude: place.x
                color: "#ff3b30"
                scale: frame.pinDisplayScales[index] ?? 0
            }
        }
    }

    Rectangle {
        objectName: "titleCard"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 48
        width: card.width + 64
        height: card.height + 32
        radius: 12
        color: Qt.rgba(0, 0, 0, 0.4)

        Column {
            id: card
            anchors.centerIn: parent
            width: Math.min(Math.max(titleText.implicitWidth, subtitleText.implicitWidth), root.width - 160)
            spacing: 8

            Text {
                id: titleText
                objectName: "titleText"
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 34
                font.bold: true
                color: "white"
                style: Text.Raised
                styleColor: Qt.rgba(0, 0, 0, 0.7)
            }

            Text {
                id: subtitleText
                objectName: "subtitleText"
                width: parent.width
                visible: root.subtitle.length > 0
                text: root.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 20
                color: Qt.rgba(1, 1, 1, 0.8)
                style: Text.Raised
                styleColor: Qt.rgba(0, 0, 0, 0.6)
            }
        }
    }
}
