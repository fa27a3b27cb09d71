// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/sqlite/SqliteStatement.h"
#include "platform/store/FetchDescriptor.h"
#include "platform/store/PersistentModel.h"
#include "platform/store/StoreResult.h"
#include "platform/system/Clock.h"
#include "platform/system/Scheduler.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <vector>

namespace tavrino {

class ModelContainer;

// The working set of a store on the GUI thread. It keeps one object per row for its whole life
// (an identity map), sees its own unsaved changes in every fetch, and writes all pending changes
// in one transaction when saved.
//
// Objects join by insert(), or by being linked to an object that is already in the context, so
// whatever is reachable from a stored object is stored too. remove() takes an object out at once,
// together with what it owns (cascade), and keeps it readable. Each change restarts a short
// autosave timer; a save that fails keeps every change pending and is tried again later.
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
    // created with new; the context becomes their parent.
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

    StoreResult save();
    bool hasChanges() const { return m_hasChanges; }

signals:
    void objectInserted(tavrino::PersistentModel *object);
    void objectRemoved(tavrino::PersistentModel *object);
    // Any assignment to a value or relationship of an object in the context.
    void objectChanged(tavrino::PersistentModel *object);
    void saved();
    void saveFailed(const QString &error);
    void hasChangesChanged(bool hasChanges);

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
        SqliteStatement insert;
        std::unordered_map<quint64, SqliteStatement> updates; // by the set of columns written
        SqliteStatement remove;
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

    void assignSequences();
    [[nodiscard]] std::optional<StoreError> insertRow(EntityStore &store, PersistentModel *object);
    [[nodiscard]] std::optional<StoreError> updateRow(EntityStore &store, PersistentModel *object);
    void scheduleAutosave();
    void autosaveTimerFired();
    void autosaveNow();
    void armAutosave(Duration delay);

    ModelContainer &m_container;
    Scheduler &m_scheduler;
    const Clock &m_clock;
    Options m_options;
    std::vector<EntityStore> m_stores;
    QSet<PersistentModel *> m_inserted;
    QSet<PersistentModel *> m_updated;
    QSet<PersistentModel *> m_deleted;
    QSet<PersistentModel *> m_listsChanged;
    bool m_hasChanges = false;
    Duration m_firstUnsavedChange{};
    Duration m_lastChange{};
    ScheduledTimer m_autosaveTimer;
    ScheduledTimer m_retryTimer;
};

} // namespace tavrino
