// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/store/ModelContext.h"

#include "platform/store/ModelContainer.h"
#include "platform/store/StoreLog.h"
#include "platform/store/StoreWriter.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

#include <limits>
#include <tuple>

namespace tavrino {

namespace {

using Type = EntityDescription::Type;

// The conversion follows the attribute's declared type, not the type SQLite holds for the value,
// so a Boolean is read as an integer and a Uuid as text.
QVariant readColumn(const SqliteStatement &row, int column, Type type)
{
    // NULL is tested before the type, so a missing value becomes an invalid QVariant and stays
    // distinct from 0, false or an empty text.
    if (row.isNull(column))
        return QVariant();
    switch (type) {
    case Type::Text:
        return row.text(column);
    case Type::Integer:
        return row.integer(column);
    case Type::Real:
        return row.real(column);
    case Type::Boolean:
        return row.integer(column) != 0;
    case Type::Uuid:
        return QUuid::fromString(row.text(column));
    case Type::DateTime:
        // The column holds milliseconds since the epoch; the resulting QDateTime is in local time.
        return QDateTime::fromMSecsSinceEpoch(row.integer(column));
    }
    return QVariant();
}

// What a save still waiting learns when its context goes.
StoreResult closedStore()
{
    return StoreError(StoreError::Kind::Other, 0, QStringLiteral("the store was closed"));
}

} // namespace

ModelContext::ModelContext(ModelContainer &container, Scheduler &scheduler, const Clock &clock, Options options,
                           QObject *parent)
    : QObject(parent),
      m_container(container),
      m_scheduler(scheduler),
      m_clock(clock),
      m_options(options),
      m_writer(std::make_unique<StoreWriter>(container)),
      m_objectParent(std::make_unique<QObject>())
{
    // A single thread makes the background writes run strictly one after another on the writer's
    // connection.
    m_writerThread.setMaxThreadCount(1);
    const auto &entities = m_container.schema().entities();
    m_stores.resize(entities.size());
    for (int i = 0; i < entities.size(); ++i) {
        EntityStore &store = m_stores[i];
        store.entity = entities[i];
        // A store that failed to prepare keeps its place in m_stores, because the indexes must go
        // on matching those of the schema. The loaders test isValid() on a statement before they
        // use it.
        if (!prepareStatements(store))
            continue;
        qint64 largest = 0;
        if (const std::optional<SqliteError> error = m_container.database().queryInteger(
                QStringLiteral("SELECT max(%1) FROM %2")
                    .arg(StoreSchema::quoted(StoreSchema::keyColumn()), StoreSchema::quoted(store.entity->name)),
                largest)) {
            // The statements of this entity prepared, so its table can be read; should the read
            // still fail, inserts fail on the key instead of overwriting a row.
            qCWarning(lcStore) << "Could not read the largest key of" << store.entity->name << error->message;
        }
        // A largest key of 41 makes 42 the next one; if largest is still 0, numbering starts at 1.
        // Key 0 is not given out, since a stored owner id of 0 means "no owner".
        store.nextId = largest + 1;
    }
    // Eager loading needs a loop of its own: materialize() follows owners into other entities,
    // whose statements and stores must all be set up by then.
    for (int i = 0; i < int(m_stores.size()); ++i) {
        if (m_stores[i].entity->loadEagerly)
            loadAll(i);
    }
}

// Pending changes are not written here; whoever closes the context has to call save() first to
// keep them. A queued finishWrite() that has not run yet is dropped by Qt together with its
// receiver.
ModelContext::~ModelContext()
{
    // The writer works on values only, but its connection goes with the context.
    m_writerThread.waitForDone();
    // Objects outlive their removal for as long as the context lives; here they all go at once,
    // without undoing their links one by one, while the context is still whole for whoever
    // watches them die.
    for (QObject *child : m_objectParent->children()) {
        if (auto *object = qobject_cast<PersistentModel *>(child))
            object->m_unlinkOnDestruction = false;
    }
    m_objectParent.reset();
}

// Once one prepare fails, the later ones are skipped and the first error is the one logged.
bool ModelContext::prepareStatements(EntityStore &store)
{
    const EntityDescription &entity = *store.entity;
    const QStringList names = StoreSchema::columnNames(entity);
    QStringList quotedNames;
    for (const QString &name : names)
        quotedNames << StoreSchema::quoted(name);
    const QString table = StoreSchema::quoted(entity.name);
    const QString key = StoreSchema::quoted(StoreSchema::keyColumn());
    // The column order is a contract with materialize(): the key first, then the attributes, then
    // an owner and a sequence column for each inverse.
    const QString columns = quotedNames.join(QStringLiteral(", "));

    SqliteDatabase &database = m_container.database();
    std::optional<StoreError> error;
    error = database.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(columns, table, key), store.selectAll);
    if (!error)
        error = database.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(columns, table, key),
                                 store.selectById);
    for (const auto &inverse : entity.inverses) {
        SqliteStatement statement;
        if (!error)
            error = database.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4, %5")
                                         .arg(columns, table, StoreSchema::quoted(inverse.name),
                                              StoreSchema::quoted(StoreSchema::sequenceColumn(inverse)), key),
                                     statement);
        // The statement is added even after an error, when it was never prepared, so that
        // selectByOwner has one entry per inverse and can be indexed by an inverse's number.
        store.selectByOwner.push_back(std::move(statement));
    }
    if (error) {
        qCCritical(lcStore).noquote() << QStringLiteral("Cannot prepare the statements of %1: %2")
                                             .arg(entity.name, error->message);
        return false;
    }
    return true;
}

