// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace tavrino::bench {

// The median of `runs` timed calls, in milliseconds; `result` keeps the last call's answer so
// the work cannot be optimised away.
template <typename Work, typename Result>
double medianMs(int runs, const Work &work, Result &result)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        result = work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace tavrino::bench
