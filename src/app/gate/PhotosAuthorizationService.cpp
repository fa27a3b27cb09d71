// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gate/PhotosAuthorizationService.h"

#include "app/gate/FolderChooser.h"
#include "app/startup/AppLog.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/system/Observable.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWindow>

namespace tavrino {

// Keeps the window's view of the library access and runs the question for a library folder. A
// request starts in requestAccess, waits in requestAuthorization for the chooser and hands a
// chosen folder to the library. The status that results, like one the library announces or
// refreshStatus reads, passes through takeStatus, which updates the missing folder and then the
// status. The screen texts are not stored: screen() derives them from these two values whenever
// they are read, so a change to either has to emit screenChanged.
PhotosAuthorizationService::PhotosAuthorizationService(PhotoLibrary &library, FolderChooser &chooser, QObject *parent)
    : QObject(parent), m_library(library), m_chooser(chooser), m_currentStatus(library.authorizationStatus())
{
    // The initializer list has read only the status. Without this call, a window made while the
    // folder is away would show the general denied screen.
    takeMissingFolder();
    // A library folder that goes or comes back while the window is open switches the gate at once.
    connect(&library, &PhotoLibrary::authorizationStatusChanged, this, &PhotosAuthorizationService::takeStatus);
}

void PhotosAuthorizationService::setCurrentStatus(AuthorizationStatus status)
{
    if (status == m_currentStatus)
        return;
    m_currentStatus = status;
    emit currentStatusChanged();
    // The screen properties notify through this signal alone, so QML would keep the old texts if
    // only the status were announced.
    emit screenChanged();
}

void PhotosAuthorizationService::takeMissingFolder()
{
    // An empty path stands for "not missing". Comparing paths instead of a flag also announces a
    // change from one missing folder to another.
    const QString missing = m_library.isLibraryRootMissing() ? m_library.libraryRoot() : QString();
    if (missing == m_missingFolder)
        return;
    m_missingFolder = missing;
    emit screenChanged();
}

void PhotosAuthorizationService::takeStatus(AuthorizationStatus status)
{
    // The folder goes first, so that whoever handles currentStatusChanged already finds the
    // matching screen. When a folder disappears, screenChanged may therefore come twice: once with
    // the old status still set, and again when the status becomes denied.
    takeMissingFolder();
    setCurrentStatus(status);
}

PermissionScreenTexts PhotosAuthorizationService::screen() const
{
    // A missing folder is why access is denied; the other statuses keep their own screens.
    if (!m_missingFolder.isEmpty() && m_currentStatus == AuthorizationStatus::denied)
        return PermissionScreenTexts::forMissingFolder(m_missingFolder);
    return PermissionScreenTexts::forStatus(m_currentStatus);
}

QString PhotosAuthorizationService::statusName(AuthorizationStatus status)
{
    switch (status) {
    case AuthorizationStatus::notDetermined:
        return QStringLiteral("notDetermined");
    case AuthorizationStatus::restricted:
        return QStringLiteral("restricted");
    case AuthorizationStatus::authorized:
        return QStringLiteral("authorized");
    case AuthorizationStatus::limited:
        return QStringLiteral("limited");
    case AuthorizationStatus::denied:
        break;
    }
    return QStringLiteral("denied");
}

bool PhotosAuthorizationService::grantsAccess() const
{
    return m_currentStatus == AuthorizationStatus::authorized || m_currentStatus == AuthorizationStatus::limited;
}

QCoro::Task<> PhotosAuthorizationService::requestAuthorization()
{
    // The service can be destroyed while the dialog is open. This guard lives in the coroutine and
    // is checked after the wait, before any member is touched.
    QPointer<PhotosAuthorizationService> self(this);
    setErrorText({});
    setRequesting(true);
    // The pair stays in the coroutine's frame, so the references passed to chooseFolder remain
    // valid while it is suspended.
    const auto [startFolder, selectedFolder] = questionStart();
    const FolderChoice choice = co_await m_chooser.chooseFolder(m_window, startFolder, selectedFolder);
    if (!self)
        co_return;
    switch (choice.outcome) {
    case FolderChoice::Outcome::chosen:
        qCInfo(lcApp) << "Library folder chosen:" << choice.folder;
        // Should the library also announce this status by its signal, the second pass finds
        // nothing changed and emits nothing.
        takeStatus(m_library.setLibraryRoot(choice.folder));
        break;
    case FolderChoice::Outcome::cancelled:
        break;
    case FolderChoice::Outcome::failed:
        setErrorText(choice.error);
        break;
    }
    // Cleared before requestFinished, so that a handler of that signal can start the next request
    // without being turned away by requestAccess.
    setRequesting(false);
    emit requestFinished();
}

void PhotosAuthorizationService::requestAccess()
{
    if (m_requesting)
        return;
    // The task runs up to its first suspension within this call, so the requesting flag is set
    // before another click can be handled.
    QCoro::connect(requestAuthorization(), this, [] {});
}

void PhotosAuthorizationService::openSystemSettings()
{
    requestAccess();
}

void PhotosAuthorizationService::refreshStatus()
{
    takeStatus(m_library.authorizationStatus());
}

std::pair<QString, QString> PhotosAuthorizationService::questionStart() const
{
    // A folder that has gone would be shown as an empty list to choose from.
    const auto isFolder = [](const QString &path) { return !path.isEmpty() && QFileInfo(path).isDir(); };
    // The library in use is shown selected in its parent folder, so that "Öffnen" keeps it and a
    // neighbouring folder is one click away.
    const QString root = m_library.chosenLibraryRoot();
    if (isFolder(root)) {
        const QString parent = QFileInfo(root).absolutePath();
        // For /home/a/Bilder the question shows /home/a with Bilder selected. The file system root
        // is its own parent, so it is shown itself with nothing selected.
        return parent == root ? std::pair{root, QString()} : std::pair{parent, root};
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return {isFolder(pictures) ? pictures : QDir::homePath(), {}};
}

void PhotosAuthorizationService::dismissError()
{
    setErrorText({});
}

void PhotosAuthorizationService::setErrorText(const QString &text)
{
    setIfChanged(this, m_errorText, text, &PhotosAuthorizationService::errorTextChanged);
}

void PhotosAuthorizationService::setRequesting(bool requesting)
{
    if (m_requesting == requesting)
        return;
    m_requesting = requesting;
    emit requestingChanged();
}

} // namespace tavrino
