// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/store/EntityDescription.h"
#include "platform/store/StoreError.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace tavrino {

class SqliteDatabase;

// The stored types of one store, its schema version (kept in user_version) and the application
// id that marks a database as ours. Migrations are keyed by the version they start from and run
// inside the opening transaction, one after the other, up to `version`.
class StoreSchema
{
public:
    using Migration = std::function<std::optional<StoreError>(SqliteDatabase &)>;

    StoreSchema(qint32 applicationId, int version, QList<const EntityDescription *> entities,
                QMap<int, Migration> migrations = {});

    qint32 applicationId() const { return m_applicationId; }
    int version() const { return m_version; }
    const QList<const EntityDescription *> &entities() const { return m_entities; }
    const QMap<int, Migration> &migrations() const { return m_migrations; }

    // Position of the entity in the schema, -1 when it is not part of it.
    int indexOf(const EntityDescription &entity) const;
    int indexOf(const QString &entityName) const;

    // The CREATE statements of the current version.
    QStringList createStatements() const;
    // Names of the stored columns of an entity in the order the store reads and writes them:
    // the key, the attributes, then a foreign key and a sequence column per inverse.
    static QStringList columnNames(const EntityDescription &entity);
    static QString sequenceColumn(const EntityDescription::Inverse &inverse);
    static QString keyColumn();
    static QString quoted(const QString &identifier);

private:
    qint32 m_applicationId;
    int m_version;
    QList<const EntityDescription *> m_entities;
    QMap<int, Migration> m_migrations;
};

} // namespace tavrino
