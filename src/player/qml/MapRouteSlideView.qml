// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Tavrino

// The map-route slide: the map framed on the two places, the grey trail of the places passed,
// the blue route drawn from the last place to the next, the red destination pin springing up,
// and a card with the destination's name and the distance. Fills its parent; takes no input.
Item {
    id: root

    required property mapRouteData routeData
    required property real slideDuration
    required property SlideServices services

    readonly property color trailColor: Qt.rgba(0.56, 0.56, 0.58, 0.7)
    readonly property color routeColor: "#007aff"
    readonly property color destinationColor: "#ff3b30"
    // The pin symbol at the subheadline and title text sizes.
    readonly property real trailPinSize: 18
    readonly property real pinSize: 32

    objectName: "mapRouteSlideView"
    clip: true

    MapRouteSlide {
        id: slide
        objectName: "mapRouteSlide"
        services: root.services
        routeData: root.routeData
        slideDuration: root.slideDuration
        map: mapView
    }

    Component.onCompleted: slide.start()

    FrameAnimation {
        running: slide.animating
        onTriggered: slide.sample()
    }

    MapItem {
        id: mapView
        objectName: "routeMap"
        anchors.fill: parent
        enabled: false

        MapPolyline {
            objectName: "trailLine"
            visible: slide.hasTrail
            path: slide.trailPath
            color: root.trailColor
            lineWidth: 3
        }

        Repeater {
            model: slide.trailPins

            delegate: MapPin {
                required property point modelData

                objectName: "trailPin"
                width: root.trailPinSize
                height: root.trailPinSize
                latitude: modelData.y
                longitude: modelData.x
                color: root.trailColor
            }
        }

        MapPin {
            objectName: "originPin"
            width: root.pinSize
            height: root.pinSize
            latitude: root.routeData.from.y
            longitude: root.routeData.from.x
            color: root.trailColor
        }

        MapPolyline {
            objectName: "routeLine"
            path: slide.routePath
            color: root.routeColor
            lineWidth: 5
        }

        MapPin {
            objectName: "destinationPin"
            width: root.pinSize
            height: root.pinSize
            latitude: root.routeData.to.y
            longitude: root.routeData.to.x
            color: root.destinationColor
            scale: slide.destinationPinDisplayScale
        }
    }

    Rectangle {
        objectName: "routeCard"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        width: card.implicitWidth + 32
        height: card.implicitHeight + 16
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.6)

        Column {
            id: card
            anchors.centerIn: parent
            spacing: 2

            Text {
                objectName: "placeNameText"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, root.width - 80)
                elide: Text.ElideRight
                visible: slide.hasPlaceName
                text: slide.placeName
                textFormat: Text.PlainText
                font: AppFont.title3Bold
                color: "white"
            }

            Text {
                objectName: "distanceText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: slide.distanceText
                textFormat: Text.PlainText
                font: slide.hasPlaceName ? AppFont.callout : AppFont.title3Bold
                color: "white"
            }
        }
    }
}
