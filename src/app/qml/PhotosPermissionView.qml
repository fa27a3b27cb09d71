// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Tavrino

// One screen per access status, each with a title, a symbol and a description; the screens for
// "not determined" and "denied" offer the one action that can change it.
ContentUnavailableView {
    id: view

    required property PhotosAuthorizationService authService

    objectName: "photosPermissionView"
    title: authService.screenTitle
    symbol: authService.screenSymbol
    description: authService.screenDescription
    actionTitle: authService.screenAction
    actionEnabled: !authService.requesting
    errorText: authService.errorText

    Component.onCompleted: authService.refreshStatus()
    onActionTriggered: {
        if (authService.status === "notDetermined")
            authService.requestAccess()
        else
            authService.openSystemSettings()
    }
}
