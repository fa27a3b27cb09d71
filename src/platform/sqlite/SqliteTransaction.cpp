// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sqlite/SqliteTransaction.h"

#include "platform/sqlite/SqliteDatabase.h"

#include <tuple>

namespace tavrino {

// Ties a write transaction to the life of an object: the constructor begins it, and commit(),
// rollback() or the destructor ends it. m_open records whether there is still something to end.
// Callers must check beginError() before writing, since without a transaction each statement would
// commit by itself.
SqliteTransaction::SqliteTransaction(SqliteDatabase &database) : m_database(database)
{
    m_beginError = m_database.execute(QStringLiteral("BEGIN IMMEDIATE"));
    m_open = !m_beginError;
}

SqliteTransaction::~SqliteTransaction()
{
    rollback();
}

std::optional<SqliteError> SqliteTransaction::commit()
{
    if (!m_open)
        return m_beginError ? m_beginError : std::optional<SqliteError>(m_database.lastError());
    if (auto error = m_database.execute(QStringLiteral("COMMIT"))) {
        // A failed COMMIT, for instance on a busy database, can leave the transaction open. The
        // error was already copied, so ROLLBACK cannot overwrite it.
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
    // Nothing to report: when ROLLBACK fails, SQLite has already ended the transaction itself.
    std::ignore = m_database.execute(QStringLiteral("ROLLBACK"));
}

} // namespace tavrino
