// SPDX-License-Identifier: GPL-3.0-or-later
pragma Singleton
import QtQuick

// The one map from the symbol names the screens use to the bundled icon files (lucide).
QtObject {
    readonly property var files: ({
        "photo.on.rectangle.angled": "images",
        "lock.shield": "shield-alert",
        "checkmark.circle": "circle-check",
        "photo.badge.exclamationmark": "image-off",
        "play.rectangle": "square-play",
        "sidebar.left": "panel-left",
        "plus": "plus",
        "rectangle.stack.badge.plus": "layers-plus",
        "pencil": "pencil",
        "trash": "trash-2",
        "photo.stack": "gallery-vertical-end",
        "link": "link",
        "calendar": "calendar",
        "exclamationmark.triangle": "triangle-alert",
        "mappin.and.ellipse": "map-pinned",
        "progress.indicator": "loader-circle",
        "xmark.circle.fill": "circle-x",
        "shuffle": "shuffle",
        "shuffle.circle.fill": "shuffle",
        "backward.fill": "rewind",
        "pause.circle.fill": "circle-pause",
        "play.circle.fill": "circle-play",
        "forward.fill": "fast-forward",
        "repeat": "repeat",
        "repeat.circle.fill": "repeat",
        "speaker.slash.fill": "volume-x",
        "speaker.wave.2.fill": "volume-2",
        "photo": "image",
        "livephoto": "circle-dot-dashed",
        "pano": "gallery-horizontal",
        "video": "video",
        "play.fill": "play",
        "heart.fill": "heart",
        "internaldrive": "hard-drive",
        "photo.badge.plus": "image-plus",
        "rectangle.stack": "layers",
        "gearshape.2": "cog",
        "heart": "heart",
        "folder": "folder",
        "questionmark.folder": "folder-search",
        "checkmark": "check",
        "xmark": "x",
        "arrow.up.arrow.down": "arrow-up-down",
        "arrow.triangle.2.circlepath": "refresh-cw",
        "gear": "settings",
        "arrow.down": "arrow-down",
        "arrow.up": "arrow-up",
        "arrow.down.to.line": "arrow-down-to-line",
        "arrow.up.to.line": "arrow-up-to-line",
        "video.slash": "video-off",
        "xmark.square": "square-x",
        "play.circle": "circle-play",
        "ellipsis": "ellipsis"
    })

    function url(name: string): string {
        const file = files[name]
        return file ? "qrc:/qt/qml/Tavrino/icons/" + file + ".svg" : ""
    }
}
