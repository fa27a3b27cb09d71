// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/sqlite/SqliteError.h"

#include <optional>

namespace tavrino {

class SqliteDatabase;

// A write transaction that rolls back unless committed. It takes the write lock at once
// (BEGIN IMMEDIATE), so a busy database fails here rather than halfway through.
class SqliteTransaction
{
public:
    explicit SqliteTransaction(SqliteDatabase &database);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction &) = delete;
    SqliteTransaction &operator=(const SqliteTransaction &) = delete;

    // The error of BEGIN, when the transaction could not start.
    const std::optional<SqliteError> &beginError() const { return m_beginError; }
    [[nodiscard]] std::optional<SqliteError> commit();
    void rollback();

private:
    SqliteDatabase &m_database;
    std::optional<SqliteError> m_beginError;
    bool m_open = false;
};

} // namespace tavrino
