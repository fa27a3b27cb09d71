// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavrino::test {

// A window with one editor over the given playlist, as the main window hosts it.
inline constexpr char editorWindowQml[] = R"(
    import QtQuick
    import QtQuick.Controls
    import Tavrino
    ApplicationWindow {
        id: window
        required property WindowManager frame
        required property Playlist playlist
        width: 900
        height: 600
        PlaylistEditorView {
            anchors.fill: parent
            frame: window.frame
            playlist: window.playlist
        }
    })";

} // namespace tavrino::test
