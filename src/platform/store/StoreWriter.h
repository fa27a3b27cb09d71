// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/sqlite/SqliteDatabase.h"
#include "platform/sqlite/SqliteStatement.h"
#include "platform/store/StoreChanges.h"
#include "platform/store/StoreError.h"

#include <optional>
#include <unordered_map>
#include <vector>

namespace tavrino {

class ModelContainer;

// Writes a context's changes through a connection of its own, so that a save can run on a worker
// thread while the GUI thread keeps reading through the container's. Use it from one thread at a
// time; the connection opens on the first write and is opened again after it failed to.
class StoreWriter
{
public:
    explicit StoreWriter(const ModelContainer &container);
    StoreWriter(const StoreWriter &) = delete;
    StoreWriter &operator=(const StoreWriter &) = delete;

    // All of the changes in one transaction, or none of them and the error.
    [[nodiscard]] std::optional<StoreError> write(const StoreChanges &changes);

private:
    struct Statements
    {
        SqliteStatement insert;
        SqliteStatement remove;
        std::unordered_map<quint64, SqliteStatement> updates; // by the set of columns written
    };

    [[nodiscard]] std::optional<StoreError> open();
    [[nodiscard]] std::optional<StoreError> remove(int entity, qint64 id);
    [[nodiscard]] std::optional<StoreError> insertRow(const StoreChanges::Row &row);
    [[nodiscard]] std::optional<StoreError> updateRow(const StoreChanges::Row &row);
    // Binds the row's `columns` from parameter `index` on; the parameter after the last.
    [[nodiscard]] int bindRow(SqliteStatement &statement, const StoreChanges::Row &row, quint64 columns, int index);
    [[nodiscard]] StoreError named(int entity, const SqliteError &error) const;

    const ModelContainer &m_container;
    SqliteDatabase m_database;
    std::vector<Statements> m_statements;
};

} // namespace tavrino
