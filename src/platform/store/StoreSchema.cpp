// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/store/StoreSchema.h"

#include <QDateTime>
#include <QStringList>
#include <QUuid>

namespace tavrino {

namespace {

// Turns entity descriptions into SQLite tables and names. createStatements builds attribute
// columns from sqlType and defaultClause, which renders given defaults through literal.
// columnNames lists the same columns in the same order, and StoreWriter binds its parameters by
// that order, so the two must change together. Dates are stored as integer milliseconds and UUIDs
// as text without braces, and both forms must match what StoreWriter binds.
QString sqlType(EntityDescription::Type type)
{
    switch (type) {
    case EntityDescription::Type::Text:
    case EntityDescription::Type::Uuid:
        return QStringLiteral("TEXT");
    case EntityDescription::Type::Integer:
    case EntityDescription::Type::Boolean:
    case EntityDescription::Type::DateTime:
        return QStringLiteral("INTEGER");
    case EntityDescription::Type::Real:
        return QStringLiteral("REAL");
    }
    return QStringLiteral("BLOB");
}

// Writes a value as SQL text, since a DEFAULT clause cannot take a bound parameter. The forms
// equal those of bindColumn in StoreWriter.cpp, so a defaulted value reads like a written one.
QString literal(const QVariant &value, EntityDescription::Type type)
{
    switch (type) {
    case EntityDescription::Type::Integer:
        return QString::number(value.toLongLong());
    case EntityDescription::Type::Boolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case EntityDescription::Type::Real:
        // Seventeen significant digits bring a double back unchanged.
        return QString::number(value.toDouble(), 'g', 17);
    case EntityDescription::Type::Uuid:
        return QLatin1Char('\'') + value.toUuid().toString(QUuid::WithoutBraces) + QLatin1Char('\'');
    case EntityDescription::Type::DateTime:
        return QString::number(value.toDateTime().toMSecsSinceEpoch());
    case EntityDescription::Type::Text:
        break;
    }
    QString text = value.toString();
    // A quote inside the text is doubled, so it's becomes 'it''s'.
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// Optional attributes stay nullable and get a default only when one is given. Required ones are
// NOT NULL, with the given default, a generated one for Uuid and DateTime, or none, in which case
// an insert that omits the column fails.
QString defaultClause(const EntityDescription::Attribute &attribute)
{
    if (attribute.optional) {
        if (attribute.defaultValue.isValid())
            return QStringLiteral(" DEFAULT ") + literal(attribute.defaultValue, attribute.type);
        return {};
    }
    if (attribute.defaultValue.isValid())
        return QStringLiteral(" NOT NULL DEFAULT ") + literal(attribute.defaultValue, attribute.type);
    switch (attribute.type) {
    // randomblob(2) yields four hex digits and substr from 2 drops the first, leaving room for the
    // fixed `4` and for the digit picked from 89ab.
    case EntityDescription::Type::Uuid:
        // A version 4 UUID in its canonical text form.
        return QStringLiteral(
            " NOT NULL DEFAULT (lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4'"
            " || substr(lower(hex(randomblob(2))), 2) || '-' || substr('89ab', 1 + (abs(random()) % 4), 1)"
            " || substr(lower(hex(randomblob(2))), 2) || '-' || lower(hex(randomblob(6))))");
    case EntityDescription::Type::DateTime:
        // 2440587.5 is the Julian day of the Unix epoch: 2440589.0 gives 1.5 days, or 129600000
        // ms.
        return QStringLiteral(" NOT NULL DEFAULT (CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER))");
    default:
        return QStringLiteral(" NOT NULL");
    }
}

} // namespace

// Keeps the pointers, not copies, so the descriptions must outlive the schema. The checks run only
// where Q_ASSERT_X is enabled.
StoreSchema::StoreSchema(qint32 applicationId, int version, QList<const EntityDescription *> entities,
                         QMap<int, Migration> migrations)
    : m_applicationId(applicationId),
      m_version(version),
      m_entities(std::move(entities)),
      m_migrations(std::move(migrations))
{
    for (const EntityDescription *entity : std::as_const(m_entities)) {
        for (const auto &relationship : entity->relationships)
            Q_ASSERT_X(indexOf(relationship.targetEntity) >= 0, "StoreSchema", "relationship to an unknown type");
        for (const auto &inverse : entity->inverses)
            Q_ASSERT_X(indexOf(inverse.ownerEntity) >= 0, "StoreSchema", "inverse of an unknown type");
    }
}

// Compares addresses, so a copy of a description is not found.
int StoreSchema::indexOf(const EntityDescription &entity) const
{
    for (int i = 0; i < m_entities.size(); ++i) {
        if (m_entities[i] == &entity)
            return i;
    }
    return -1;
}

int StoreSchema::indexOf(const QString &entityName) const
{
    for (int i = 0; i < m_entities.size(); ++i) {
        if (m_entities[i]->name == entityName)
            return i;
    }
    return -1;
}

QString StoreSchema::keyColumn()
{
    return QStringLiteral("pk");
}

// Doubles inner quotes: a"b becomes "a""b". Quoting also lets SQL keywords serve as names.
QString StoreSchema::quoted(const QString &identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString StoreSchema::sequenceColumn(const EntityDescription::Inverse &inverse)
{
    return inverse.name + QStringLiteral("Sequence");
}

QStringList StoreSchema::columnNames(const EntityDescription &entity)
{
    QStringList names{keyColumn()};
    for (const auto &attribute : entity.attributes)
        names << attribute.name;
    // One attribute title and one inverse album give pk, title, album, albumSequence.
    for (const auto &inverse : entity.inverses)
        names << inverse.name << sequenceColumn(inverse);
    return names;
}

// SQLite accepts a reference to a table not yet created, so entity order is free; the indexes must
// follow their own CREATE TABLE.
QStringList StoreSchema::createStatements() const
{
    QStringList statements;
    for (const EntityDescription *entity : m_entities) {
        QStringList columns{quoted(keyColumn()) + QStringLiteral(" INTEGER PRIMARY KEY")};
        for (const auto &attribute : entity->attributes)
            columns << quoted(attribute.name) + QLatin1Char(' ') + sqlType(attribute.type) + defaultClause(attribute);
        QStringList indexes;
        // Deleting an owner deletes its rows where the connection enforces foreign keys; the index
        // spares that lookup a full scan.
        for (const auto &inverse : entity->inverses) {
            // Deferred, so that one save may write owners and owned rows in any order.
            columns << quoted(inverse.name) + QStringLiteral(" INTEGER REFERENCES ") + quoted(inverse.ownerEntity)
                    + QLatin1Char('(') + quoted(keyColumn())
                    + QStringLiteral(") ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED");
            columns << quoted(sequenceColumn(inverse)) + QStringLiteral(" INTEGER NOT NULL DEFAULT 0");
            // The sequence stays out of the index, so that a reorder rewrites no index entries.
            indexes << QStringLiteral("CREATE INDEX %1 ON %2(%3)")
                           .arg(quoted(entity->name + QLatin1Char('_') + inverse.name), quoted(entity->name),
                                quoted(inverse.name));
        }
        statements << QStringLiteral("CREATE TABLE %1 (%2)")
                          .arg(quoted(entity->name), columns.join(QStringLiteral(", ")));
        statements << indexes;
    }
    return statements;
}

} // namespace tavrino
