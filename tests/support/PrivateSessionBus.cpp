// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PrivateSessionBus.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace tavrino::test {

namespace {

// Unix socket paths are short, so the folder lives directly under /tmp.
constexpr auto busFolderTemplate = "/tmp/tavrino-bus-XXXXXX";

// Runs a dbus-daemon for one test and hands out connections to it. The constructor writes
// configuration() into a temporary folder, starts the daemon on it and reads the address it
// prints; connect() uses that address. An early return leaves m_address empty, which isRunning()
// reports, so check that before connect().
QByteArray configuration(const QString &folder)
{
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)"
        + folder.toUtf8() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

// Shared by all buses in the process, because Qt looks connections up by name process-wide and
// would return an existing one for a repeated name.
int busCounter = 0;

} // namespace

PrivateSessionBus::PrivateSessionBus() : m_dir(QString::fromLatin1(busFolderTemplate))
{
    if (!m_dir.isValid()) {
        m_error = u"no folder for the bus: "_s + m_dir.errorString();
        return;
    }
    const QString configPath = m_dir.filePath(u"bus.conf"_s);
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(configuration(m_dir.path())) < 0) {
        m_error = u"cannot write the bus configuration: "_s + config.errorString();
        return;
    }
    // Closing flushes the buffered text, so the daemon finds the complete file.
    config.close();
    // Keeps error output out of the address line and available for m_error.
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start(u"dbus-daemon"_s, {u"--config-file="_s + configPath, u"--print-address"_s, u"--nofork"_s});
    // The daemon prints its address once it listens; the waits only bound a broken start.
    if (!m_daemon.waitForStarted(30000)) {
        m_error = u"dbus-daemon did not start: "_s + m_daemon.errorString();
        return;
    }
    // The address may arrive in pieces, so wait for a whole line; the loop also ends when the
    // daemon exits or stays silent for 30 seconds.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(30000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty())
        m_error = u"dbus-daemon gave no address: "_s + QString::fromUtf8(m_daemon.readAllStandardError());
}

PrivateSessionBus::~PrivateSessionBus()
{
    for (const QString &name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(30000))
            m_daemon.kill();
        // Collects a killed process; after a normal exit it returns at once.
        m_daemon.waitForFinished(30000);
    }
}

QDBusConnection PrivateSessionBus::connect()
{
    const QString name = u"tavrino-test-bus-%1"_s.arg(++busCounter);
    m_connections << name;
    return QDBusConnection::connectToBus(m_address, name);
}

} // namespace tavrino::test
