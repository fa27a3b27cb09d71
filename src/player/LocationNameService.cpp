// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/LocationNameService.h"

#include "platform/maps/OfflineGeocoder.h"
#include "platform/system/Clock.h"

#include <QPointer>

#include <cmath>

namespace tavrino {

// Turns coordinates into place names with one geocoder request at a time. A call tries the cache
// under a rounded key, then joins a lookup in flight for that key, and otherwise queues a new one.
// Askers are Waiters listed in the lookup's interests; runQueue() takes lookups off the queue and
// passes the answer to them through finish(). A failed request starts a backoff in which new
// lookups are refused and queued ones end without a name. Cancelling does not touch a lookup
// already sent, whose answer still reaches the cache.
class LocationNameService::WaitAwaiter
{
public:
    explicit WaitAwaiter(std::shared_ptr<Waiter> waiter) : m_waiter(std::move(waiter)) {}

    // The worker starts inside placeName(), so a geocoder that answers without suspending has
    // completed the waiter by now; suspending then would wait forever.
    bool await_ready() const { return m_waiter->done; }
    void await_suspend(std::coroutine_handle<> handle) { m_waiter->handle = handle; }
    std::optional<QString> await_resume() const { return m_waiter->result; }

private:
    std::shared_ptr<Waiter> m_waiter;
};

LocationNameService::LocationNameService(ReverseGeocoding &geocoder, Scheduler &scheduler, const Clock &clock,
                                         Duration minInterval, Duration backoff, QObject *parent)
    : QObject(parent),
      m_geocoder(geocoder),
      m_scheduler(scheduler),
      m_clock(clock),
      m_minInterval(minInterval),
      m_backoff(backoff)
{
}

LocationNameService::~LocationNameService()
{
    // Nobody may be left suspended on a service that is gone.
    QList<std::shared_ptr<Waiter>> waiters;
    // Queue, current lookup and index are emptied before any waiter is completed, because
    // completing one runs its caller's code.
    std::deque<std::shared_ptr<Lookup>> lookups = std::exchange(m_queue, {});
    if (m_current)
        lookups.push_back(std::exchange(m_current, nullptr));
    m_inflight.clear();
    for (const std::shared_ptr<Lookup> &lookup : lookups) {
        lookup->cancelSource.cancel();
        for (const Interest &interest : std::exchange(lookup->interests, {}))
            waiters << interest.waiter;
    }
    for (const std::shared_ptr<Waiter> &waiter : waiters)
        complete(waiter, std::nullopt);
}

LocationNameService &LocationNameService::shared()
{
    static LocationNameService *service = [] {
        OfflineGeocoder &geocoder = OfflineGeocoder::shared();
        geocoder.load();
        // No minimum interval, so runQueue() skips its sleep; a failure blocks new requests for 30
        // seconds. The instance is never deleted.
        return new LocationNameService(geocoder, Scheduler::system(), Clock::system(), Duration::zero(), seconds(30));
    }();
    return *service;
}

QString LocationNameService::cacheKey(double latitude, double longitude)
{
    // Adding 0.0 turns -0.0 into 0.0, so both sides of the equator and the prime meridian that
    // round to zero share one key.
    const auto rounded = [](double value) {
        return QString::number(std::round(value * 100.0) / 100.0 + 0.0, 'g', QLocale::FloatingPointShortest);
    };
    // Two decimals: 52.5163, 13.3777 gives "52.52,13.38", and so does 52.5204, 13.3811. The first
    // one looked up names the place for both.
    return rounded(latitude) + QLatin1Char(',') + rounded(longitude);
}

QCoro::Task<std::optional<QString>> LocationNameService::placeName(double latitude, double longitude, Owner owner)
{
    const GeoCoordinate coordinate{latitude, longitude};
    if (!coordinate.isValid())
        co_return std::nullopt;
    const QString key = cacheKey(latitude, longitude);
    if (const auto cached = m_cache.constFind(key); cached != m_cache.constEnd())
        co_return *cached;

    std::shared_ptr<Waiter> waiter;
    if (const std::shared_ptr<Lookup> running = m_inflight.value(key)) {
        waiter = std::make_shared<Waiter>();
        running->interests << Interest{owner, waiter};
        // A place that was being prefetched now has a caller waiting, so it overtakes the
        // remaining prefetches.
        running->priority = Priority::shown;
    } else {
        if (backingOff())
            co_return std::nullopt;
        waiter = enqueue(key, coordinate, Priority::shown, owner);
        startWorker();
    }
    // Only the waiter is used from here on: the service may be gone when this resumes. Two
    // statements, since GCC 12 can destroy the awaiter twice in `co_return co_await`.
    std::optional<QString> name = co_await WaitAwaiter(waiter);
    co_return name;
}

void LocationNameService::prefetchPlaceNames(const QList<GeoCoordinate> &coordinates, Owner owner)
{
    for (const GeoCoordinate &coordinate : coordinates) {
        if (!coordinate.isValid())
            continue;
        const QString key = cacheKey(coordinate.latitude, coordinate.longitude);
        if (m_cache.contains(key))
            continue;
        // Nobody awaits this waiter. It records the owner's interest, so that another owner's
        // cancel() does not withdraw the lookup.
        if (const std::shared_ptr<Lookup> running = m_inflight.value(key))
            running->interests << Interest{owner, std::make_shared<Waiter>()};
        else if (!backingOff())
            enqueue(key, coordinate, Priority::prefetch, owner);
    }
    startWorker();
}

void LocationNameService::cancelAll()
{
    QList<std::shared_ptr<Waiter>> waiters;
    // Iterates over a copy because withdraw() erases from m_queue.
    for (const std::shared_ptr<Lookup> &lookup : std::deque(m_queue))
        waiters << withdraw(lookup);
    if (m_current && !m_current->sent)
        waiters << withdraw(m_current);
    // Completed after all withdrawals, so a lookup queued by a resumed caller is not cancelled
    // along with the old ones.
    for (const std::shared_ptr<Waiter> &waiter : waiters)
        complete(waiter, std::nullopt);
}

void LocationNameService::cancel(Owner owner)
{
    QList<std::shared_ptr<Waiter>> waiters;
    std::deque<std::shared_ptr<Lookup>> pending = m_queue;
    if (m_current && !m_current->sent)
        pending.push_back(m_current);
    for (const std::shared_ptr<Lookup> &lookup : pending) {
        const qsizetype before = lookup->interests.size();
        lookup->interests.removeIf([&](const Interest &interest) {
            if (interest.owner != owner)
                return false;
            waiters << interest.waiter;
            return true;
        });
        // A lookup withdrawn during its interval sleep stays m_current, without interests, until
        // the worker resumes; `before > 0` keeps it from being withdrawn twice.
        if (lookup->interests.isEmpty() && before > 0)
            waiters << withdraw(lookup);
    }
    for (const std::shared_ptr<Waiter> &waiter : waiters)
        complete(waiter, std::nullopt);
}

// The caller must have found no entry for the key in m_inflight, since the insert would replace
// it.
std::shared_ptr<LocationNameService::Waiter> LocationNameService::enqueue(const QString &key, GeoCoordinate coordinate,
                                                                          Priority priority, Owner owner)
{
    auto lookup = std::make_shared<Lookup>();
    lookup->key = key;
    lookup->coordinate = coordinate;
    lookup->priority = priority;
    auto waiter = std::make_shared<Waiter>();
    lookup->interests << Interest{owner, waiter};
    m_inflight.insert(key, lookup);
    m_queue.push_back(lookup);
    return waiter;
}

void LocationNameService::startWorker()
{
    // runQueue() runs inside this call up to its first suspension, then continues by itself; its
    // task is not kept.
    if (!m_workerRunning && !m_queue.empty())
        runQueue();
}

// The queue must not be empty. Shown lookups go first, oldest first: prefetch A, shown B, prefetch
// C, shown D are taken as B, D, A, C.
std::shared_ptr<LocationNameService::Lookup> LocationNameService::takeNext()
{
    auto next = std::find_if(m_queue.begin(), m_queue.end(),
                             [](const std::shared_ptr<Lookup> &lookup) { return lookup->priority == Priority::shown; });
    if (next == m_queue.end())
        next = m_queue.begin();
    std::shared_ptr<Lookup> lookup = *next;
    m_queue.erase(next);
    return lookup;
}

bool LocationNameService::backingOff() const
{
    return m_backoffUntil && m_clock.monotonicNow() < *m_backoffUntil;
}

// One worker drains the queue, so lookups never overlap, also after a cancel.
QCoro::Task<> LocationNameService::runQueue()
{
    // The service can be destroyed during a co_await or by a caller that finish() resumes, so
    // `self` is tested after each before any member is used.
    QPointer<LocationNameService> self(this);
    m_workerRunning = true;
    while (self && !m_queue.empty()) {
        const std::shared_ptr<Lookup> lookup = takeNext();
        m_current = lookup;
        // A failure seen while this lookup waited in the queue stops it too.
        if (backingOff()) {
            finish(lookup, std::nullopt);
            continue;
        }
        if (m_lastRequest && m_minInterval > Duration::zero()) {
            // With an interval of 1000 ms and the last request started 300 ms ago, 700 ms remain.
            const Duration remaining = m_minInterval - (m_clock.monotonicNow() - *m_lastRequest);
            if (remaining > Duration::zero()) {
                const bool waited = co_await m_scheduler.sleep(remaining, lookup->cancelSource.token());
                if (!self)
                    co_return;
                if (!waited) {
                    finish(lookup, std::nullopt);
                    continue;
                }
            }
        }
        if (lookup->cancelSource.isCancelled()) {
            finish(lookup, std::nullopt);
            continue;
        }
        m_lastRequest = m_clock.monotonicNow();
        // From here on cancel() and cancelAll() leave the lookup alone, and its waiters get the
        // real answer.
        lookup->sent = true;
        const ReverseGeocoding::Result answer = co_await m_geocoder.placeName(lookup->coordinate);
        if (!self)
            co_return;
        std::optional<QString> name;
        switch (answer.status) {
        case ReverseGeocoding::Result::Status::found:
            m_cache.insert(lookup->key, answer.name);
            name = answer.name;
            break;
        case ReverseGeocoding::Result::Status::failed:
            m_backoffUntil = m_clock.monotonicNow() + m_backoff;
            break;
        // Neither cached nor a reason to back off, so a later call for this place asks again.
        case ReverseGeocoding::Result::Status::notFound:
            break;
        }
        // A caller resumed here may queue another lookup. The worker still counts as running, so
        // this loop picks it up.
        finish(lookup, name);
    }
    if (self) {
        m_current.reset();
        m_workerRunning = false;
    }
}

void LocationNameService::finish(const std::shared_ptr<Lookup> &lookup, const std::optional<QString> &result)
{
    if (m_current == lookup)
        m_current.reset();
    // A newer lookup for the same place may hold the entry by now; it stays.
    if (const auto entry = m_inflight.constFind(lookup->key); entry != m_inflight.constEnd() && *entry == lookup)
        m_inflight.erase(entry);
    // Comes last: a resumed caller may ask for the same place again, which must not join this
    // finished lookup, or may destroy the service.
    for (const Interest &interest : std::exchange(lookup->interests, {}))
        complete(interest.waiter, result);
}

QList<std::shared_ptr<LocationNameService::Waiter>> LocationNameService::withdraw(const std::shared_ptr<Lookup> &lookup)
{
    std::erase(m_queue, lookup);
    // The worker finds the token cancelled (or its interval sleep ends) and moves on.
    lookup->cancelSource.cancel();
    // Removed at once so that a new call for this place starts its own lookup instead of joining
    // the cancelled one.
    if (const auto entry = m_inflight.constFind(lookup->key); entry != m_inflight.constEnd() && *entry == lookup)
        m_inflight.erase(entry);
    QList<std::shared_ptr<Waiter>> waiters;
    for (const Interest &interest : std::exchange(lookup->interests, {}))
        waiters << interest.waiter;
    return waiters;
}

void LocationNameService::complete(const std::shared_ptr<Waiter> &waiter, const std::optional<QString> &result)
{
    if (waiter->done)
        return;
    waiter->done = true;
    waiter->result = result;
    // The result is stored before resuming because await_resume() reads it. The handle is null for
    // prefetches and for a placeName() that has not suspended yet.
    if (const std::coroutine_handle<> handle = std::exchange(waiter->handle, nullptr))
        handle.resume();
}

} // namespace tavrino
