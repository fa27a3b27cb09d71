// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeReverseGeocoder.h"

#include "platform/system/Clock.h"

#include <algorithm>

namespace tavrino::test {

// Answers place-name questions from a scripted list, after logging the request and waiting out the
// set latency on the scheduler.
QCoro::Task<ReverseGeocoding::Result> FakeReverseGeocoder::placeName(GeoCoordinate coordinate)
{
    m_calls.append({coordinate, m_clock.monotonicNow()});
    m_maxConcurrent = std::max(m_maxConcurrent, ++m_running);
    if (m_latency > Duration::zero())
        co_await m_scheduler.sleep(m_latency);
    --m_running;
    // The lookup follows the wait, so answers set meanwhile count; for a coordinate entered twice
    // the first one wins.
    const auto answer = std::find_if(m_answers.cbegin(), m_answers.cend(),
                                     [&](const auto &entry) { return entry.first == coordinate; });
    co_return answer != m_answers.cend() ? answer->second : m_default;
}

} // namespace tavrino::test
