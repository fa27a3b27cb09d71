// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/sqlite/SqliteStatement.h"
#include "platform/store/FetchDescriptor.h"
#include "platform/store/PersistentModel.h"
#include "platform/store/StoreChanges.h"
#include "platform/store/StoreResult.h"
#include "platform/system/Clock.h"
#include "platform/system/Scheduler.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QThreadPool>

#include <qcorotask.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrino {

class ModelContainer;
class StoreWriter;

// The working set of a store on the GUI thread. It keeps one object per row for its whole life
// (an identity map), sees its own unsaved changes in every fetch, and writes all pending changes
// in one transaction when saved.
//
// Objects join by insert(), or by being linked to an object that is already in the context, so
// whatever is reachable from a stored object is stored too. remove() takes an object out at once,
// together with what it owns (cascade), and keeps it readable. Each change restarts a short
// autosave timer; a save that fails keeps every change pending and is tried again later.
//
// With writes on a worker, the GUI thread only takes the pending changes as plain values and a
// writer with its own connection writes them; the outcome comes back by a queued call. At most
// one write is under way; what changes meanwhile is written by the next one, and a failed write
// puts its changes back to pending. save() still writes at once, after the write under way.
class ModelContext : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasChanges READ hasChanges NOTIFY hasChangesChanged)

public:
    struct Options
    {
        bool autosave = true;
        // A change saves after this quiet time, and never later than the longest delay after the
        // first unsaved change.
        Duration autosaveDelay = std::chrono::seconds(1);
        Duration autosaveLongestDelay = std::chrono::seconds(5);
        Duration retryDelay = std::chrono::seconds(5);
        // Whether the automatic saving and saveInBackground() write on a worker thread; otherwise
        // they write on the calling thread, before returning.
        bool writeOnWorker = false;
    };

    // The clock measures the quiet time of the autosave; it must be the scheduler's.
    ModelContext(ModelContainer &container, Scheduler &scheduler, const Clock &clock, Options options,
                 QObject *parent = nullptr);
    ModelContext(ModelContainer &container, Scheduler &scheduler, const Clock &clock, QObject *parent = nullptr)
        : ModelContext(container, scheduler, clock, Options(), parent)
    {
    }
    ~ModelContext() override;

    ModelContainer &container() const { return m_container; }

    // Takes a new object (and everything linked to it) into the context. Objects must be
    // created with new; the context owns them from then on.
    void insert(PersistentModel *object);
    // Removes an object and, first, what it owns; it leaves its owner's list at once.
    void remove(PersistentModel *object);

    // Every object of the type that is in the context, unsaved ones included, removed ones not,
    // in the order they joined the store.
    QList<PersistentModel *> fetchAll(const EntityDescription &entity);

    template <class T>
    QList<T *> fetch(const FetchDescriptor<T> &descriptor = {})
    {
        QList<T *> result;
        for (PersistentModel *object : fetchAll(T::entityDescription())) {
            T *typed = static_cast<T *>(object);
            if (!descriptor.predicate || descriptor.predicate(*typed))
                result.append(typed);
        }
        if (descriptor.sortBy) {
            std::stable_sort(result.begin(), result.end(),
                             [&](const T *a, const T *b) { return descriptor.sortBy(*a, *b); });
        }
        if (descriptor.limit >= 0 && result.size() > descriptor.limit)
            result.resize(descriptor.limit);
        return result;
    }

    // Writes every change now and returns when it is stored: first lets held work complete
    // (see holdWrites) and waits for the write under way. For quitting, and wherever the caller
    // cannot go on before the changes are stored. Its failure is the caller's to report, so it
    // is not logged; the automatic saving retries it and logs each failure of its own.
    StoreResult save();
    // Writes every change made so far without holding up the GUI thread, after the write under
    // way and once no hold is left; the result is that write's. A failed write is retried by the
    // automatic saving.
    QCoro::Task<StoreResult> saveInBackground();
    // Unsaved changes, including those of a write still under way.
    bool hasChanges() const { return m_hasChanges; }
    bool isWriting() const { return m_inFlight.has_value(); }

    // Keeps writes from starting (the automatic saving, saveInBackground) until the hold is
    // released, so that work spread over several turns of the event loop is stored whole or not
    // at all. save() cannot wait: it calls `completeNow`, which must bring the held work to an
    // end at once, and then writes. Returns the hold's key for releaseWrites().
    [[nodiscard]] int holdWrites(std::function<void()> completeNow);
    void releaseWrites(int hold);
    bool writesHeld() const { return !m_holds.isEmpty(); }

