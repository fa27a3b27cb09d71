// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/PrefetchCoordinator.h"

#include <QPointer>

namespace tavrino {

// Keeps a queue of pending items and a table of running jobs, and moves items from one to the
// other while slots are free. schedule() replaces the queue, then pump() starts jobs through
// startTask(); each job reports to jobEnded(), which frees its slot and pumps again. Cancelling
// removes a job from the table at once, so a serial number tells a late ending from a newer job
// for the same identifier.
PrefetchCoordinator::PrefetchCoordinator(int maxParallel, Loader loader, QObject *parent)
    : QObject(parent), m_maxParallel(maxParallel), m_loader(std::move(loader))
{
}

PrefetchCoordinator::~PrefetchCoordinator()
{
    for (const Job &job : std::as_const(m_inFlight))
        job.cancel->cancel();
}

void PrefetchCoordinator::schedule(const QList<MediaRef> &items, const QSet<QString> &keepRunning)
{
    m_scheduledIdentifiers.clear();
    for (const MediaRef &item : items)
        m_scheduledIdentifiers.insert(item.localIdentifier);
    bool changed = false;
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();) {
        if (m_scheduledIdentifiers.contains(it.key()) || keepRunning.contains(it.key())) {
            ++it;
            continue;
        }
        it->cancel->cancel();
        it = m_inFlight.erase(it);
        changed = true;
    }
    m_pending.clear();
    for (const MediaRef &item : items) {
        // Running jobs stay out of the queue, so a repeated plan does not load them twice.
        if (!m_inFlight.contains(item.localIdentifier))
            m_pending.append(item);
    }
    if (changed)
        emit inFlightChanged();
    pump();
}

void PrefetchCoordinator::cancelAll()
{
    for (const Job &job : std::as_const(m_inFlight))
        job.cancel->cancel();
    const bool changed = !m_inFlight.isEmpty();
    m_inFlight.clear();
    m_pending.clear();
    m_scheduledIdentifiers.clear();
    if (changed)
        emit inFlightChanged();
}

void PrefetchCoordinator::pump()
{
    // A job may end without ever suspending and pump again from within startTask(). Taking the
    // item out first and testing anew each round keeps that nesting correct.
    while (m_inFlight.size() < m_maxParallel && !m_pending.isEmpty())
        startTask(m_pending.takeFirst());
}

void PrefetchCoordinator::startTask(const MediaRef &item)
{
    // A plan may name an identifier twice; the second is dropped while the first runs.
    if (m_inFlight.contains(item.localIdentifier))
        return;
    Job job{m_nextSerial++, std::make_shared<CancelSource>()};
    // Entered before the loader runs, since a job that ends at once looks for its entry in
    // jobEnded().
    m_inFlight.insert(item.localIdentifier, job);
    emit inFlightChanged();
    QPointer<PrefetchCoordinator> self(this);
    const Loader loader = m_loader;
    // The lambda captures nothing: its closure dies with this statement, while parameters are
    // copied into the coroutine's frame. That includes the loader, whose own captures must last
    // until the job ends.
    [](QPointer<PrefetchCoordinator> coordinator, Loader run, MediaRef ref, Job started) -> QCoro::Task<> {
        co_await run(ref, started.cancel->token());
        if (coordinator)
            coordinator->jobEnded(ref.localIdentifier, started.serial);
    }(self, loader, item, job);
}

void PrefetchCoordinator::jobEnded(const QString &identifier, quint64 serial)
{
    const auto it = m_inFlight.constFind(identifier);
    // Example: job 1 for A is cancelled and A is planned again as job 2. When job 1 ends, the
    // serials differ and job 2 keeps its slot.
    if (it != m_inFlight.cend() && it->serial == serial) {
        m_inFlight.erase(it);
        emit inFlightChanged();
    }
    pump();
}

} // namespace tavrino
