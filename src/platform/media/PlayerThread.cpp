// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/PlayerThread.h"

#include <QCoreApplication>
#include <QSet>

#include <mutex>

namespace tavrino {

namespace {

// The threads not yet deleted; touched on the GUI thread only.
QSet<PlayerThread *> &liveThreads()
{
    static QSet<PlayerThread *> threads;
    return threads;
}

// Runs while the application object is destroyed: the players still there stop on their own
// threads, and this waits for them.
void joinPlayerThreads()
{
    const QSet<PlayerThread *> threads = liveThreads();
    for (PlayerThread *thread : threads)
        thread->quit();
    for (PlayerThread *thread : threads)
        delete thread;
}

} // namespace

PlayerThread::PlayerThread(QObject *object) : m_object(object)
{
    static std::once_flag joinsAtExit;
    std::call_once(joinsAtExit, [] { qAddPostRoutine(joinPlayerThreads); });
    setObjectName(QStringLiteral("Player"));
    liveThreads().insert(this);
    m_object->moveToThread(this);
    start();
}

PlayerThread::~PlayerThread()
{
    liveThreads().remove(this);
    quit();
    wait();
}

void PlayerThread::retire()
{
    connect(this, &QThread::finished, this, &QObject::deleteLater, Qt::UniqueConnection);
    quit();
}

void PlayerThread::run()
{
    exec();
    delete m_object;
    m_object = nullptr;
}

} // namespace tavrino
