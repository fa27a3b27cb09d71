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

    Component {
        id: rootNavigation

        RootNavigationView {
            frame: content.frame
            authService: content.authService
        }
    }

    Component {
        id: permission

        PhotosPermissionView {
            authService: content.authService
        }
    }
}
