// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace tavrino::test {

// A D-Bus daemon of the test's own, with no service activation, so no real desktop service can
// answer. Connections made through it are closed before the daemon stops.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    [[nodiscard]] bool isRunning() const { return !m_address.isEmpty(); }
    // Why the daemon did not start.
    [[nodiscard]] QString error() const { return m_error; }
    // A new connection of its own (one unique bus name per call).
    [[nodiscard]] QDBusConnection connect();

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_error;
    QStringList m_connections;
};

} // namespace tavrino::test
