// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/store/SingleInstanceLock.h"

#include "platform/store/StoreLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryFile>

namespace tavrino {

namespace {

constexpr char newWindowRequest[] = "new-window\n";
constexpr char acknowledgement[] = "ok\n";
constexpr int answerTimeoutMs = 2000;
// How long a later launch waits for a lock whose holder does not answer, per attempt.
constexpr int lockWaitMs = 500;
constexpr int attempts = 3;

} // namespace

SingleInstanceLock::SingleInstanceLock(const QString &lockPath, QString serverName, QObject *parent)
    : QObject(parent), m_lock(lockPath), m_serverName(std::move(serverName))
{
    // Only a dead holder makes the lock stale, never its age: the app may run for weeks.
    m_lock.setStaleLockTime(0);
}

SingleInstanceLock::~SingleInstanceLock() = default;

SingleInstanceLock::Outcome SingleInstanceLock::acquire(QString *error)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (m_lock.tryLock(attempt == 0 ? 0 : lockWaitMs)) {
            QString listenError;
            if (!listen(&listenError))
                qCWarning(lcStore).noquote()
                    << QStringLiteral("Later launches cannot reach this one: %1").arg(listenError);
            return Outcome::Primary;
        }
        // Only a lock that another process holds is a reason to hand over or to wait.
        if (m_lock.error() != QLockFile::LockFailedError) {
            if (error)
                *error = QStringLiteral("cannot create %1: %2").arg(m_lock.fileName(), lockFileProblem());
            return Outcome::Failed;
        }
        if (handOver())
            return Outcome::HandedOver;
    }
    if (error)
        *error = QStringLiteral("another process holds %1 but does not answer").arg(m_lock.fileName());
    return Outcome::Failed;
}

QString SingleInstanceLock::lockFileProblem() const
{
    // QLockFile keeps the system's reason to itself (a full disk is an "unknown error"): the same
    // steps, an exclusive create and a write, on a file of our own in the same folder tell it.
    QTemporaryFile probe(QFileInfo(m_lock.fileName()).absolutePath() + QStringLiteral("/.lock-probe-XXXXXX"));
    if (!probe.open())
        return probe.errorString();
    if (probe.write(QByteArray::number(QCoreApplication::applicationPid())) < 0 || !probe.flush())
        return probe.errorString();
    return m_lock.error() == QLockFile::PermissionError ? QStringLiteral("permission denied")
                                                        : QStringLiteral("the lock file could not be written");
}

bool SingleInstanceLock::listen(QString *error)
{
    // A socket left behind by a crashed holder would block listen(); the lock proves it is stale.
    QLocalServer::removeServer(m_serverName);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverName)) {
        *error = m_server->errorString();
        m_server.reset();
        return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    if (socket->readLine() == newWindowRequest) {
                        socket->write(acknowledgement);
                        socket->flush();
                        emit newWindowRequested();
                    }
                }
            });
        }
    });
    return true;
}

bool SingleInstanceLock::handOver()
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(answerTimeoutMs))
        return false;
    socket.write(newWindowRequest);
    if (!socket.waitForBytesWritten(answerTimeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(answerTimeoutMs))
            return false;
    }
    return socket.readLine() == acknowledgement;
}

} // namespace tavrino
