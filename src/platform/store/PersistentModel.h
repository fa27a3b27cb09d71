// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/store/EntityDescription.h"

#include <QList>
#include <QObject>
#include <QVariant>

#include <optional>

namespace tavrino {

class ModelContext;

// The base of every stored object. Its persistent values live in a backing record laid out by
// the class's EntityDescription; every assignment writes the record, marks the object changed
// in its context and emits the NOTIFY signal of the Q_PROPERTY named like the attribute or
// relationship, with no equality test. Objects are compared by identity only.
//
// Ownership: an object in a context is owned by the context (through a parent, so that QML never
// takes it over) and lives as long as the context, also after it was removed (then isDeleted()
// is true and its values stay readable). An object outside a context is owned by its creator;
// objects it links to that have no parent become its children. Linking an object outside a
// context with one inside puts both in that context.
class PersistentModel : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Detached, // not in a context
        Inserted, // in a context, not yet saved
        Stored,   // in a context and in the store
        Deleted,  // removed from its context
    };

    ~PersistentModel() override;

    const EntityDescription &entity() const { return *m_entity; }
    ModelContext *modelContext() const { return m_context; }
    State state() const { return m_state; }
    bool isDeleted() const { return m_state == State::Deleted; }
    // The store's identifier of the object: unique per type, given when it joins a context and
    // never reused; 0 before.
    qint64 persistentId() const { return m_persistentId; }

protected:
    struct RowTag
    {
    };

    // A new object: a record holding the description's defaults.
    explicit PersistentModel(const EntityDescription &entity);
    // An object for a stored row: the store fills the record.
    PersistentModel(const EntityDescription &entity, RowTag);

    const QVariant &value(int attribute) const { return m_values[attribute]; }
    void setValue(int attribute, const QVariant &value);

    // Owned relationships. Reading a stored object's relationship loads it on first use.
    PersistentModel *relatedObject(int relationship) const;
    std::optional<QList<PersistentModel *>> relatedObjects(int relationship) const;
    void setRelatedObject(int relationship, PersistentModel *object);
    void setRelatedObjects(int relationship, const std::optional<QList<PersistentModel *>> &objects);

    // The owner through an inverse; setting it moves the object to the end of the new owner's
    // list (or makes it the owner's to-one object).
    PersistentModel *owner(int inverse) const { return m_inverses[inverse].owner; }
    void setOwner(int inverse, PersistentModel *owner);

private:
    friend class ModelContext;

    struct OwnedSlot
    {
        bool loaded = true; // false until a stored object's relationship is read
        bool set = false;   // a to-many relationship can be none as well as an empty list
        QList<PersistentModel *> objects;
    };

    struct InverseSlot
    {
        PersistentModel *owner = nullptr;
        qint64 sequence = 0;
        qint64 storedOwnerId = 0; // what the store holds, 0 for none
        qint64 storedSequence = 0;
    };

    // The key of the owner through `inverse` as the store holds it: 0 for none or a removed one.
    qint64 ownerKey(int inverse) const
    {
        const PersistentModel *owner = m_inverses[inverse].owner;
        return owner && !owner->isDeleted() ? owner->m_persistentId : 0;
    }
    void ensureLoaded(int relationship) const;
    void replaceOwned(int relationship, QList<PersistentModel *> objects, bool set);
    void detachFromOwner(int inverse);
    void link(PersistentModel *other);
    void markChanged();
    void notifyProperty(const QString &name);
    void notifyAttribute(int attribute);
    void notifyRelationship(int relationship);
    void notifyInverse(int inverse);

    const EntityDescription *m_entity;
    ModelContext *m_context = nullptr;
    bool m_unlinkOnDestruction = true;
    State m_state = State::Detached;
    qint64 m_persistentId = 0;
    QList<QVariant> m_values;
    quint64 m_changedAttributes = 0; // one bit per attribute assigned since the last save
    mutable QList<OwnedSlot> m_owned;
    QList<InverseSlot> m_inverses;
};

} // namespace tavrino
