// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Tavrino

ApplicationWindow {
    id: window

    required property WindowManager frame
    required property PhotosAuthorizationService authService

    objectName: "mainWindow"
    width: 1100
    height: 720
    minimumWidth: 640
    minimumHeight: 420
    title: "Tavrino"

    menuBar: MenuBar {
        objectName: "menuBar"

        CommandMenu {
            objectName: "appMenu"
            title: "Tavrino"

            Action {
                objectName: "aboutAction"
                text: window.frame.aboutMenuTitle
                onTriggered: window.frame.showAbout()
            }
            Action {
                objectName: "checkForUpdatesAction"
                text: "Nach Updates suchen …"
                enabled: window.frame.updateService.canCheckForUpdates
                onTriggered: window.frame.updateService.checkForUpdates()
            }
            MenuSeparator {}
            Action {
                objectName: "settingsAction"
                text: "Einstellungen …"
                shortcut: "Ctrl+,"
                onTriggered: window.frame.showSettings()
            }
            MenuSeparator {}
            Action {
                objectName: "closeWindowAction"
                text: "Fenster schließen"
                shortcut: "Ctrl+W"
                onTriggered: window.close()
            }
            Action {
                objectName: "quitAction"
                text: "Beenden"
                shortcut: "Ctrl+Q"
                onTriggered: Qt.quit()
            }
        }
        CommandMenu {
            objectName: "fileMenu"
            title: "Ablage"

            Action {
                objectName: "newWindowAction"
                text: "Neues Fenster"
                shortcut: "Ctrl+N"
                onTriggered: window.frame.openMainWindow()
            }
            Action {
                objectName: "chooseLibraryFolderAction"
                text: "Mediathek-Ordner wählen …"
                enabled: !window.authService.requesting
                onTriggered: window.authService.openSystemSettings()
            }
        }
        PlaybackMenuCommands {}
    }

    header: SaveFailureBanner {
        notice: window.frame.saveFailure
    }

    ContentView {
        anchors.fill: parent
        frame: window.frame
        authService: window.authService
    }
}
