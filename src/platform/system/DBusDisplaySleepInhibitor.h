// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/DisplaySleepInhibitor.h"

#include <QDBusConnection>
#include <QPointer>

#include <optional>

class QDBusPendingCallWatcher;

namespace tavrino {

// Display-sleep inhibition over the session bus: the freedesktop screen saver first (at its
// usual path, then at the short path some desktops use), GNOME's session manager as the
// fallback. Every call is asynchronous; a refusal or a missing service leaves nothing held and
// is logged.
class DBusDisplaySleepInhibitor final : public DisplaySleepInhibitor
{
    Q_OBJECT

public:
    DBusDisplaySleepInhibitor(QDBusConnection bus, QString applicationName, QObject *parent = nullptr);
    // Gives back what is held; a request still on its way is given back when its answer comes.
    ~DBusDisplaySleepInhibitor() override;

    void inhibit(const QString &reason) override;
    void release() override;

private:
    // Which of the system's inhibitors granted the request, and its cookie.
    struct Grant
    {
        std::size_t endpoint = 0;
        uint cookie = 0;
    };

    void request(std::size_t endpoint);
    void answered(QDBusPendingCallWatcher *watcher, std::size_t endpoint);
    void refresh();

    QDBusConnection m_bus;
    QString m_applicationName;
    QString m_reason;
    bool m_wanted = false;
    QPointer<QDBusPendingCallWatcher> m_pending;
    std::size_t m_pendingEndpoint = 0;
    QStringList m_failures;
    std::optional<Grant> m_grant;
};

} // namespace tavrino