// Descriptions are compared by address, so a caller has to pass the very instance the schema
// holds; an equal copy is not found. Without assertions the result is -1, which fetchAll() and
// adopt() check before indexing.
int ModelContext::entityIndex(const EntityDescription &entity) const
{
    for (int i = 0; i < int(m_stores.size()); ++i) {
        if (m_stores[i].entity == &entity)
            return i;
    }
    Q_ASSERT_X(false, "ModelContext", "type is not part of the store's schema");
    return -1;
}

void ModelContext::loadAll(int entity)
{
    EntityStore &store = m_stores[entity];
    if (store.fullyLoaded || !store.selectAll.isValid())
        return;
    store.fullyLoaded = true;
    store.selectAll.reset();
    store.objects.reserve(store.objects.size());
    while (store.selectAll.step() == SqliteStatement::Step::Row)
        materialize(entity, store.selectAll);
    // The reset ends the read, so the finished query does not stay open on the connection.
    store.selectAll.reset();
}

// The map of known objects is asked before the database, which keeps one object per row. It also
// holds removed objects, so the result can be one whose state is Deleted.
PersistentModel *ModelContext::objectById(int entity, qint64 id)
{
    EntityStore &store = m_stores[entity];
    if (PersistentModel *known = store.objects.value(id))
        return known;
    if (store.fullyLoaded || !store.selectById.isValid())
        return nullptr;
    store.selectById.reset();
    store.selectById.bindInteger(0, id);
    PersistentModel *object = nullptr;
    if (store.selectById.step() == SqliteStatement::Step::Row)
        object = materialize(entity, store.selectById);
    store.selectById.reset();
    return object;
}

PersistentModel *ModelContext::materialize(int entity, SqliteStatement &row)
{
    EntityStore &store = m_stores[entity];
    const qint64 id = row.integer(0);
    // A known object wins over the row just read; refilling it would overwrite values changed in
    // memory but not saved yet.
    if (PersistentModel *known = store.objects.value(id))
        return known;

    const EntityDescription &description = *store.entity;
    PersistentModel *object = description.createForRow();
    // With two attributes and one inverse, the key is column 0, the attributes are columns 1 and
    // 2, the owner is column 3 and its sequence column 4.
    int column = 1;
    for (int i = 0; i < description.attributes.size(); ++i, ++column)
        object->m_values[i] = readColumn(row, column, description.attributes[i].type);
    object->m_context = this;
    object->m_state = PersistentModel::State::Stored;
    object->m_persistentId = id;
    object->setParent(m_objectParent.get());
    // The object enters the map before its owners are looked up, so an owner chain that leads back
    // to this row finds the object instead of creating a second one.
    store.objects.insert(id, object);

    for (int i = 0; i < description.inverses.size(); ++i, column += 2) {
        PersistentModel::InverseSlot &slot = object->m_inverses[i];
        slot.storedOwnerId = row.isNull(column) ? 0 : row.integer(column);
        slot.storedSequence = row.integer(column + 1);
        // The current and the stored sequence start out equal, so changedColumns() reports no
        // difference for a freshly loaded row.
        slot.sequence = slot.storedSequence;
        if (slot.storedOwnerId != 0) {
            const int ownerEntity = m_container.schema().indexOf(description.inverses[i].ownerEntity);
            slot.owner = objectById(ownerEntity, slot.storedOwnerId);
        }
    }
    return object;
}

