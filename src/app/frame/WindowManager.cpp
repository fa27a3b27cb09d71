// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frame/WindowManager.h"

#include "app/frame/MainWindowPlacement.h"
#include "app/gate/PhotosAuthorizationService.h"
#include "app/startup/AppLog.h"
#include "app/startup/QmlWindow.h"
#include "platform/store/ModelContext.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQmlIncubationController>

#include <atomic>
#include <tuple>
#include <utility>

namespace tavrino {

namespace {

QUrl qmlFile(const QString &name)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Tavrino/qml/%1.qml").arg(name));
}

} // namespace

WindowManager::WindowManager(Dependencies dependencies, QObject *parent)
    : QObject(parent),
      m_engine(dependencies.engine),
      m_context(dependencies.context),
      m_library(dependencies.library),
      m_chooser(dependencies.chooser),
      m_metadata(std::move(dependencies.metadata)),
      m_players(dependencies.players),
      m_updateService(std::make_unique<UpdateService>(dependencies.updater)),
      m_updateDialog(std::make_unique<UpdateDialogModel>(dependencies.updater)),
      m_playlists(std::make_unique<PlaylistListModel>(dependencies.context)),
      m_libraryStatus(std::make_unique<LibraryStatus>(dependencies.library)),
      m_saveFailure(std::make_unique<SaveFailureNotice>(dependencies.context)),
      m_about(std::make_unique<AboutCredits>(m_metadata)),
      m_services(std::make_unique<LibraryServices>(
          LibraryServices::Dependencies{dependencies.context, dependencies.library, dependencies.clock,
                                        dependencies.scheduler, dependencies.placeNames},
          dependencies.engine))
{
    connect(m_updateDialog.get(), &UpdateDialogModel::changed, this, [this] {
        if (m_updateDialog->isVisible())
            showSingleWindow(m_updateDialogWindow, QStringLiteral("UpdateDialog"));
    });
}

WindowManager::~WindowManager()
{
    finishPartsInTheMaking();
    // Each window that goes takes itself out of the list, so the list is emptied before it is
    // walked.
    const QList<QPointer<QQuickWindow>> mainWindows = std::exchange(m_mainWindows, {});
    for (const QPointer<QQuickWindow> &window : mainWindows)
        delete window.data();
    delete m_settingsWindow.data();
    delete m_aboutWindow.data();
    delete m_updateDialogWindow.data();
    // Items the windows left for deferred deletion go now, while what they bind to still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QQuickWindow *WindowManager::openMainWindow()
{
    auto *authService = new PhotosAuthorizationService(m_library, m_chooser);
    // Parts that views make after their first frame (menus, dialogs) are made in a window's idle
    // time between frames; an engine without a controller would make them at once, inside this
    // call. So the first window hands over its controller before its views complete. The
    // controller goes with its window, and the next main window hands over its own.
    QQuickWindow *window = createWindow(QStringLiteral("MainWindow"),
                                        {{QStringLiteral("frame"), QVariant::fromValue(this)},
                                         {QStringLiteral("authService"), QVariant::fromValue(authService)}},
                                        [this](QQuickWindow &created) { lendIncubationController(created); });
    if (!window) {
        delete authService;
        return nullptr;
    }
    authService->setParent(window);
    authService->setWindow(window);
    m_mainWindows.append(window);
    connect(window, &QObject::destroyed, this, &WindowManager::mainWindowDestroyed);
    // A closed main window goes away; its unsaved edits are written now rather than later.
    connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
        if (visible)
            return;
        // A failed save arms the automatic saving's retry, which tells should it keep failing.
        if (m_context.hasChanges())
            std::ignore = m_context.save();
        finishPartsInTheMaking();
        window->deleteLater();
    });
    MainWindowPlacement::place(*window, mainWindows().size() == 1);
    window->show();
    window->requestActivate();
    qCInfo(lcApp).noquote() << QString::asprintf("Main window opened, %d open", int(mainWindows().size()));
    emit mainWindowOpened(window);
    return window;
}

void WindowManager::showSettings()
{
    showSingleWindow(m_settingsWindow, QStringLiteral("SettingsWindow"));
}

void WindowManager::showAbout()
{
    showSingleWindow(m_aboutWindow, QStringLiteral("AboutWindow"));
}

QList<QQuickWindow *> WindowManager::mainWindows() const
{
    QList<QQuickWindow *> windows;
    for (const QPointer<QQuickWindow> &window : m_mainWindows) {
        if (window)
            windows.append(window);
    }
    return windows;
}

QQuickWindow *WindowManager::createWindow(const QString &file, const QVariantMap &properties,
                                          const std::function<void(QQuickWindow &)> &beforeCompletion)
{
    return createQmlWindow(m_engine, qmlFile(file), properties, beforeCompletion);
}

void WindowManager::lendIncubationController(QQuickWindow &window)
{
    if (!m_engine.incubationController())
        m_engine.setIncubationController(window.incubationController());
}

void WindowManager::finishPartsInTheMaking()
{
    if (QQmlIncubationController *controller = m_engine.incubationController()) {
        std::atomic<bool> untilDone = true;
        controller->incubateWhile(&untilDone);
    }
}

void WindowManager::showSingleWindow(QPointer<QQuickWindow> &window, const QString &file)
{
    if (!window)
        window = createWindow(file, {{QStringLiteral("frame"), QVariant::fromValue(this)}});
    if (!window)
        return;
    window->show();
    window->raise();
    window->requestActivate();
}

void WindowManager::mainWindowDestroyed(QObject *window)
{
    m_mainWindows.removeIf([window](const QPointer<QQuickWindow> &entry) { return !entry || entry == window; });
    // The closed window took its incubation controller along; parts still being made for the
    // other windows go on in the idle time of one of those.
    if (!m_mainWindows.isEmpty())
        lendIncubationController(*m_mainWindows.first());
    emit mainWindowClosed();
}

} // namespace tavrino
