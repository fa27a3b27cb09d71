// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Tavrino

// The root of a player window: the black stage with the title frame or the medium on screen,
// the loading indicator, the error message, the date and place overlays and the controls. It
// starts the view model when it comes on screen; the window stops it when it closes.
FocusScope {
    id: view
    objectName: "slideshowPlayerView"

    required property SlideshowPlayerViewModel viewModel
    required property Playlist playlist
    required property int startAt
    required property bool skipTitleFrame
    // Whether the photo the show opens with is on screen; true when it opens with anything else.
    property bool openingShown: true
    readonly property bool showsLoadingError: view.viewModel.loadingError !== ""
    readonly property bool controlsNeeded: view.openingShown || view.viewModel.showLoadingIndicator
                                           || view.showsLoadingError
    // Once made, the controls stay.
    property bool controlsWanted: false
    readonly property bool inBlackWindow: view.Window.window !== null && Qt.colorEqual(view.Window.window.color, "black")

    onControlsNeededChanged: {
        if (view.controlsNeeded)
            view.controlsWanted = true
    }

    Component.onCompleted: {
        view.controlsWanted = view.controlsNeeded
        view.viewModel.start(view.playlist, view.startAt, view.skipTitleFrame)
        stageArea.forceActiveFocus()
    }

    PlayerStage {
        id: stage
        viewModel: view.viewModel
    }

    PlayerViewCommands {
        id: commands
        viewModel: view.viewModel
        playlist: view.playlist
        startAt: view.startAt
    }

    FrameAnimation {
        running: view.viewModel.kenBurns.hasKenBurnsTimer || view.viewModel.panorama.hasPanoramaTimer
        onTriggered: stage.sampleMotion()
    }

    // The next photo is drawn through one pixel under the black stage, where nobody sees it, so
    // its texture is made before its transition begins and that transition's first frame has
    // nothing to upload. The layer it comes in with draws the same texture.
    Item {
        objectName: "upcomingPhotoSlot"
        width: 1
        height: 1
        clip: true

        // Its centre falls on that pixel: the photo is drawn there whatever its aspect ratio.
        StageImage {
            id: upcomingPhoto
            objectName: "upcomingPhoto"
            x: -width / 2
            y: -height / 2
            width: view.width
            height: view.height
            image: stage.upcomingImage
        }
    }

    Rectangle {
        id: stageArea
        objectName: "stage"
        anchors.fill: parent
        // A black window is the stage itself: the rectangle paints only to cover the upcoming
        // photo's pixel, or in a window of another colour. The first frames of a player window
        // then draw nothing before the photo.
        color: upcomingPhoto.aspectRatio > 0 || !view.inBlackWindow ? "black" : "transparent"
        focus: true

        Keys.onPressed: event => {
            event.accepted = commands.keyPressed(event.key)
        }
    }

    StackView {
        id: mediaStack
        objectName: "mediaLayer"
        anchors.fill: parent
        visible: !view.viewModel.showTitleFrame
        initialItem: layerComponent

        // The leaving medium stays opaque under a crossfade until the new one is fully in.
        replaceEnter: Transition {
            EaseInOutAnimation {
                objectName: "mediaFadeIn"
                property: "opacity"
                from: stage.transition === "crossfade" || stage.transition === "fade" ? 0 : 1
                to: 1
                duration: stage.transitionDuration
            }
            EaseInOutAnimation {
                objectName: "mediaMoveIn"
                property: "x"
                from: stage.transition === "slideLeft" ? mediaStack.width
                                                       : stage.transition === "slideRight" ? -mediaStack.width : 0
                to: 0
                duration: stage.transitionDuration
            }
        }
        replaceExit: Transition {
            EaseInOutAnimation {
                objectName: "mediaMoveOut"
                property: "x"
                from: 0
                to: stage.transition === "slideLeft" ? -mediaStack.width
                                                     : stage.transition === "slideRight" ? mediaStack.width : 0
                duration: stage.transitionDuration
            }
        }

        Connections {
            target: view.viewModel
            function onTransitionIdChanged() {
                const leaving = mediaStack.currentItem as PlayerMediaLayer
                if (leaving)
                    leaving.content = stage.takeLeavingContent()
                mediaStack.replace(null, layerComponent, {"mediaKind": stage.mediaKind},
                                   stage.transitionDuration > 0 ? StackView.Transition : StackView.Immediate)
                if (!mediaStack.busy)
                    stage.transitionEnded()
            }
        }

        onBusyChanged: {
            if (!mediaStack.busy)
                stage.transitionEnded()
        }

        Component {
            id: layerComponent
            PlayerMediaLayer {
                viewModel: view.viewModel
                stage: stage
                services: view.viewModel.slideServices
            }
        }
    }

    // The title frame goes here; it is drawn above every other layer, also while it fades out
    // over the first medium and the spinner of its load. It takes no input: taps and hovering
    // reach the stage beneath it.
    Item {
        id: titleFrameSlot
        objectName: "titleFrameSlot"
        anchors.fill: parent
        z: 2
        opacity: view.viewModel.showTitleFrame ? 1 : 0
        visible: opacity > 0

        // A Repeater of at most one makes the frame only while it is wanted; Qt 6.4's Loader cannot
        // make a component bound to this file.
        Repeater {
            model: titleFrameSlot.visible && !view.viewModel.useTravelTitleFrame ? 1 : 0

            TitleFrameView {
                anchors.fill: parent
                viewModel: view.viewModel
                title: view.playlist.name
                subtitle: view.viewModel.titleFrameSubtitle
            }
        }

        Repeater {
            model: titleFrameSlot.visible && view.viewModel.useTravelTitleFrame ? 1 : 0

            TravelTitleFrameView {
                anchors.fill: parent
                title: view.playlist.name
                subtitle: view.viewModel.titleFrameSubtitle
                coordinates: view.viewModel.titleFrameCoordinates
                slideDuration: stage.titleFrameSlideDuration
                services: view.viewModel.slideServices
            }
        }

        // Only the dismissal fades: coming from nothing, the frame is there at once.
        Behavior on opacity {
            enabled: titleFrameSlot.opacity > 0

            EaseInOutAnimation {
                objectName: "titleFrameFade"
                duration: stage.titleFrameFadeDuration
            }
        }
    }

    // Taps and hovering count anywhere on the stage, also on black areas and over the title frame.
    MouseArea {
        objectName: "stagePointer"
        anchors.fill: parent
        z: 1
        hoverEnabled: true
        onEntered: commands.pointerEntered()
        onClicked: commands.clicked()
    }

    Rectangle {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        z: 1
        visible: view.viewModel.showLoadingIndicator
        width: spinner.width * 1.5 + 40
        height: spinner.height * 1.5 + 40
        radius: 12
        color: Qt.rgba(0, 0, 0, 0.4)

        IconImage {
            id: spinner
            objectName: "spinner"
            // The icons of hidden overlays are read and drawn on the image loader's thread: made
            // with the window, they would otherwise load the image plugins and draw their SVG on
            // the GUI thread before the first photo.
            asynchronous: true
            anchors.centerIn: parent
            sourceSize.width: 28
            sourceSize.height: 28
            scale: 1.5
            source: Symbols.url("progress.indicator")
            color: "white"

            RotationAnimation on rotation {
                running: spinner.visible
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
            }
        }
    }

    // Made only while a medium cannot be shown: its button's label would otherwise put glyphs and
    // a text pipeline into the first frames of every player window.
    Repeater {
        model: view.showsLoadingError ? 1 : 0

        Column {
            objectName: "errorOverlay"
            anchors.centerIn: parent
            z: 1
            width: parent.width
            spacing: 12

            IconImage {
                anchors.horizontalCenter: parent.horizontalCenter
                source: Symbols.url("exclamationmark.triangle")
                asynchronous: true
                sourceSize.width: 40
                sourceSize.height: 40
                color: "yellow"
            }
            Label {
                objectName: "errorText"
                width: parent.width
                leftPadding: 40
                rightPadding: 40
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font: AppFont.body
                color: "white"
                text: view.viewModel.loadingError
            }
            Button {
                objectName: "nextMediumButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Nächstes Medium"
                highlighted: true
                focusPolicy: Qt.NoFocus
                ToolTip.visible: hovered
                ToolTip.text: "Nächstes Medium"
                onClicked: view.viewModel.next()
            }
        }
    }

    Rectangle {
        id: dateOverlay
        objectName: "dateOverlay"
        z: 1
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 80
        width: Math.min(dateText.implicitWidth, view.width - 48)
        height: dateText.implicitHeight
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.5)
        opacity: 0
        // The next item takes its text away and the capsule with it at once; only the date's own
        // end fades.
        visible: opacity > 0 && dateText.text.length > 0

        states: State {
            name: "shown"
            when: stage.showsDateOverlay
            PropertyChanges {
                target: dateOverlay
                opacity: 1
            }
        }
        // The standard ease-in and ease-out curves.
        transitions: [
            Transition {
                to: "shown"
                NumberAnimation {
                    property: "opacity"
                    duration: 400
                    easing.type: Easing.Bezier
                    easing.bezierCurve: [0.42, 0, 1, 1, 1, 1]
                }
            },
            Transition {
                from: "shown"
                NumberAnimation {
                    property: "opacity"
                    duration: 600
                    easing.type: Easing.Bezier
                    easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                }
            }
        ]

        Label {
            id: dateText
            objectName: "dateText"
            anchors.fill: parent
            leftPadding: 24
            rightPadding: 24
            topPadding: 12
            bottomPadding: 12
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font: AppFont.title2Medium
            color: "white"
            text: view.viewModel.overlays.dateOverlayText
        }
    }

    Rectangle {
        objectName: "locationOverlay"
        z: 1
        anchors.left: parent.left
        anchors.leftMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: placeRow.implicitWidth
        height: placeRow.implicitHeight
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.5)
        opacity: stage.showsLocationOverlay ? 1 : 0
        visible: opacity > 0
        Accessible.role: Accessible.StaticText
        Accessible.name: "Aufnahmeort: " + view.viewModel.overlays.locationOverlayText

        Behavior on opacity {
            EaseInOutAnimation {
                objectName: "placeCapsuleFade"
                duration: 300
            }
        }

        Row {
            id: placeRow
            leftPadding: 16
            rightPadding: 16
            topPadding: 8
            bottomPadding: 8
            spacing: 6

            IconImage {
                id: placeIcon
                anchors.verticalCenter: parent.verticalCenter
                source: Symbols.url("mappin.and.ellipse")
                asynchronous: true
                sourceSize.width: 16
                sourceSize.height: 16
                color: "white"
            }
            Label {
                id: placeText
                objectName: "placeText"
                anchors.verticalCenter: parent.verticalCenter
                // The capsule leaves 24 points on the left and 220 on the right of the stage.
                width: Math.min(implicitWidth, Math.max(0, view.width - 244 - placeRow.leftPadding
                                                        - placeRow.rightPadding - placeRow.spacing - placeIcon.width))
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                font: AppFont.callout
                color: "white"
                text: view.viewModel.overlays.locationOverlayText
            }
        }
    }

    // The controls are drawn in none of the frames that bring the opening photo on screen, which
    // then has those frames to itself: they are made once it is there, or before when the player
    // asks for them again, when its load is slow enough for the spinner or when it cannot be
    // shown.
    Repeater {
        model: view.controlsWanted ? 1 : 0

        PlayerControls {
            objectName: "controlsOverlay"
            z: 1
            anchors.fill: parent
            viewModel: view.viewModel
        }
    }

    Connections {
        target: view.viewModel
        function onShowControlsChanged() {
            if (view.viewModel.showControls)
                view.controlsWanted = true
        }
    }
}