void ModelContext::loadRelationship(PersistentModel *owner, int relationship)
{
    PersistentModel::OwnedSlot &slot = owner->m_owned[relationship];
    // An object in state Inserted has no stored children to read. Deleted objects are let through
    // because removeObject() changes the state first and loads the owned lists for its cascade
    // afterwards.
    if (owner->m_state != PersistentModel::State::Stored && owner->m_state != PersistentModel::State::Deleted)
        return;
    const auto &description = owner->m_entity->relationships[relationship];
    const int target = m_container.schema().indexOf(description.targetEntity);
    SqliteStatement &statement = m_stores[target].selectByOwner[description.targetInverse];
    if (!statement.isValid())
        return;
    QList<PersistentModel *> objects;
    statement.reset();
    statement.bindInteger(0, owner->m_persistentId);
    while (statement.step() == SqliteStatement::Step::Row) {
        PersistentModel *object = materialize(target, statement);
        // Rows that moved elsewhere in memory since they were loaded belong to their new owner.
        if (object->m_state != PersistentModel::State::Deleted
            && object->m_inverses[description.targetInverse].owner == owner)
            objects.append(object);
    }
    statement.reset();
    // The query sorts by sequence and then by key, so a to-one relationship keeps the first row in
    // that order.
    if (!description.toMany && objects.size() > 1)
        objects.resize(1);
    // Objects attached in memory before the first read stay after the stored ones.
    for (PersistentModel *object : std::as_const(slot.objects)) {
        // An object attached in memory may also have come back from the query; the test keeps it
        // from appearing twice.
        if (!objects.contains(object))
            objects.append(object);
    }
    slot.objects = objects;
    // A to-many relationship counts as set even when empty, a to-one only while it has an object.
    // removeObject() keeps to the same rule when it empties a to-one slot.
    slot.set = description.toMany || !objects.isEmpty();
}

QList<PersistentModel *> ModelContext::fetchAll(const EntityDescription &entity)
{
    const int index = entityIndex(entity);
    if (index < 0)
        return {};
    loadAll(index);
    // The hash has no order of its own. Keys are handed out in rising order, so sorting them gives
    // the order in which objects joined.
    QList<qint64> ids = m_stores[index].objects.keys();
    std::sort(ids.begin(), ids.end());
    QList<PersistentModel *> result;
    result.reserve(ids.size());
    for (qint64 id : std::as_const(ids)) {
        PersistentModel *object = m_stores[index].objects.value(id);
        if (!object->isDeleted())
            result.append(object);
    }
    return result;
}

void ModelContext::insert(PersistentModel *object)
{
    if (!object)
        return;
    // An object that already belongs to this context passes this test, and adopt() then returns
    // without effect. That includes a removed object, which keeps its context, so inserting it
    // again does not revive it.
    if (object->m_context && object->m_context != this) {
        qCWarning(lcStore) << "An object of another context cannot be inserted";
        return;
    }
    adopt(object);
}

