// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/geo/GeoCoordinate.h"
#include "platform/maps/ReverseGeocoding.h"
#include "platform/system/CancelToken.h"
#include "platform/system/Scheduler.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

namespace tavrino {

class Clock;

// Place names ("City, Region") for coordinates, shared by every window. Every name found is kept
// for the life of the process; askers for the same place share one lookup; lookups run strictly
// one at a time, those for what is on screen before prefetches, with a minimum interval between
// the starts of two requests; after a failed request no new request is made for the back-off
// time. GUI thread only.
class LocationNameService : public QObject
{
    Q_OBJECT

public:
    // Identifies who asked, so that one player can withdraw its own questions without touching
    // those of other windows. Compared only, never dereferenced.
    using Owner = const void *;

    // The geocoder, scheduler and clock must outlive the service.
    LocationNameService(ReverseGeocoding &geocoder, Scheduler &scheduler, const Clock &clock, Duration minInterval,
                        Duration backoff, QObject *parent = nullptr);
    ~LocationNameService() override;

    // The application's instance over the offline geocoder. The geocoder is local, so it runs
    // without a minimum interval; it backs off for 30 s after an error.
    static LocationNameService &shared();

    // The place name, or none (nothing there, a failure, the back-off, a cancelled lookup or an
    // invalid coordinate). Never fails otherwise.
    QCoro::Task<std::optional<QString>> placeName(double latitude, double longitude, Owner owner = nullptr);
    // Warms the cache for places about to be shown; queued behind every direct question.
    void prefetchPlaceNames(const QList<GeoCoordinate> &coordinates, Owner owner = nullptr);

    // Withdraws every pending lookup; their askers get none at once. A request already sent is
    // not interrupted: its name is still cached and delivered. The cache stays.
    void cancelAll();
    // The same for the questions of one owner; lookups that others still wait for go on.
    void cancel(Owner owner);

    // Both values rounded to two decimal places (halves away from zero), latitude first.
    static QString cacheKey(double latitude, double longitude);

private:
    enum class Priority { shown, prefetch };

    struct Waiter
    {
        std::optional<QString> result;
        std::coroutine_handle<> handle;
        bool done = false;
    };

    struct Interest
    {
        Owner owner;
        std::shared_ptr<Waiter> waiter;
    };

    struct Lookup
    {
        QString key;
        GeoCoordinate coordinate;
        Priority priority = Priority::shown;
        QList<Interest> interests;
        CancelSource cancelSource;
        bool sent = false;
    };

    class WaitAwaiter;

    std::shared_ptr<Waiter> enqueue(const QString &key, GeoCoordinate coordinate, Priority priority, Owner owner);
    void startWorker();
    QCoro::Task<> runQueue();
    std::shared_ptr<Lookup> takeNext();
    bool backingOff() const;
    void finish(const std::shared_ptr<Lookup> &lookup, const std::optional<QString> &result);
    // Drops a lookup that has not been sent: out of the queue and the table, waiters told none.
    QList<std::shared_ptr<Waiter>> withdraw(const std::shared_ptr<Lookup> &lookup);
    static void complete(const std::shared_ptr<Waiter> &waiter, const std::optional<QString> &result);

    ReverseGeocoding &m_geocoder;
    Scheduler &m_scheduler;
    const Clock &m_clock;
    const Duration m_minInterval;
    const Duration m_backoff;

    QHash<QString, QString> m_cache;
    QHash<QString, std::shared_ptr<Lookup>> m_inflight;
    std::deque<std::shared_ptr<Lookup>> m_queue;
    std::shared_ptr<Lookup> m_current;
    bool m_workerRunning = false;
    std::optional<Duration> m_lastRequest;
    std::optional<Duration> m_backoffUntil;
};

} // namespace tavrino
