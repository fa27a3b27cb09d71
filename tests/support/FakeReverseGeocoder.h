// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/maps/ReverseGeocoding.h"
#include "platform/system/Scheduler.h"

#include <QList>

#include <utility>

namespace tavrino {
class Clock;
}

namespace tavrino::test {

// A geocoder with scripted answers: each question takes `latency` on the injected scheduler and
// then gives the answer set for that exact coordinate (or the default). Records every request
// with its start time and the most requests that were ever out at once.
class FakeReverseGeocoder final : public ReverseGeocoding
{
public:
    struct Call
    {
        GeoCoordinate coordinate;
        Duration startedAt;
    };

    FakeReverseGeocoder(Scheduler &scheduler, const Clock &clock) : m_scheduler(scheduler), m_clock(clock) {}

    void setAnswer(GeoCoordinate coordinate, Result result) { m_answers.append({coordinate, std::move(result)}); }
    void setDefaultAnswer(Result result) { m_default = std::move(result); }
    void setLatency(Duration latency) { m_latency = latency; }

    QCoro::Task<Result> placeName(GeoCoordinate coordinate) override;

    const QList<Call> &calls() const { return m_calls; }
    int maxConcurrent() const { return m_maxConcurrent; }

private:
    Scheduler &m_scheduler;
    const Clock &m_clock;
    QList<std::pair<GeoCoordinate, Result>> m_answers;
    Result m_default = Result::notFound();
    Duration m_latency{};
    QList<Call> m_calls;
    int m_running = 0;
    int m_maxConcurrent = 0;
};

} // namespace tavrino::test