// Takes in everything reachable by recursion, down through the owned objects and up through the
// owners, giving each newcomer a key and a place among the pending inserts.
void ModelContext::adopt(PersistentModel *object)
{
    // This test also ends the recursion: owner and child point at each other, and whichever is
    // reached again already has its context set.
    if (object->m_context)
        return;
    const int index = entityIndex(object->entity());
    if (index < 0)
        return;
    EntityStore &store = m_stores[index];
    object->m_context = this;
    object->m_state = PersistentModel::State::Inserted;
    object->m_persistentId = store.nextId++;
    object->setParent(m_objectParent.get());
    store.objects.insert(object->m_persistentId, object);
    m_inserted.insert(object);
    // Only an object that owns lists has positions to assign; an addition of thousands of items
    // would otherwise make the save's hand-over walk each of them once more.
    if (!object->m_owned.isEmpty())
        m_listsChanged.insert(object);
    changeHappened();
    // Listeners are told before the linked objects are adopted, so objects related to this one may
    // not have a context yet.
    emit objectInserted(object);

    for (const PersistentModel::OwnedSlot &slot : std::as_const(object->m_owned)) {
        for (PersistentModel *related : slot.objects)
            adopt(related);
    }
    for (const PersistentModel::InverseSlot &slot : std::as_const(object->m_inverses)) {
        if (slot.owner)
            adopt(slot.owner);
    }
}

void ModelContext::remove(PersistentModel *object)
{
    if (!object || object->m_context != this || object->isDeleted())
        return;
    removeObject(object);
}

void ModelContext::removeObject(PersistentModel *object)
{
    // The previous state decides below whether a row has to be deleted, so it is kept before being
    // overwritten.
    const PersistentModel::State previous = object->m_state;
    object->m_state = PersistentModel::State::Deleted;
    m_updated.remove(object);
    m_listsChanged.remove(object);
    // An object still in state Inserted has no row, so forgetting it is enough. If its insert is
    // already being written, its state is Stored and it goes to m_deleted, for the next write to
    // delete.
    if (previous == PersistentModel::State::Inserted)
        m_inserted.remove(object);
    else
        m_deleted.insert(object);

    // Leave the owner's list, so that it never shows a removed object.
    for (int i = 0; i < object->m_inverses.size(); ++i) {
        PersistentModel *owner = object->m_inverses[i].owner;
        // During a cascade the owner is already marked Deleted, so its list is left alone and the
        // children stay in it.
        if (owner && !owner->isDeleted()) {
            const int relationship = object->m_entity->inverses[i].ownerRelationship;
            owner->ensureLoaded(relationship);
            PersistentModel::OwnedSlot &slot = owner->m_owned[relationship];
            slot.objects.removeAll(object);
            if (!owner->m_entity->relationships[relationship].toMany && slot.objects.isEmpty())
                slot.set = false;
            // This may put the owner among the updates although none of its own columns changed;
            // takeChanges() drops such an entry when it finds no column to write.
            noteChanged(owner);
            owner->notifyRelationship(relationship);
        }
    }
    changeHappened();
    // The owner's removal is announced before that of the objects it owns, which are still
    // undeleted at this point.
    emit objectRemoved(object);

    // Cascade: what the object owns goes with it; its lists stay readable.
    for (int r = 0; r < object->m_owned.size(); ++r) {
        object->ensureLoaded(r);
        // The loop runs over a copy, because listeners of objectRemoved run inside the recursion
        // and may alter the list.
        const QList<PersistentModel *> owned = object->m_owned[r].objects;
        for (PersistentModel *child : owned) {
            if (!child->isDeleted())
                removeObject(child);
        }
    }
}

// Only a stored object needs an entry in m_updated, since an inserted one is written with all its
// columns anyway. Changes to a deleted object are neither recorded nor announced.
void ModelContext::noteChanged(PersistentModel *object)
{
    if (object->m_state == PersistentModel::State::Stored)
        m_updated.insert(object);
    else if (object->m_state != PersistentModel::State::Inserted)
        return;
    changeHappened();
    emit objectChanged(object);
}

// Only remembers that positions may be out of order; assignSequences() works them out when changes
// are taken. It neither makes a change pending nor arms the autosave.
void ModelContext::noteListChanged(PersistentModel *owner)
{
    if (!owner->isDeleted())
        m_listsChanged.insert(owner);
}

