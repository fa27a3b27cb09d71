// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Tavrino

// The gate of a main window: the library screens while access is granted, the permission screen
// otherwise. The status is read again whenever the gate comes on screen.
Item {
    id: content

    required property WindowManager frame
    required property PhotosAuthorizationService authService

    objectName: "contentView"

    Component.onCompleted: authService.refreshStatus()

    Loader {
        anchors.fill: parent
        sourceComponent: content.authService.grantsAccess ? rootNavigation : permission
    }

    // The Loader of Qt 6.4 gives what it makes a context of its own, so it refuses components
    // bound to this file; the screens reach the gate unbound.
    Component {
        id: rootNavigation

        RootNavigationView {
            frame: content.frame // qmllint disable unqualified
            authService: content.authService // qmllint disable unqualified
        }
    }

    Component {
        id: permission

        PhotosPermissionView {
            authService: content.authService // qmllint disable unqualified
        }
    }
}