signals:
    void objectInserted(tavrino::PersistentModel *object);
    void objectRemoved(tavrino::PersistentModel *object);
    // Any assignment to a value or relationship of an object in the context.
    void objectChanged(tavrino::PersistentModel *object);
    void saved();
    void saveFailed(const tavrino::StoreError &error);
    void hasChangesChanged(bool hasChanges);
    // A write ended or the last hold was released: what waits for writes may go on.
    void writesSettled();

private:
    friend class PersistentModel;

    struct EntityStore
    {
        const EntityDescription *entity = nullptr;
        QHash<qint64, PersistentModel *> objects;
        bool fullyLoaded = false;
        qint64 nextId = 1;
        SqliteStatement selectAll;
        SqliteStatement selectById;
        std::vector<SqliteStatement> selectByOwner; // per inverse
    };

    // What a write under way took from the pending changes, to put it back should it fail.
    struct InFlight
    {
        struct Updated
        {
            PersistentModel *object = nullptr;
            quint64 changedAttributes = 0;
            QVarLengthArray<std::pair<qint64, qint64>, 2> stored; // owner and sequence per inverse
        };
        quint64 generation = 0;
        QList<PersistentModel *> inserted;
        std::vector<Updated> updated;
        QList<PersistentModel *> deleted;
        QFuture<std::optional<StoreError>> future;
    };

    int entityIndex(const EntityDescription &entity) const;
    [[nodiscard]] bool prepareStatements(EntityStore &store);
    void loadAll(int entity);
    PersistentModel *objectById(int entity, qint64 id);
    PersistentModel *materialize(int entity, SqliteStatement &row);
    void loadRelationship(PersistentModel *owner, int relationship);

    void adopt(PersistentModel *object);
    void removeObject(PersistentModel *object);
    void noteChanged(PersistentModel *object);
    void noteListChanged(PersistentModel *owner);
    void changeHappened();
    void updateHasChanges();

    bool hasPendingChanges() const;
    void assignSequences();
    [[nodiscard]] StoreChanges::Row rowOf(PersistentModel *object, quint64 columns) const;
    [[nodiscard]] quint64 changedColumns(const PersistentModel *object) const;
    // Takes the pending changes as values and counts them as stored; m_inFlight keeps what is
    // needed to put them back.
    [[nodiscard]] StoreChanges takeChanges();
    void startBackgroundWrite();
    void waitForWrite();
    void completeHeldWork();
    enum class FailureReport { log, toCallerOnly };
    // Ends the write of `generation` (once, whoever comes first) and reports it.
    void finishWrite(quint64 generation, const std::optional<StoreError> &error,
                     FailureReport report = FailureReport::log);
    [[nodiscard]] StoreResult writeNow(FailureReport report);
    void putBack(const InFlight &flight);
    // Ends when a write ends or the last hold is released. (A signal would do, were it not for
    // awaiters of queued signals that a second emission reaches after they are gone.)
    [[nodiscard]] QFuture<void> nextSettling();
    void announceSettled();
    void scheduleAutosave();
    void autosaveTimerFired();
    void autosaveNow();
    void armAutosave(Duration delay);

    ModelContainer &m_container;
    Scheduler &m_scheduler;
    const Clock &m_clock;
    Options m_options;
    std::vector<EntityStore> m_stores;
    std::unique_ptr<StoreWriter> m_writer;
    // The parent of every object of the context. Its destruction deletes them all in one pass;
    // deleting each child of a parent that lives on searches the parent's list of children,
    // which made closing a large store take time quadratic in its objects.
    std::unique_ptr<QObject> m_objectParent;
    std::optional<InFlight> m_inFlight;
    quint64 m_generation = 0;
    QHash<int, std::function<void()>> m_holds;
    std::vector<QPromise<void>> m_settlingWaiters;
    int m_nextHold = 1;
    QSet<PersistentModel *> m_inserted;
    QSet<PersistentModel *> m_updated;
    QSet<PersistentModel *> m_deleted;
    QSet<PersistentModel *> m_listsChanged;
    bool m_hasChanges = false;
    std::optional<Duration> m_firstUnsavedChange;
    Duration m_lastChange{};
    ScheduledTimer m_autosaveTimer;
    ScheduledTimer m_retryTimer;
    // Declared last: it goes first and waits for the write under way.
    QThreadPool m_writerThread;
};

} // namespace tavrino