void ModelContext::changeHappened()
{
    // Two times drive the autosave: the last change moves with every call and measures the quiet
    // time, while the first unsaved one stays put until takeChanges() clears it and limits the
    // total delay.
    m_lastChange = m_clock.monotonicNow();
    if (!m_firstUnsavedChange)
        m_firstUnsavedChange = m_lastChange;
    updateHasChanges();
    scheduleAutosave();
}

void ModelContext::updateHasChanges()
{
    // A write under way counts as a change, so the property does not turn false until the data is
    // really stored.
    const bool hasChanges = hasPendingChanges() || m_inFlight;
    if (hasChanges == m_hasChanges)
        return;
    m_hasChanges = hasChanges;
    emit hasChangesChanged(hasChanges);
}

void ModelContext::assignSequences()
{
    // Positions only need to rise along a list; rows whose stored position already fits keep it,
    // so appending or removing an item rewrites no other row.
    for (PersistentModel *owner : std::as_const(m_listsChanged)) {
        if (owner->isDeleted())
            continue;
        for (int r = 0; r < owner->m_owned.size(); ++r) {
            const PersistentModel::OwnedSlot &slot = owner->m_owned[r];
            if (!slot.loaded)
                continue;
            const int inverse = owner->m_entity->relationships[r].targetInverse;
            qint64 previous = std::numeric_limits<qint64>::min();
            for (PersistentModel *child : slot.objects) {
                PersistentModel::InverseSlot &childSlot = child->m_inverses[inverse];
                // A stored position means something only under the same owner; a child moved here
                // from another list needs a new one.
                const bool storedHere = child->m_state == PersistentModel::State::Stored
                    && childSlot.storedOwnerId == owner->m_persistentId;
                // For stored positions 0, 1, 2 with a new item after the first, the new item gets
                // 1 and the following two become 2 and 3. With 5, 6, 7 and a new item in front, it
                // gets 0 and the others keep theirs.
                if (storedHere && childSlot.storedSequence > previous) {
                    childSlot.sequence = childSlot.storedSequence;
                } else {
                    childSlot.sequence = previous == std::numeric_limits<qint64>::min() ? 0 : previous + 1;
                    // An inserted child needs no entry, as its whole row is written anyway.
                    if (child->m_state == PersistentModel::State::Stored)
                        m_updated.insert(child);
                }
                previous = childSlot.sequence;
            }
        }
    }
    m_listsChanged.clear();
}

bool ModelContext::hasPendingChanges() const
{
    return !m_inserted.isEmpty() || !m_updated.isEmpty() || !m_deleted.isEmpty();
}

// The low bits stand for the attributes, followed by two bits per inverse, for owner and sequence.
// With three attributes, the second inverse uses bits 5 and 6. Attributes plus twice the inverses
// must therefore fit in 64 bits.
quint64 ModelContext::changedColumns(const PersistentModel *object) const
{
    const int attributeCount = int(object->m_entity->attributes.size());
    quint64 columns = object->m_changedAttributes;
    for (int i = 0; i < object->m_inverses.size(); ++i) {
        const PersistentModel::InverseSlot &slot = object->m_inverses[i];
        // Comparing with the stored owner, not recording each move, means that a child moved away
        // and back again has no owner change to write.
        if (object->ownerKey(i) != slot.storedOwnerId)
            columns |= quint64(1) << (attributeCount + 2 * i);
        if (slot.sequence != slot.storedSequence)
            columns |= quint64(1) << (attributeCount + 2 * i + 1);
    }
    return columns;
}

// The links alternate owner and sequence, in the same order as the bits that changedColumns() sets
// after the attributes.
StoreChanges::Row ModelContext::rowOf(PersistentModel *object, quint64 columns) const
{
    StoreChanges::Row row;
    row.entity = entityIndex(object->entity());
    row.id = object->m_persistentId;
    row.columns = columns;
    row.attributes = object->m_values;
    for (int i = 0; i < object->m_inverses.size(); ++i) {
        row.links.append(object->ownerKey(i));
        row.links.append(object->m_inverses[i].sequence);
    }
    return row;
}

