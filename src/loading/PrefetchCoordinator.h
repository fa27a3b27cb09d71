// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loading/MediaRef.h"
#include "platform/system/CancelToken.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <qcorotask.h>

#include <functional>
#include <memory>

namespace tavrino {

// Runs prefetch jobs, at most `maxParallel` at once, in the order of the latest plan. A new plan
// cancels the running jobs it no longer holds, keeps the others and replaces the queue. A
// cancelled job stops counting at once, even while it is still finishing. Lives on the GUI thread.
class PrefetchCoordinator : public QObject
{
    Q_OBJECT

public:
    using Loader = std::function<QCoro::Task<>(MediaRef item, CancelToken token)>;

    PrefetchCoordinator(int maxParallel, Loader loader, QObject *parent = nullptr);
    ~PrefetchCoordinator() override;

    // `keepRunning`: running jobs to leave alone although the plan no longer holds them (the
    // item now on screen, whose load waits for its job).
    void schedule(const QList<MediaRef> &items, const QSet<QString> &keepRunning = {});
    void cancelAll();

    int maxParallel() const { return m_maxParallel; }
    int inFlightCount() const { return int(m_inFlight.size()); }
    QStringList inFlightIdentifiers() const { return m_inFlight.keys(); }
    QList<MediaRef> pending() const { return m_pending; }
    QSet<QString> scheduledIdentifiers() const { return m_scheduledIdentifiers; }

signals:
    void inFlightChanged();

private:
    struct Job
    {
        quint64 serial = 0;
        std::shared_ptr<CancelSource> cancel;
    };

    void pump();
    void startTask(const MediaRef &item);
    void jobEnded(const QString &identifier, quint64 serial);

    const int m_maxParallel;
    Loader m_loader;
    QHash<QString, Job> m_inFlight;
    QList<MediaRef> m_pending;
    QSet<QString> m_scheduledIdentifiers;
    quint64 m_nextSerial = 1;
};

} // namespace tavrino
