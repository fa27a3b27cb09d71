// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tavrino

// One playlist in the sidebar: its thumbnail, its name and a line with the number of items and,
// when the playlist is linked, the album and the seasonal rule.
RowLayout {
    id: row

    required property string name
    required property string itemCountText
    required property bool hasAlbumLabel
    required property string albumTitle
    required property bool hasRuleLabel
    required property string ruleName
    required property url thumbnailSource
    // The row is the selected one: its texts take the highlighted text colour.
    property bool highlighted: false

    spacing: 12

    component CaptionLabel: Row {
        id: caption

        property string symbol
        property string text
        property bool highlighted
        // Hidden captions load no symbol.
        property bool shown: true
        property real maximumTextWidth: 100000

        visible: caption.shown
        spacing: 3

        IconImage {
            anchors.verticalCenter: parent.verticalCenter
            source: caption.shown ? Symbols.url(caption.symbol) : ""
            sourceSize.width: 12
            sourceSize.height: 12
            color: captionText.color
        }
        Text {
            id: captionText
            width: Math.min(implicitWidth, caption.maximumTextWidth)
            text: caption.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: AppFont.caption
            color: caption.highlighted ? caption.palette.highlightedText : caption.palette.placeholderText
            opacity: caption.highlighted ? 0.85 : 1
        }
    }

    PlaylistThumbnailView {
        objectName: "playlistThumbnail"
        source: row.thumbnailSource
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        Text {
            id: nameLabel
            objectName: "playlistRowName"
            Layout.fillWidth: true
            text: row.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: AppFont.title3Semibold
            color: row.highlighted ? nameLabel.palette.highlightedText : nameLabel.palette.text
        }
        Item {
            id: captions

            // The album and the rule share what the count leaves of the line.
            readonly property real linkTextWidth: Math.max(
                16, (width - countLabel.width - 2 * (captionLine.spacing + 15))
                    / (row.hasAlbumLabel && row.hasRuleLabel ? 2 : 1))

            Layout.fillWidth: true
            implicitHeight: captionLine.implicitHeight

            Row {
                id: captionLine
                spacing: 8

                CaptionLabel {
                    id: countLabel
                    objectName: "itemCountLabel"
                    highlighted: row.highlighted
                    symbol: "photo.stack"
                    text: row.itemCountText
                }
                CaptionLabel {
                    objectName: "albumLabel"
                    highlighted: row.highlighted
                    shown: row.hasAlbumLabel
                    maximumTextWidth: captions.linkTextWidth
                    symbol: "link"
                    text: row.albumTitle
                }
                CaptionLabel {
                    objectName: "ruleLabel"
                    highlighted: row.highlighted
                    shown: row.hasRuleLabel
                    maximumTextWidth: captions.linkTextWidth
                    symbol: "calendar"
                    text: row.ruleName
                }
            }
        }
    }
}