// The caller must make sure that no write is under way, because m_inFlight is replaced, and must
// end the taken write with finishWrite(), even if there turns out to be nothing to write.
StoreChanges ModelContext::takeChanges()
{
    // This has to come first, since renumbering a list can add children to m_updated.
    assignSequences();
    // Taken changes count as stored at once, so that what changes while they are written is
    // pending again; should the write fail, putBack() undoes this.
    auto settle = [](PersistentModel *object) {
        object->m_state = PersistentModel::State::Stored;
        object->m_changedAttributes = 0;
        for (int i = 0; i < object->m_inverses.size(); ++i) {
            PersistentModel::InverseSlot &slot = object->m_inverses[i];
            slot.storedOwnerId = object->ownerKey(i);
            slot.storedSequence = slot.sequence;
        }
    };
    InFlight flight;
    flight.generation = ++m_generation;
    StoreChanges changes;
    changes.deleted.reserve(m_deleted.size());
    for (PersistentModel *object : std::as_const(m_deleted)) {
        changes.deleted.emplace_back(entityIndex(object->entity()), object->m_persistentId);
        flight.deleted.append(object);
    }
    changes.inserted.reserve(m_inserted.size());
    flight.inserted.reserve(m_inserted.size());
    for (PersistentModel *object : std::as_const(m_inserted)) {
        // All bits are set, so a new row counts every column as changed.
        changes.inserted.push_back(rowOf(object, ~quint64(0)));
        flight.inserted.append(object);
        settle(object);
    }
    for (PersistentModel *object : std::as_const(m_updated)) {
        const quint64 columns = changedColumns(object);
        if (columns == 0)
            continue;
        changes.updated.push_back(rowOf(object, columns));
        // The changed bits and the stored links are copied before settle() overwrites them;
        // putBack() could not restore them otherwise.
        InFlight::Updated entry{object, object->m_changedAttributes, {}};
        for (const PersistentModel::InverseSlot &slot : std::as_const(object->m_inverses))
            entry.stored.append({slot.storedOwnerId, slot.storedSequence});
        flight.updated.push_back(std::move(entry));
        settle(object);
    }
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    // The next change starts a new longest delay instead of inheriting the age of the changes just
    // taken.
    m_firstUnsavedChange.reset();
    m_inFlight = std::move(flight);
    return changes;
}

void ModelContext::putBack(const InFlight &flight)
{
    for (PersistentModel *object : flight.deleted)
        m_deleted.insert(object);
    for (PersistentModel *object : flight.inserted) {
        // Removed meanwhile: it never reached the store, so there is nothing to delete either.
        if (object->isDeleted()) {
            // The removal during the write had put it in m_deleted, because its state was Stored
            // by then.
            m_deleted.remove(object);
            continue;
        }
        object->m_state = PersistentModel::State::Inserted;
        // A change made during the write listed it as an update; the pending insert covers all its
        // columns, and it must not be in both sets.
        m_updated.remove(object);
        m_inserted.insert(object);
    }
    for (const InFlight::Updated &entry : flight.updated) {
        PersistentModel *object = entry.object;
        // Bits are merged, not replaced: if the failed write took attribute 0 and attribute 2
        // changed meanwhile, both are pending again.
        object->m_changedAttributes |= entry.changedAttributes;
        for (int i = 0; i < object->m_inverses.size(); ++i) {
            // With the old stored links back in place, changedColumns() sees the difference to the
            // current ones again.
            object->m_inverses[i].storedOwnerId = entry.stored[i].first;
            object->m_inverses[i].storedSequence = entry.stored[i].second;
        }
        // An object removed during the write is already in m_deleted and must not be updated as
        // well.
        if (object->m_state == PersistentModel::State::Stored)
            m_updated.insert(object);
    }
    if (!m_firstUnsavedChange)
        m_firstUnsavedChange = m_clock.monotonicNow();
}

