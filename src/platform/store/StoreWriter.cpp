// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/store/StoreWriter.h"

#include "platform/sqlite/SqliteTransaction.h"
#include "platform/store/ModelContainer.h"

#include <QDateTime>
#include <QStringList>
#include <QUuid>

#include <tuple>

namespace tavrino {

namespace {

using Type = EntityDescription::Type;

// Binds a value in the form that literal in StoreSchema.cpp uses: booleans as 1 or 0, dates as
// milliseconds since the epoch, UUIDs without braces. Indexes count from 0.
void bindColumn(SqliteStatement &statement, int index, const QVariant &value, Type type)
{
    // An insert names every column, so a NULL bound here does not fall back to the column's
    // DEFAULT, and a NOT NULL column rejects it.
    if (!value.isValid()) {
        statement.bindNull(index);
        return;
    }
    switch (type) {
    case Type::Text:
        statement.bindText(index, value.toString());
        return;
    case Type::Integer:
        statement.bindInteger(index, value.toLongLong());
        return;
    case Type::Real:
        statement.bindDouble(index, value.toDouble());
        return;
    case Type::Boolean:
        statement.bindInteger(index, value.toBool() ? 1 : 0);
        return;
    case Type::Uuid:
        statement.bindText(index, value.toUuid().toString(QUuid::WithoutBraces));
        return;
    case Type::DateTime: {
        const QDateTime dateTime = value.toDateTime();
        // A variant can be valid while the date in it is not; that is stored as NULL, not as a
        // number.
        if (dateTime.isValid())
            statement.bindInteger(index, dateTime.toMSecsSinceEpoch());
        else
            statement.bindNull(index);
        return;
    }
    }
}

} // namespace

// Keeps a reference, so the container must outlive the writer.
StoreWriter::StoreWriter(const ModelContainer &container) : m_container(container) {}

// Opens the connection and prepares an insert and a delete per entity. The statements are
// collected in a local vector and moved to m_statements only when all are ready, so a non-empty
// m_statements tells write that the connection can be used.
std::optional<StoreError> StoreWriter::open()
{
    if (auto error = m_container.openConnection(m_database))
        return error;
    const auto &entities = m_container.schema().entities();
    // Slot i belongs to entity i of the schema, the index that the changes carry.
    std::vector<Statements> statements(entities.size());
    for (int i = 0; i < entities.size(); ++i) {
        const EntityDescription &entity = *entities[i];
        QStringList columns;
        QStringList placeholders;
        for (const QString &name : StoreSchema::columnNames(entity)) {
            columns << StoreSchema::quoted(name);
            placeholders << QStringLiteral("?");
        }
        const QString table = StoreSchema::quoted(entity.name);
        if (auto error = m_database.prepare(
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table, columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
                statements[i].insert))
            return named(i, error.value());
        if (auto error = m_database.prepare(
                QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, StoreSchema::quoted(StoreSchema::keyColumn())),
                statements[i].remove))
            return named(i, error.value());
    }
    m_statements = std::move(statements);
    return std::nullopt;
}

// Opens on first use, then deletes, inserts and updates in one transaction. An error from a helper
// returns before commit, so no part of the changes is committed.
std::optional<StoreError> StoreWriter::write(const StoreChanges &changes)
{
    if (m_statements.empty()) {
        if (auto error = open()) {
            // The connection may have opened before a prepare failed; closing it lets the next
            // write start over.
            m_statements.clear();
            m_database.close();
            return error;
        }
    }
    SqliteTransaction transaction(m_database);
    if (transaction.beginError())
        return *transaction.beginError();
    for (const auto &[entity, id] : changes.deleted) {
        if (auto error = remove(entity, id))
            return error;
    }
    for (const StoreChanges::Row &row : changes.inserted) {
        if (auto error = insertRow(row))
            return error;
    }
    for (const StoreChanges::Row &row : changes.updated) {
        if (auto error = updateRow(row))
            return error;
    }
    // Deferred owner references are checked at commit, so a missing owner shows up here and not at
    // the insert.
    if (auto error = transaction.commit())
        return StoreError(*error);
    return std::nullopt;
}

