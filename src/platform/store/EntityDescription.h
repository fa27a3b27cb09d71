// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

namespace tavrino {

class PersistentModel;

// How one stored type maps onto its table. Each stored class describes itself once (a static
// description); the store builds the table, loads rows and writes changes from it.
//
// Relationships are declared on the owning side. The owned objects carry the inverse, a to-one
// reference to their owner, which the table keeps as a foreign key column (ON DELETE CASCADE)
// next to a sequence column holding the object's position in the owner's list.
struct EntityDescription
{
    enum class Type { Text, Integer, Real, Boolean, Uuid, DateTime };

    struct Attribute
    {
        QString name;
        Type type = Type::Text;
        // Invalid means none (only for optional attributes). Uuid and DateTime attributes without
        // a default get a new random UUID and the current time in the table's DEFAULT clause.
        QVariant defaultValue;
        bool optional = false;
    };

    struct Relationship
    {
        QString name;
        QString targetEntity;
        int targetInverse = 0; // index into the target's inverses
        bool toMany = false;
    };

    struct Inverse
    {
        QString name; // also the foreign key column
        QString ownerEntity;
        int ownerRelationship = 0; // index into the owner's relationships
    };

    QString name; // also the table
    QList<Attribute> attributes;
    QList<Relationship> relationships;
    QList<Inverse> inverses;
    // Rows of eager types are all loaded when a context opens; the rest load on first use.
    bool loadEagerly = false;
    // An empty object that the store fills from a row.
    std::function<PersistentModel *()> createForRow;
};

} // namespace tavrino
