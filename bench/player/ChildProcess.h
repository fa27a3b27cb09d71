// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace tavrino::bench {

// A program a benchmark starts: it ends when its owner does, on every path, and with the
// benchmark itself should that be killed, so that no server or program outlives a run.
class ChildProcess
{
public:
    ChildProcess()
    {
        const pid_t benchmark = ::getpid();
        m_process.setChildProcessModifier([benchmark] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The benchmark may have ended before the request above was made.
            if (::getppid() != benchmark)
                ::_exit(1);
        });
    }
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    QProcess &process() { return m_process; }

    // Asks the program to end, kills it if it has not within `graceMs`, and reaps it either way.
    void stop(int graceMs = 10000)
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(graceMs)) {
            m_process.kill();
            m_process.waitForFinished(-1);
        }
    }

private:
    QProcess m_process;
};

} // namespace tavrino::bench
