// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Tavrino

// One screen per access status, each with a title, a symbol and a description; the screens for
// "not determined" and "denied" offer the one action that can change it.
ContentUnavailableView {
    id: view

    required property PhotosAuthorizationService authService

    readonly property var screens: ({
        "notDetermined": {
            title: "Fotozugriff benötigt",
            symbol: "photo.on.rectangle.angled",
            description: "Tavrino benötigt Zugriff auf deine Fotos und Videos, um Diashows zu erstellen. Wähle dazu den Ordner deiner Mediathek. Tavrino ändert oder löscht nie etwas in deiner Mediathek.",
            action: "Fotozugriff anfragen"
        },
        "restricted": {
            title: "Zugriff eingeschränkt",
            symbol: "lock.shield",
            description: "Der Fotozugriff ist auf diesem Gerät eingeschränkt. Kontaktiere den Geräteadministrator.",
            action: ""
        },
        "denied": {
            title: "Zugriff verweigert",
            symbol: "photo.on.rectangle.angled",
            description: "Tavrino hat keinen Zugriff auf deine Fotos. Bitte wähle einen Mediathek-Ordner, den Tavrino lesen kann.",
            action: "Ordner wählen …"
        },
        "authorized": {
            title: "Zugriff gewährt",
            symbol: "checkmark.circle",
            description: "Du hast vollen Zugriff auf deine Fotos.",
            action: ""
        },
        "limited": {
            title: "Eingeschränkter Zugriff",
            symbol: "photo.badge.exclamationmark",
            description: "Du hast eingeschränkten Zugriff gewährt. Tavrino zeigt nur die freigegebenen Fotos und Videos.",
            action: ""
        }
    })
    readonly property var screen: screens[authService.status]

    objectName: "photosPermissionView"
    title: screen.title
    symbol: screen.symbol
    description: screen.description
    actionTitle: screen.action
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
