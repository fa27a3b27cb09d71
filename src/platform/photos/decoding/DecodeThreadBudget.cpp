// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/DecodeThreadBudget.h"

#include "platform/system/BackgroundPriority.h"

#include <QThread>

#include <algorithm>
#include <latch>

namespace tavrino {

DecodeThreadBudget::DecodeThreadBudget(int threads) : m_capacity(std::max(0, threads)), m_available(m_capacity)
{
    m_pool.setObjectName(QStringLiteral("DecodeHelper"));
    m_pool.setMaxThreadCount(std::max(1, m_capacity));
}

DecodeThreadBudget &DecodeThreadBudget::shared()
{
    // Never destroyed: decodes on other threads may still hold grants while the process exits.
    static auto *budget = new DecodeThreadBudget(QThread::idealThreadCount() - 1);
    return *budget;
}

DecodeThreadBudget::Grant DecodeThreadBudget::acquire(int wanted)
{
    const std::lock_guard lock(m_mutex);
    const int granted = std::clamp(wanted, 0, m_available);
    m_available -= granted;
    return {this, granted};
}

int DecodeThreadBudget::available() const
{
    const std::lock_guard lock(m_mutex);
    return m_available;
}

void DecodeThreadBudget::release(int threads)
{
    const std::lock_guard lock(m_mutex);
    m_available += threads;
}

DecodeThreadBudget::Grant::Grant(Grant &&other) noexcept : m_budget(other.m_budget), m_threads(other.m_threads)
{
    other.m_threads = 0;
}

DecodeThreadBudget::Grant::~Grant()
{
    if (m_threads > 0)
        m_budget->release(m_threads);
}

void DecodeThreadBudget::Grant::run(const std::function<void(int)> &work) const
{
    std::latch done(m_threads);
    for (int i = 1; i <= m_threads; ++i) {
        m_budget->m_pool.start([&work, &done, i] {
            // These threads only add to a decode that runs anyway on its own thread; they take
            // cores nobody else wants, not the GUI thread's.
            lowerThreadToBackgroundPriority();
            work(i);
            done.count_down();
        });
    }
    work(0);
    done.wait();
}

} // namespace tavrino
