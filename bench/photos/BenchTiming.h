// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace tavrino::bench {

// Wall-clock time, and the CPU time of the whole process: on a busy machine the first grows with
// the load while the second stays near what an idle machine would show.
struct Timing
{
    double wall = 0;
    double cpu = 0;
};

inline double processCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One line of the benchmark's report, written at once so that it shows while the next part runs.
inline void print(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// The figures that follow read against how busy the machine was.
inline void printLoadAverage()
{
    double load[3] = {};
    if (getloadavg(load, 3) > 0)
        print(QString::asprintf("load average %.1f on %d cores", load[0], QThread::idealThreadCount()));
}

// The wall-clock seconds one call of `work` takes.
inline double secondsOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The medians of `runs` runs of `work`.
inline Timing timeIt(int runs, const std::function<void()> &work)
{
    std::vector<double> walls;
    std::vector<double> cpus;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        const double cpuStart = processCpuMilliseconds();
        timer.start();
        work();
        walls.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpus.push_back(processCpuMilliseconds() - cpuStart);
    }
    return {median(walls), median(cpus)};
}

} // namespace tavrino::bench
