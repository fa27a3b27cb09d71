// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Tavrino

// The top layer of the player: the close button in the top right corner and the bar of six
// buttons along the bottom edge, with the place of the item and its position in the playlist
// drawn over the bar's ends. It fades in and out with the view model's showControls.
Item {
    id: controls

    required property SlideshowPlayerViewModel viewModel

    opacity: controls.viewModel.showControls ? 1 : 0
    visible: opacity > 0

    Behavior on opacity {
        EaseInOutAnimation {
            objectName: "controlsFade"
            duration: 300
        }
    }

    PlayerControlsModel {
        id: controlsModel
        viewModel: controls.viewModel
    }

    FontMetrics {
        id: titleMetrics
        font: AppFont.title
    }
    FontMetrics {
        id: title2Metrics
        font: AppFont.title2
    }
    FontMetrics {
        id: calloutMetrics
        font: AppFont.callout
    }

    // A plain button showing one tinted symbol; `text` is its accessibility label.
    component SymbolButton: ToolButton {
        id: button

        required property string symbol
        property color tint: "white"
        required property real symbolSize
        property string tip: button.text

        display: AbstractButton.IconOnly
        padding: 0
        icon.source: Symbols.url(button.symbol)
        icon.color: button.tint
        icon.width: button.symbolSize
        icon.height: button.symbolSize
        background: null
        focusPolicy: Qt.NoFocus
        ToolTip.visible: button.hovered
        ToolTip.text: button.tip
    }

    // The filled disc of the close symbol, in translucent black, so the button stays visible over
    // white pictures.
    Rectangle {
        anchors.centerIn: closeButton
        width: closeButton.symbolSize
        height: closeButton.symbolSize
        radius: width / 2
        color: Qt.rgba(0, 0, 0, 0.33)
    }

    SymbolButton {
        id: closeButton
        objectName: "closeButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 16
        anchors.rightMargin: 16
        symbol: "xmark.circle.fill"
        symbolSize: titleMetrics.height
        tint: Qt.rgba(1, 1, 1, 0.8)
        text: "Schließen"
        tip: "Diashow schließen (ESC)"
        onClicked: controlsModel.close()
    }

    Rectangle {
        id: controlBar
        objectName: "controlBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: buttons.implicitHeight + 32
        color: Qt.rgba(0, 0, 0, 0.55)

        Row {
            id: buttons
            anchors.centerIn: parent
            spacing: 24

            SymbolButton {
                objectName: "shuffleButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: controlsModel.isShuffleEnabled ? "shuffle.circle.fill" : "shuffle"
                symbolSize: title2Metrics.height
                tint: controlsModel.isShuffleEnabled ? "#0a84ff" : "white"
                text: "Zufallswiedergabe"
                onClicked: controlsModel.toggleShuffle()
            }
            SymbolButton {
                objectName: "previousButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "backward.fill"
                symbolSize: titleMetrics.height
                text: "Zurück"
                tip: "Vorheriges Medium"
                onClicked: controlsModel.previous()
            }
            SymbolButton {
                objectName: "playPauseButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: controlsModel.isPlaying ? "pause.circle.fill" : "play.circle.fill"
                symbolSize: 52
                text: controlsModel.isPlaying ? "Pause" : "Abspielen"
                onClicked: controlsModel.togglePlayPause()
            }
            SymbolButton {
                objectName: "nextButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "forward.fill"
                symbolSize: titleMetrics.height
                text: "Weiter"
                tip: "Nächstes Medium"
                onClicked: controlsModel.next()
            }
            SymbolButton {
                objectName: "repeatButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: controlsModel.isRepeatAll ? "repeat.circle.fill" : "repeat"
                symbolSize: title2Metrics.height
                tint: controlsModel.isRepeatAll ? "#0a84ff" : "white"
                text: "Wiederholung"
                onClicked: controlsModel.toggleRepeat()
            }
            SymbolButton {
                objectName: "muteButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: controlsModel.isMuted ? "speaker.slash.fill" : "speaker.wave.2.fill"
                symbolSize: title2Metrics.height
                tint: controlsModel.isMuted ? "white" : "#0a84ff"
                text: controlsModel.isMuted ? "Ton einschalten" : "Ton ausschalten"
                onClicked: controlsModel.toggleMute()
            }
        }

        Row {
            id: placeLabel
            objectName: "placeLabel"
            visible: controlsModel.showsPlace
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Accessible.role: Accessible.StaticText
            Accessible.name: "Aufnahmeort: " + controlsModel.placeText

            IconImage {
                id: placeSymbol
                anchors.verticalCenter: parent.verticalCenter
                source: Symbols.url("mappin.and.ellipse")
                sourceSize.width: calloutMetrics.height
                sourceSize.height: calloutMetrics.height
                color: "white"
            }
            Label {
                objectName: "placeText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 220 - placeSymbol.width - placeLabel.spacing)
                text: controlsModel.placeText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: AppFont.callout
                color: "white"
            }
        }

        Label {
            objectName: "positionLabel"
            visible: controlsModel.showsPosition
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            text: controlsModel.positionText
            textFormat: Text.PlainText
            font: AppFont.callout
            color: "white"
            Accessible.name: controlsModel.positionAccessibleText
        }
    }
}