std::optional<StoreError> StoreWriter::remove(int entity, qint64 id)
{
    SqliteStatement &statement = m_statements[entity].remove;
    // SQLite takes new bindings on a used statement only after a reset. The reset after the run
    // keeps the statement from staying active into the commit.
    statement.reset();
    statement.bindInteger(0, id);
    const auto error = statement.run();
    statement.reset();
    if (error)
        return named(entity, *error);
    return std::nullopt;
}

std::optional<StoreError> StoreWriter::insertRow(const StoreChanges::Row &row)
{
    SqliteStatement &statement = m_statements[row.entity].insert;
    statement.reset();
    statement.bindInteger(0, row.id);
    // All bits set selects every column; the returned index has no use here.
    std::ignore = bindRow(statement, row, ~quint64(0), 1);
    const auto error = statement.run();
    statement.reset();
    if (error)
        return named(row.entity, *error);
    return std::nullopt;
}

// Prepares one UPDATE per distinct column set and reuses it. `row.columns` needs at least one bit,
// or the SET list would be empty, and its 64 bits cap the columns beside the key.
std::optional<StoreError> StoreWriter::updateRow(const StoreChanges::Row &row)
{
    // Only what changed is written: a reorder touches two columns of each row, not all of them.
    auto found = m_statements[row.entity].updates.find(row.columns);
    if (found == m_statements[row.entity].updates.end()) {
        const EntityDescription &entity = *m_container.schema().entities()[row.entity];
        const QStringList names = StoreSchema::columnNames(entity);
        QStringList assignments;
        // Bit n stands for names[n + 1], since the key has no bit. With pk, title, album and
        // albumSequence, mask 6 sets album and albumSequence and leaves the key at parameter 2.
        for (int column = 0; column < names.size() - 1; ++column) {
            if (row.columns & (quint64(1) << column))
                assignments << StoreSchema::quoted(names[column + 1]) + QStringLiteral(" = ?");
        }
        SqliteStatement statement;
        if (auto error = m_database.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                                .arg(StoreSchema::quoted(entity.name),
                                                     assignments.join(QStringLiteral(", ")),
                                                     StoreSchema::quoted(StoreSchema::keyColumn())),
                                            statement))
            return named(row.entity, *error);
        found = m_statements[row.entity].updates.emplace(row.columns, std::move(statement)).first;
    }
    SqliteStatement &statement = found->second;
    statement.reset();
    // The key comes first in an insert and last in an update.
    statement.bindInteger(bindRow(statement, row, row.columns, 0), row.id);
    const auto error = statement.run();
    statement.reset();
    if (error)
        return named(row.entity, *error);
    return std::nullopt;
}

// `column` counts through attributes and links in columnNames order, while `index` moves only for
// chosen columns, so the parameters stay gapless.
int StoreWriter::bindRow(SqliteStatement &statement, const StoreChanges::Row &row, quint64 columns, int index)
{
    const EntityDescription &entity = *m_container.schema().entities()[row.entity];
    int column = 0;
    for (int i = 0; i < row.attributes.size(); ++i, ++column) {
        if (columns & (quint64(1) << column))
            bindColumn(statement, index++, row.attributes[i], entity.attributes[i].type);
    }
    // Links hold an owner key and a sequence per inverse, so a 0 at an odd place is a real
    // sequence and is bound as 0.
    for (int i = 0; i < row.links.size(); ++i, ++column) {
        if (!(columns & (quint64(1) << column)))
            continue;
        // Even entries are owners, where 0 stands for none.
        if (i % 2 == 0 && row.links[i] == 0)
            statement.bindNull(index++);
        else
            statement.bindInteger(index++, row.links[i]);
    }
    return index;
}

// Puts the entity name before the message and leaves the rest of the error as converted.
StoreError StoreWriter::named(int entity, const SqliteError &error) const
{
    StoreError named(error);
    named.message = QStringLiteral("%1: %2").arg(m_container.schema().entities()[entity]->name, error.message);
    return named;
}

} // namespace tavrino
