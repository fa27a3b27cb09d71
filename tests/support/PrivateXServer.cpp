// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PrivateXServer.h"

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tavrino::test {

PrivateXServer::PrivateXServer(QSize screen)
{
    const pid_t owner = ::getpid();
    m_process.setChildProcessModifier([owner] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The owner may have ended before the request above was made.
        if (::getppid() != owner)
            ::_exit(1);
    });
    // -displayfd: the server picks a free display and prints its number once it listens.
    m_process.start(u"Xvfb"_s,
                    {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s,
                     u"%1x%2x24"_s.arg(screen.width()).arg(screen.height()), u"-nolisten"_s, u"tcp"_s, u"-br"_s,
                     u"-noreset"_s});
    QByteArray number;
    while (!number.endsWith('\n') && m_process.waitForReadyRead(20000))
        number += m_process.readAllStandardOutput();
    if (number.endsWith('\n'))
        m_display = u":"_s + QString::fromLatin1(number.trimmed());
}

PrivateXServer::~PrivateXServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        kill();
}

void PrivateXServer::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

} // namespace tavrino::test
