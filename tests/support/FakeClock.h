// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/Clock.h"

namespace tavrino::test {

// A clock that moves only when told to. Wall clock and monotonic clock advance together.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2024, 3, 31), QTime(12, 0))) : m_wall(std::move(start)) {}

    std::chrono::nanoseconds monotonicNow() const override { return m_monotonic; }
    QDateTime now() const override { return m_wall; }

    void advance(std::chrono::nanoseconds step)
    {
        m_monotonic += step;
        m_wall = m_wall.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(step).count());
    }
    void setNow(QDateTime wall) { m_wall = std::move(wall); }

private:
    std::chrono::nanoseconds m_monotonic{std::chrono::hours(1)};
    QDateTime m_wall;
};

} // namespace tavrino::test
