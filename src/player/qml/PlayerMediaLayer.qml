// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Tavrino

// One medium on the stage: a photo (with the Ken Burns framing when it applies), a panorama, a
// video, a Live Photo or a map-route slide. While it is the medium on screen it follows the view
// model; once replaced it keeps what it showed (`content`) until its transition has run.
Item {
    id: medium

    required property SlideshowPlayerViewModel viewModel
    required property PlayerStage stage
    required property SlideServices services
    // Set when a newer medium replaces this one.
    property MediaLayerContent content: null
    readonly property bool live: content === null
    // The kind of medium this layer shows, as it was when the layer came: the view model's kind
    // is the next item's as soon as that one starts to load, while this layer still shows its own.
    property string mediaKind

    readonly property var image: live ? stage.image : content.image
    readonly property bool showsMapRoute: live ? stage.showsMapRoute : content.showsMapRoute
    readonly property bool kenBurnsApplies: live ? stage.kenBurnsApplies : content.kenBurnsApplies
    readonly property real kenBurnsScale: live ? stage.kenBurnsScale : content.kenBurnsScale
    readonly property real kenBurnsOffsetX: live ? stage.kenBurnsOffsetX : content.kenBurnsOffsetX
    readonly property real kenBurnsOffsetY: live ? stage.kenBurnsOffsetY : content.kenBurnsOffsetY
    readonly property real panoramaProgress: live ? stage.panoramaProgress : content.panoramaProgress
    readonly property VideoPlayer clipPlayer: live ? stage.livePhotoVideoPlayer : null
    readonly property bool showsVideo: live && !showsMapRoute && mediaKind === "video" && stage.showsVideoLayer
    // Once on screen, the video's last picture stays while the next medium loads and while this
    // layer leaves: the medium before never gives way to black.
    property bool videoWasShown: false
    readonly property bool holdsVideoPicture: videoWasShown && (!live || viewModel.isLoading)
    // The route stays as it was drawn while the slide leaves.
    property mapRouteData routeData: viewModel.route.mapRouteData
    onLiveChanged: routeData = routeData

    // The video comes on screen: while the show plays it starts and its end is watched.
    onShowsVideoChanged: {
        if (medium.showsVideo) {
            medium.videoWasShown = true
            medium.viewModel.videoLayerShown()
        }
    }

    Component.onDestruction: {
        if (medium.content)
            medium.stage.release(medium.content)
    }

    Item {
        objectName: "photoLayer"
        anchors.fill: parent
        visible: !medium.showsMapRoute && (medium.mediaKind === "photo" || medium.mediaKind === "livePhoto")
        clip: medium.kenBurnsApplies
        Accessible.role: Accessible.Graphic
        Accessible.name: "Foto"

        StageImage {
            objectName: "photo"
            width: parent.width
            height: parent.height
            image: medium.image
            scale: medium.kenBurnsApplies ? medium.kenBurnsScale : 1
            x: medium.kenBurnsApplies ? medium.kenBurnsOffsetX : 0
            y: medium.kenBurnsApplies ? medium.kenBurnsOffsetY : 0
        }
    }

    Item {
        id: panoramaLayer
        objectName: "panoramaLayer"
        anchors.fill: parent
        visible: !medium.showsMapRoute && medium.mediaKind === "panorama"
        clip: true
        Accessible.role: Accessible.Graphic
        Accessible.name: "Panoramafoto"

        readonly property real scaledWidth: panorama.aspectRatio * height
        readonly property real overflow: Math.max(0, scaledWidth - width)

        StageImage {
            id: panorama
            objectName: "panorama"
            image: medium.image
            width: panoramaLayer.scaledWidth
            height: panoramaLayer.height
            x: -medium.panoramaProgress * panoramaLayer.overflow
        }
    }

    // A clip's output is one of the window's, set up once off the GUI thread; the Repeaters of at
    // most one keep the item that shows it to videos and Live Photos. Qt 6.4's Loader cannot make
    // a component bound to this file.
    Repeater {
        model: !medium.showsMapRoute && medium.mediaKind === "video" ? 1 : 0

        VideoOutputHost {
            objectName: "videoLayer"
            anchors.fill: parent
            visible: medium.showsVideo || medium.holdsVideoPicture
            player: medium.showsVideo ? medium.stage.videoPlayer : null
            Accessible.role: Accessible.Animation
            Accessible.name: "Video"
        }
    }

    Repeater {
        model: !medium.showsMapRoute && medium.mediaKind === "livePhoto" ? 1 : 0

        VideoOutputHost {
            objectName: "livePhotoVideo"
            anchors.fill: parent
            player: medium.clipPlayer
            opacity: medium.clipPlayer ? 1 : 0
            visible: opacity > 0
            Accessible.role: Accessible.Animation
            Accessible.name: "Live Photo Video"

            // The still stays; the clip fades out over it when it has played to its end while the
            // show plays. Any other clearing is at once.
            Behavior on opacity {
                enabled: medium.viewModel.livePhotoClipFadesOut

                EaseInOutAnimation {
                    objectName: "livePhotoClipFade"
                    duration: 300
                }
            }
        }
    }

    Repeater {
        model: medium.showsMapRoute ? 1 : 0

        MapRouteSlideView {
            anchors.fill: parent
            routeData: medium.routeData
            slideDuration: medium.viewModel.slideDuration
            services: medium.services
        }
    }
}
