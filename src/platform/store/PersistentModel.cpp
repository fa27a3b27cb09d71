// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/store/PersistentModel.h"

#include "platform/store/ModelContext.h"
#include "platform/store/RandomUuid.h"

#include <QDateTime>
#include <QHash>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSet>
#include <QUuid>

namespace tavrino {

namespace {

// Applies assignments to a model object's record and links: a write updates the slots, tells the
// context, if there is one, and then emits the NOTIFY signal. A relationship is stored at both
// ends, as the owner's object list and the owned object's owner pointer, so replaceOwned(),
// setOwner() and detachFromOwner() each change both. The owner's slot must be loaded before its
// list is edited, which ensureLoaded() does on demand. Objects that become linked are tied
// together by link(), through a shared context or a QObject parent.
QMetaMethod notifySignalOf(const QMetaObject *metaObject, const QString &propertyName)
{
    // Filled once per class; the notify signal is looked up by the property named like the
    // stored value, so a class needs nothing but its Q_PROPERTY declarations.
    static QHash<const QMetaObject *, QHash<QString, QMetaMethod>> cache;
    auto classIt = cache.find(metaObject);
    if (classIt == cache.end()) {
        QHash<QString, QMetaMethod> notifiers;
        for (int i = 0; i < metaObject->propertyCount(); ++i) {
            const QMetaProperty property = metaObject->property(i);
            if (property.hasNotifySignal())
                notifiers.insert(QString::fromLatin1(property.name()), property.notifySignal());
        }
        classIt = cache.insert(metaObject, notifiers);
    }
    // A name without a notifying property yields an invalid QMetaMethod, and notifyProperty() then
    // emits nothing.
    return classIt->value(propertyName);
}

} // namespace

PersistentModel::PersistentModel(const EntityDescription &entity) : m_entity(&entity)
{
    m_values.reserve(entity.attributes.size());
    for (const auto &attribute : entity.attributes) {
        // Tested before the types, so an optional Uuid without a default stays none instead of
        // getting a random value. Each branch appends exactly one value, which keeps m_values
        // indexed by attribute.
        if (attribute.defaultValue.isValid() || attribute.optional)
            m_values.append(attribute.defaultValue);
        else if (attribute.type == EntityDescription::Type::Uuid)
            m_values.append(randomUuid());
        else if (attribute.type == EntityDescription::Type::DateTime)
            m_values.append(QDateTime()); // every constructor sets its dates from its clock
        else
            m_values.append(QVariant());
    }
    m_owned.resize(entity.relationships.size());
    m_inverses.resize(entity.inverses.size());
}

PersistentModel::PersistentModel(const EntityDescription &entity, RowTag) : m_entity(&entity)
{
    m_values.resize(entity.attributes.size());
    m_owned.resize(entity.relationships.size());
    // A stored row may have related objects that are not read yet, so its first access has to go
    // through ensureLoaded(). A new object keeps the slot's default of loaded, having nothing to
    // fetch.
    for (OwnedSlot &slot : m_owned)
        slot.loaded = false;
    m_inverses.resize(entity.inverses.size());
}

PersistentModel::~PersistentModel()
{
    // A context tears all its objects down at once; only an object destroyed on its own has
    // links to undo.
    if (!m_unlinkOnDestruction)
        return;
    // Both directions are undone, or the owner's list and the owned objects would keep pointers to
    // freed memory. No change is noted and no signal is emitted here.
    for (int i = 0; i < m_inverses.size(); ++i) {
        if (PersistentModel *ownerObject = m_inverses[i].owner)
            ownerObject->m_owned[m_entity->inverses[i].ownerRelationship].objects.removeAll(this);
    }
    for (int r = 0; r < m_owned.size(); ++r) {
        const int inverse = m_entity->relationships[r].targetInverse;
        for (PersistentModel *object : std::as_const(m_owned[r].objects)) {
            if (object->m_inverses[inverse].owner == this)
                object->m_inverses[inverse].owner = nullptr;
        }
    }
}

void PersistentModel::setValue(int attribute, const QVariant &value)
{
    m_values[attribute] = value;
    // Attribute 3 sets bit 3, the value 8; the index must stay below 64 for the shift to be
    // defined.
    m_changedAttributes |= quint64(1) << attribute;
    markChanged();
    notifyAttribute(attribute);
}

PersistentModel *PersistentModel::relatedObject(int relationship) const
{
    ensureLoaded(relationship);
    const OwnedSlot &slot = m_owned[relationship];
    return slot.objects.isEmpty() ? nullptr : slot.objects.first();
}

std::optional<QList<PersistentModel *>> PersistentModel::relatedObjects(int relationship) const
{
    ensureLoaded(relationship);
    const OwnedSlot &slot = m_owned[relationship];
    if (!slot.set)
        return std::nullopt;
    return slot.objects;
}

void PersistentModel::setRelatedObject(int relationship, PersistentModel *object)
{
    QList<PersistentModel *> objects;
    if (object)
        objects.append(object);
    // A null object gives an empty list with the slot not set, so the to-one relationship reads as
    // none.
    replaceOwned(relationship, objects, object != nullptr);
    markChanged();
    notifyRelationship(relationship);
}

void PersistentModel::setRelatedObjects(int relationship, const std::optional<QList<PersistentModel *>> &objects)
{
    replaceOwned(relationship, objects.value_or(QList<PersistentModel *>()), objects.has_value());
    markChanged();
    notifyRelationship(relationship);
}

void PersistentModel::setOwner(int inverse, PersistentModel *newOwner)
{
    InverseSlot &slot = m_inverses[inverse];
    // Assigning the current owner again leaves the object's place in the list alone, but still
    // marks it changed and notifies.
    if (newOwner != slot.owner) {
        // Leaving the old owner first keeps the object out of two lists at once. With a null new
        // owner this is the whole move.
        detachFromOwner(inverse);
        if (newOwner) {
            const int relationship = m_entity->inverses[inverse].ownerRelationship;
            // The append below must extend the loaded list, not a slot that still waits for its
            // stored objects.
            newOwner->ensureLoaded(relationship);
            OwnedSlot &ownerSlot = newOwner->m_owned[relationship];
            // A to-one slot holds a single object: if it held A and B arrives, A loses its owner
            // and is notified, then the list becomes just B.
            if (!newOwner->m_entity->relationships[relationship].toMany) {
                for (PersistentModel *previous : std::as_const(ownerSlot.objects)) {
                    previous->m_inverses[inverse].owner = nullptr;
                    previous->markChanged();
                    previous->notifyInverse(inverse);
                }
                ownerSlot.objects.clear();
            }
            ownerSlot.objects.append(this);
            ownerSlot.set = true;
            m_inverses[inverse].owner = newOwner;
            newOwner->link(this);
            if (newOwner->m_context)
                newOwner->m_context->noteListChanged(newOwner);
            newOwner->markChanged();
            newOwner->notifyRelationship(relationship);
        }
    }
    markChanged();
    notifyInverse(inverse);
}

void PersistentModel::ensureLoaded(int relationship) const
{
    OwnedSlot &slot = m_owned[relationship];
    if (slot.loaded)
        return;
    // Set before the call, so that reading the same relationship during the load returns at once
    // instead of recursing.
    slot.loaded = true;
    if (m_context)
        m_context->loadRelationship(const_cast<PersistentModel *>(this), relationship);
}

void PersistentModel::replaceOwned(int relationship, QList<PersistentModel *> objects, bool set)
{
    ensureLoaded(relationship);
    const int inverse = m_entity->relationships[relationship].targetInverse;

    // A list holds each object once, in the order of its first mention.
    QSet<PersistentModel *> incoming;
    incoming.reserve(objects.size());
    // Nulls are dropped too: A, null, B, A becomes A, B. The set then serves to tell which
    // previous objects stay.
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                 [&](PersistentModel *object) {
                                     if (!object || incoming.contains(object))
                                         return true;
                                     incoming.insert(object);
                                     return false;
                                 }),
                  objects.end());

    OwnedSlot &slot = m_owned[relationship];
    // A copy, because the notifications in the loop run connected code directly, which may change
    // the slot.
    const QList<PersistentModel *> previous = slot.objects;
    for (PersistentModel *object : previous) {
        if (!incoming.contains(object) && object->m_inverses[inverse].owner == this) {
            object->m_inverses[inverse].owner = nullptr;
            object->markChanged();
            object->notifyInverse(inverse);
        }
    }
    QList<PersistentModel *> moved;
    // Going from A, B to B, C releases A above, leaves B's owner untouched and moves only C, which
    // first leaves any other owner's list.
    for (PersistentModel *object : std::as_const(objects)) {
        if (object->m_inverses[inverse].owner != this) {
            object->detachFromOwner(inverse);
            object->m_inverses[inverse].owner = this;
            moved.append(object);
        }
    }
    // The slot may have been touched while detaching from this same owner; the new list wins.
    OwnedSlot &updated = m_owned[relationship];
    updated.objects = objects;
    updated.set = set;
    // Arrivals are linked and announced only once the list is stored, so their handlers find both
    // ends in place.
    for (PersistentModel *object : std::as_const(moved)) {
        link(object);
        object->markChanged();
        object->notifyInverse(inverse);
    }
    if (m_context)
        m_context->noteListChanged(this);
}

