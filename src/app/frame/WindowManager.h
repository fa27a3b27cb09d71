// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/frame/AboutCredits.h"
#include "app/frame/PlaylistListModel.h"
#include "app/frame/SaveFailureNotice.h"
#include "app/frame/UpdateDialogModel.h"
#include "app/frame/UpdateService.h"
#include "app/gate/LibraryStatus.h"
#include "app/playerwindow/PlayerWindows.h"
#include "platform/system/Clock.h"
#include "platform/system/Scheduler.h"
#include "player/LocationNameService.h"
#include "playlists/LibraryServices.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QQmlEngine;

namespace tavrino {

class FolderChooser;
class ModelContext;
class PhotoLibrary;
class Updater;

// The application's windows over one QML engine: any number of main windows over the one shared
// model context (each with its own permission gate and selection), one settings window and one
// About window. It also holds what the windows share: the update service (made once, which
// starts the updater), the updater's dialog, the playlist list, the library status and the
// notice of failing saves.
class WindowManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the window manager.")
    Q_PROPERTY(tavrino::UpdateService *updateService READ updateService CONSTANT)
    Q_PROPERTY(tavrino::UpdateDialogModel *updateDialog READ updateDialog CONSTANT)
    Q_PROPERTY(tavrino::PlaylistListModel *playlists READ playlists CONSTANT)
    Q_PROPERTY(tavrino::LibraryStatus *libraryStatus READ libraryStatus CONSTANT)
    Q_PROPERTY(tavrino::SaveFailureNotice *saveFailure READ saveFailure CONSTANT)
    Q_PROPERTY(tavrino::AboutCredits *about READ about CONSTANT)
    Q_PROPERTY(tavrino::PlayerWindows *players READ players CONSTANT)
    Q_PROPERTY(tavrino::LibraryServices *services READ services CONSTANT)
    // "Über " and the application's name, read from the application's information.
    Q_PROPERTY(QString aboutMenuTitle READ aboutMenuTitle CONSTANT)

public:
    struct Dependencies
    {
        QQmlEngine &engine;
        ModelContext &context;
        PhotoLibrary &library;
        Updater &updater;
        FolderChooser &chooser;
        AppMetadata metadata;
        // The slideshow windows the main windows open; none: they open none.
        PlayerWindows *players = nullptr;
        const Clock &clock = Clock::system();
        Scheduler &scheduler = Scheduler::system();
        LocationNameService &placeNames = LocationNameService::shared();
    };

    explicit WindowManager(Dependencies dependencies, QObject *parent = nullptr);
    ~WindowManager() override;

    UpdateService *updateService() const { return m_updateService.get(); }
    UpdateDialogModel *updateDialog() const { return m_updateDialog.get(); }
    PlaylistListModel *playlists() const { return m_playlists.get(); }
    LibraryStatus *libraryStatus() const { return m_libraryStatus.get(); }
    SaveFailureNotice *saveFailure() const { return m_saveFailure.get(); }
    AboutCredits *about() const { return m_about.get(); }
    PlayerWindows *players() const { return m_players; }
    LibraryServices *services() const { return m_services.get(); }
    QString aboutMenuTitle() const { return QStringLiteral("Über ") + m_metadata.appName; }

    // A new main window, shown and active; null (and logged) when its component fails to load.
    Q_INVOKABLE QQuickWindow *openMainWindow();
    Q_INVOKABLE void showSettings();
    Q_INVOKABLE void showAbout();

    QList<QQuickWindow *> mainWindows() const;
    QQuickWindow *settingsWindow() const { return m_settingsWindow; }
    QQuickWindow *aboutWindow() const { return m_aboutWindow; }
    QQuickWindow *updateDialogWindow() const { return m_updateDialogWindow; }

signals:
    void mainWindowOpened(QQuickWindow *window);
    void mainWindowClosed();

private:
    QQuickWindow *createWindow(const QString &file, const QVariantMap &properties,
                               const std::function<void(QQuickWindow &)> &beforeCompletion = {});
    // Hands the engine `window`'s incubation controller when it has none, so that parts made
    // after a view's first frame are made in that window's idle time.
    void lendIncubationController(QQuickWindow &window);
    // Completes the parts that views make in idle time and have not finished, for every window:
    // a part cut off halfway when its window goes stays counted as in the making, and the engine
    // warns of it when it goes itself. Called before a window goes, while a controller exists.
    void finishPartsInTheMaking();
    void showSingleWindow(QPointer<QQuickWindow> &window, const QString &file);
    void mainWindowDestroyed(QObject *window);

    QQmlEngine &m_engine;
    ModelContext &m_context;
    PhotoLibrary &m_library;
    FolderChooser &m_chooser;
    AppMetadata m_metadata;
    QPointer<PlayerWindows> m_players;
    std::unique_ptr<UpdateService> m_updateService;
    std::unique_ptr<UpdateDialogModel> m_updateDialog;
    std::unique_ptr<PlaylistListModel> m_playlists;
    std::unique_ptr<LibraryStatus> m_libraryStatus;
    std::unique_ptr<SaveFailureNotice> m_saveFailure;
    std::unique_ptr<AboutCredits> m_about;
    std::unique_ptr<LibraryServices> m_services;
    QList<QPointer<QQuickWindow>> m_mainWindows;
    QPointer<QQuickWindow> m_settingsWindow;
    QPointer<QQuickWindow> m_aboutWindow;
    QPointer<QQuickWindow> m_updateDialogWindow;
};

} // namespace tavrino