void ModelContext::finishWrite(quint64 generation, const std::optional<StoreError> &error, FailureReport report)
{
    // The outcome of a background write can arrive twice, from waitForWrite() and from the queued
    // call. The later one finds no write or another generation and does nothing.
    if (!m_inFlight || m_inFlight->generation != generation)
        return;
    // The record is taken out before any signal is emitted, so a listener sees the write as ended
    // and may save again.
    const InFlight flight = std::move(*m_inFlight);
    m_inFlight.reset();
    if (error) {
        putBack(flight);
        updateHasChanges();
        if (report == FailureReport::log)
            qCWarning(lcStore).noquote() << QStringLiteral("Saving the store failed: %1").arg(error->message);
        emit saveFailed(*error);
        if (m_options.autosave) {
            // After a failure the retry timer alone sets the pace; scheduleAutosave() arms nothing
            // while it is active.
            m_autosaveTimer.cancel();
            m_retryTimer = m_scheduler.singleShot(m_options.retryDelay, this, [this] { autosaveNow(); });
        }
    } else {
        updateHasChanges();
        emit saved();
        scheduleAutosave();
    }
    announceSettled();
}

QFuture<void> ModelContext::nextSettling()
{
    QPromise<void> promise;
    QFuture<void> future = promise.future();
    promise.start();
    m_settlingWaiters.push_back(std::move(promise));
    return future;
}

void ModelContext::announceSettled()
{
    // The list is moved out first, so that anyone who starts waiting while these are being
    // finished joins the next round.
    std::vector<QPromise<void>> waiters = std::move(m_settlingWaiters);
    m_settlingWaiters.clear();
    for (QPromise<void> &waiter : waiters)
        waiter.finish();
    emit writesSettled();
}

void ModelContext::startBackgroundWrite()
{
    const auto changes = std::make_shared<const StoreChanges>(takeChanges());
    const quint64 generation = m_inFlight->generation;
    StoreWriter *writer = m_writer.get();
    // The context outlives the write (its destructor waits for the writer's thread), so the
    // outcome can be posted to it from there.
    ModelContext *self = this;
    m_inFlight->future = QtConcurrent::run(&m_writerThread, [self, writer, changes, generation] {
        std::optional<StoreError> error = writer->write(*changes);
        QMetaObject::invokeMethod(
            self, [self, generation, error] { self->finishWrite(generation, error); }, Qt::QueuedConnection);
        // The error travels both ways: the queued call needs the event loop, while waitForWrite()
        // reads it from the future without one.
        return error;
    });
}

void ModelContext::waitForWrite()
{
    if (!m_inFlight)
        return;
    const quint64 generation = m_inFlight->generation;
    // The future is copied, because finishWrite() discards m_inFlight.
    QFuture<std::optional<StoreError>> future = m_inFlight->future;
    future.waitForFinished();
    finishWrite(generation, future.result());
}

void ModelContext::completeHeldWork()
{
    // Each hold's work completes once; the hold stays until its owner releases it.
    const QList<int> holds = m_holds.keys();
    for (int hold : holds) {
        const auto found = m_holds.find(hold);
        if (found == m_holds.end() || !*found)
            continue;
        // The callback is cleared before it runs, so a save() made from inside it does not call it
        // a second time.
        const std::function<void()> completeNow = std::exchange(*found, nullptr);
        completeNow();
    }
}

StoreResult ModelContext::save()
{
    return writeNow(FailureReport::toCallerOnly);
}

StoreResult ModelContext::writeNow(FailureReport report)
{
    m_autosaveTimer.cancel();
    // Held work goes before the write is taken, so that the changes it makes on completion are
    // part of it.
    completeHeldWork();
    // The end of a write may let a waiting saveInBackground() start the next one: both go first.
    while (m_inFlight)
        waitForWrite();
    // Cancelled only after the waiting, since a write that failed there has just armed this timer.
    m_retryTimer.cancel();
    if (!hasPendingChanges())
        return {};
    const StoreChanges changes = takeChanges();
    const quint64 generation = m_inFlight->generation;
    // Pending entries may come down to no column at all. The writer is then not called, but
    // finishWrite() still has to clear m_inFlight.
    const std::optional<StoreError> error = changes.isEmpty() ? std::nullopt : m_writer->write(changes);
    finishWrite(generation, error, report);
    if (error)
        return StoreResult{*error};
    return {};
}