void PersistentModel::detachFromOwner(int inverse)
{
    PersistentModel *ownerObject = m_inverses[inverse].owner;
    if (!ownerObject)
        return;
    const int relationship = m_entity->inverses[inverse].ownerRelationship;
    ownerObject->ensureLoaded(relationship);
    OwnedSlot &slot = ownerObject->m_owned[relationship];
    slot.objects.removeAll(this);
    // An emptied to-one relationship becomes none, while an emptied to-many one stays set and
    // reads as an empty list.
    if (!ownerObject->m_entity->relationships[relationship].toMany && slot.objects.isEmpty())
        slot.set = false;
    m_inverses[inverse].owner = nullptr;
    if (ownerObject->m_context)
        ownerObject->m_context->noteListChanged(ownerObject);
    ownerObject->markChanged();
    ownerObject->notifyRelationship(relationship);
}

void PersistentModel::link(PersistentModel *other)
{
    // The side with a context draws the other into it. With no context on either side, the other
    // becomes a child unless it already has a parent; two objects that both have contexts are left
    // as they are.
    if (m_context && !other->m_context)
        m_context->adopt(other);
    else if (!m_context && other->m_context)
        other->m_context->adopt(this);
    else if (!m_context && !other->parent())
        other->setParent(this);
}

void PersistentModel::markChanged()
{
    if (m_context)
        m_context->noteChanged(this);
}

void PersistentModel::notifyProperty(const QString &name)
{
    const QMetaMethod signal = notifySignalOf(metaObject(), name);
    // A direct connection emits before invoke() returns, so callers must have their slots
    // consistent by then.
    if (signal.isValid())
        signal.invoke(this, Qt::DirectConnection);
}

void PersistentModel::notifyAttribute(int attribute)
{
    notifyProperty(m_entity->attributes[attribute].name);
}

void PersistentModel::notifyRelationship(int relationship)
{
    notifyProperty(m_entity->relationships[relationship].name);
}

void PersistentModel::notifyInverse(int inverse)
{
    notifyProperty(m_entity->inverses[inverse].name);
}

} // namespace tavrino
