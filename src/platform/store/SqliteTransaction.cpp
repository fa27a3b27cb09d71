// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/store/SqliteTransaction.h"

#include "platform/store/SqliteDatabase.h"

namespace tavrino {

// Ties a write transaction to an object's lifetime: construction begins it, commit() ends it and
// destruction rolls back one still open. A failed begin is kept for commit() to return.
SqliteTransaction::SqliteTransaction(SqliteDatabase &database) : m_database(database)
{
    m_beginError = m_database.execute(QStringLiteral("BEGIN IMMEDIATE"));
    m_open = !m_beginError;
}

SqliteTransaction::~SqliteTransaction()
{
    rollback();
}

std::optional<StoreError> SqliteTransaction::commit()
{
    if (!m_open)
        return m_beginError ? m_beginError : std::optional<StoreError>(m_database.lastError());
    if (auto error = m_database.execute(QStringLiteral("COMMIT"))) {
        // SQLite can leave the transaction open after a failed COMMIT, so it is ended here.
        rollback();
        return error;
    }
    m_open = false;
    return std::nullopt;
}

void SqliteTransaction::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    m_database.execute(QStringLiteral("ROLLBACK"));
}

} // namespace tavrino