QCoro::Task<StoreResult> ModelContext::saveInBackground()
{
    if (!m_options.writeOnWorker)
        co_return save();
    // The context can be destroyed while the coroutine is suspended, so it is checked through this
    // pointer after each wait.
    QPointer<ModelContext> self(this);
    // Being woken is no promise that the way is free: another waiter may have started a write
    // first, so the conditions are tested again.
    while (m_inFlight || !m_holds.isEmpty()) {
        QFuture<void> settling = nextSettling();
        co_await settling;
        if (!self)
            co_return closedStore();
    }
    if (!hasPendingChanges())
        co_return StoreResult{};
    startBackgroundWrite();
    const quint64 generation = m_inFlight->generation;
    // A copy of the future is needed, as m_inFlight is gone by the time the result is read.
    const QFuture<std::optional<StoreError>> written = m_inFlight->future;
    // The outcome is settled by finishWrite(), never before the GUI thread's next turn, even when
    // the writer is done at once: until then the write counts as under way.
    while (self && m_inFlight && m_inFlight->generation == generation) {
        // Releasing the last hold also wakes this wait, so the loop goes by the generation to tell
        // whether its own write has ended.
        QFuture<void> settling = nextSettling();
        co_await settling;
    }
    if (!self)
        co_return closedStore();
    const std::optional<StoreError> error = written.result();
    if (error)
        co_return StoreResult{*error};
    co_return StoreResult{};
}

int ModelContext::holdWrites(std::function<void()> completeNow)
{
    // Keys only rise, so releasing a hold a second time cannot hit a newer one.
    const int hold = m_nextHold++;
    m_holds.insert(hold, std::move(completeNow));
    return hold;
}

void ModelContext::releaseWrites(int hold)
{
    // An unknown key does nothing, and while other holds remain nothing may start yet.
    if (!m_holds.remove(hold) || !m_holds.isEmpty())
        return;
    // An autosave timer that fired during the hold did nothing, so it has to be armed again here.
    scheduleAutosave();
    announceSettled();
}

void ModelContext::scheduleAutosave()
{
    // One timer for any number of changes: when it fires early it is armed again for the rest
    // of the quiet time, so a change costs no timer of its own.
    if (m_options.autosave && hasPendingChanges() && m_holds.isEmpty() && !m_autosaveTimer.isActive()
        && !m_retryTimer.isActive())
        armAutosave(m_options.autosaveDelay);
}

void ModelContext::armAutosave(Duration delay)
{
    m_autosaveTimer = m_scheduler.singleShot(delay, this, [this] { autosaveTimerFired(); });
}

void ModelContext::autosaveTimerFired()
{
    if (!hasPendingChanges() || !m_holds.isEmpty())
        return;
    const Duration now = m_clock.monotonicNow();
    // With delays of 1 s and 5 s, a first change at 0 s and a last at 0.7 s, the timer fires at 1
    // s with 0.3 s of quiet and is armed for another 0.7 s.
    const Duration quiet = now - m_lastChange;
    const Duration waiting = now - m_firstUnsavedChange.value_or(now);
    if (quiet >= m_options.autosaveDelay || waiting >= m_options.autosaveLongestDelay) {
        autosaveNow();
        return;
    }
    // Both differences are positive here, as the test above has returned otherwise. Under steady
    // changes the second one wins: at 4.8 s with 0.2 s of quiet, the timer is set for 0.2 s, not
    // 0.8 s.
    armAutosave(std::min(m_options.autosaveDelay - quiet, m_options.autosaveLongestDelay - waiting));
}

void ModelContext::autosaveNow()
{
    // A failed save has already logged, told its listeners and armed its own retry. A write
    // under way or a hold schedules the next one when it ends.
    if (!hasPendingChanges() || !m_holds.isEmpty())
        return;
    // Without a worker the write blocks the calling thread and is finished on return. With one, a
    // write under way is left alone, and finishWrite() schedules what is still pending.
    if (!m_options.writeOnWorker)
        std::ignore = writeNow(FailureReport::log);
    else if (!m_inFlight)
        startBackgroundWrite();
}

} // namespace tavrino
