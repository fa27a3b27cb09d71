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

    spacing: 12

    component CaptionLabel: RowLayout {
        id: caption

        property string symbol
        property string text

        spacing: 3

        IconImage {
            source: Symbols.url(caption.symbol)
            sourceSize.width: 12
            sourceSize.height: 12
            color: captionText.color
        }
        Label {
            id: captionText
            Layout.fillWidth: true
            text: caption.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: AppFont.caption
            color: caption.palette.placeholderText
        }
    }

    PlaylistThumbnailView {
        objectName: "playlistThumbnail"
        source: row.thumbnailSource
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        Label {
            objectName: "playlistRowName"
            Layout.fillWidth: true
            text: row.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: AppFont.title3Semibold
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            CaptionLabel {
                objectName: "itemCountLabel"
                symbol: "photo.stack"
                text: row.itemCountText
            }
            CaptionLabel {
                objectName: "albumLabel"
                Layout.fillWidth: true
                Layout.minimumWidth: 24
                visible: row.hasAlbumLabel
                symbol: "link"
                text: row.albumTitle
            }
            CaptionLabel {
                objectName: "ruleLabel"
                Layout.fillWidth: true
                Layout.minimumWidth: 24
                visible: row.hasRuleLabel
                symbol: "calendar"
                text: row.ruleName
            }
            Item {
                Layout.fillWidth: true
                visible: !row.hasAlbumLabel && !row.hasRuleLabel
            }
        }
    }
}
