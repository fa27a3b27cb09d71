// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace tavrino {

// Keeps a store to one process. The first process holds a lock file next to the store and
// listens on a local socket; a later one finds the lock taken, asks the first to open a new
// window and is told to end.
class SingleInstanceLock : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Primary,    // this process holds the lock and listens for later launches
        HandedOver, // another process holds it and took the request
        Failed,     // another process holds it but did not answer, or the lock file cannot be made
    };

    // `serverName` is a local socket name or an absolute socket path.
    SingleInstanceLock(const QString &lockPath, QString serverName, QObject *parent = nullptr);
    ~SingleInstanceLock() override;

    // Blocks briefly during start-up; `error` says why it failed.
    [[nodiscard]] Outcome acquire(QString *error = nullptr);

signals:
    void newWindowRequested();

private:
    [[nodiscard]] bool listen(QString *error);
    [[nodiscard]] bool handOver();
    // Why the lock file could not be made, when no other process holds it.
    [[nodiscard]] QString lockFileProblem() const;

    QLockFile m_lock;
    QString m_serverName;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace tavrino
