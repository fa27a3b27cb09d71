// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/gate/PermissionScreenTexts.h"
#include "platform/photos/PhotoEnums.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <utility>

#include <qcorotask.h>

class QWindow;

namespace tavrino {

class FolderChooser;
class PhotoLibrary;

// The library access of one main window. The status is read from the library when the service
// is made and when the gate asks (refreshStatus), and follows the changes the library announces;
// requesting access asks the user for the library folder and gives the library the folder chosen.
class PhotosAuthorizationService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each main window gets its service from the application.")
    // The status as its name: "notDetermined", "restricted", "denied", "authorized" or "limited";
    // any other value reads as "denied".
    Q_PROPERTY(QString status READ statusName NOTIFY currentStatusChanged)
    // True for authorized and limited: the window shows the library screens.
    Q_PROPERTY(bool grantsAccess READ grantsAccess NOTIFY currentStatusChanged)
    Q_PROPERTY(bool requesting READ isRequesting NOTIFY requestingChanged)
    // Why the last request could not ask for a folder, in German; empty otherwise.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    // The permission screen for the status, or for a library folder that cannot be found
    // (PermissionScreenTexts); the action is empty where the screen offers none.
    Q_PROPERTY(QString screenTitle READ screenTitle NOTIFY screenChanged)
    Q_PROPERTY(QString screenSymbol READ screenSymbol NOTIFY screenChanged)
    Q_PROPERTY(QString screenDescription READ screenDescription NOTIFY screenChanged)
    Q_PROPERTY(QString screenAction READ screenAction NOTIFY screenChanged)

public:
    PhotosAuthorizationService(PhotoLibrary &library, FolderChooser &chooser, QObject *parent = nullptr);

    AuthorizationStatus currentStatus() const { return m_currentStatus; }
    // Notifies only when the status changes.
    void setCurrentStatus(AuthorizationStatus status);
    QString statusName() const { return statusName(m_currentStatus); }
    static QString statusName(AuthorizationStatus status);
    bool grantsAccess() const;
    bool isRequesting() const { return m_requesting; }
    QString errorText() const { return m_errorText; }
    QString screenTitle() const { return screen().title; }
    QString screenSymbol() const { return screen().symbol; }
    QString screenDescription() const { return screen().description; }
    QString screenAction() const { return screen().action; }

    // The window the folder dialog belongs to.
    void setWindow(QWindow *window) { m_window = window; }

    // Asks for the library folder and, when one is chosen, hands it to the library and takes the
    // status that results. Cancelling leaves the status as it was; a chooser that cannot ask
    // leaves it too and sets the error text.
    QCoro::Task<> requestAuthorization();
    // The permission screen's request button: starts the request and returns at once. A request
    // already running is not started twice.
    Q_INVOKABLE void requestAccess();
    // Stands in for opening the system's privacy settings: the same folder question, also asked
    // while a library is in use to choose another.
    Q_INVOKABLE void openSystemSettings();
    Q_INVOKABLE void refreshStatus();
    // The user has read the error text.
    Q_INVOKABLE void dismissError();

signals:
    void currentStatusChanged();
    void screenChanged();
    void requestingChanged();
    void errorTextChanged();
    // A request ended (chosen, cancelled or failed).
    void requestFinished();

private:
    PermissionScreenTexts screen() const;
    // Reads whether the library folder is missing, and which.
    void takeMissingFolder();
    // Takes the library's status and whether its folder is missing.
    void takeStatus(AuthorizationStatus status);
    // The folder the question shows first and the folder selected in it (may be empty).
    std::pair<QString, QString> questionStart() const;
    void setRequesting(bool requesting);
    void setErrorText(const QString &text);

    PhotoLibrary &m_library;
    FolderChooser &m_chooser;
    QPointer<QWindow> m_window;
    AuthorizationStatus m_currentStatus = AuthorizationStatus::notDetermined;
    // The library folder that cannot be found, empty while it is there or none is in use.
    QString m_missingFolder;
    bool m_requesting = false;
    QString m_errorText;
};

} // namespace tavrino
