// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

namespace tavrino {

// What one check for a newer version found. `message` is the German text the updater's dialog
// shows; `downloadPage` is set only when a newer version is offered.
struct [[nodiscard]] UpdateCheckReport
{
    enum class Outcome { upToDate, updateAvailable, failed };

    Outcome outcome = Outcome::failed;
    QString installedVersion;
    QString latestVersion;
    QUrl downloadPage;
    QString message;
};

// The application's updater: a background service that knows whether it can check, keeps the
// user's automatic-check choice, and runs checks whose outcome it presents in its own dialog.
// It never downloads or runs anything; a newer version is offered as a link to its download page.
class Updater : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~Updater() override = default;

    // Starts the updater: it may check now, and from then on reports whether it can check.
    virtual void start() = 0;
    // The automatic check at start, kept by the updater itself; off until the user turns it on.
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    // False before start, without a usable feed and while a check runs.
    virtual bool canCheckForUpdates() const = 0;
    // A check the user asked for: its dialog opens at once and shows the outcome, whatever it is.
    virtual void checkForUpdates() = 0;

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    // The updater's dialog follows these: a user's check opens it at once and then shows the
    // report; an automatic check opens it only to offer a newer version.
    void checkStarted(bool userInitiated);
    void checkFinished(const tavrino::UpdateCheckReport &report, bool userInitiated);
};

} // namespace tavrino

Q_DECLARE_METATYPE(tavrino::UpdateCheckReport)
