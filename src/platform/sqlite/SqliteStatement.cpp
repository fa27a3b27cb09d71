// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sqlite/SqliteStatement.h"

#include "platform/sqlite/SqliteDatabase.h"

#include <sqlite3.h>

#include <cerrno>

namespace tavrino {

// Wraps one prepared statement through its cycle of binding, stepping, reading columns and
// resetting. Callers count parameters from 0 while SQLite counts them from 1, so the bind methods
// add one; columns start at 0 in both and pass through unchanged. Errors are read from the
// SqliteDatabase object that prepared the statement, which must still exist at that point.
SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_statement(other.m_statement), m_database(other.m_database)
{
    other.m_statement = nullptr;
}

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_statement = other.m_statement;
        m_database = other.m_database;
        other.m_statement = nullptr;
    }
    return *this;
}

void SqliteStatement::bindNull(int index)
{
    sqlite3_bind_null(m_statement, index + 1);
}

void SqliteStatement::bindInteger(int index, qint64 value)
{
    sqlite3_bind_int64(m_statement, index + 1, value);
}

void SqliteStatement::bindDouble(int index, double value)
{
    sqlite3_bind_double(m_statement, index + 1, value);
}

void SqliteStatement::bindText(int index, const QString &value)
{
    // An empty text stays an empty text: SQLite binds NULL only for a null pointer.
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, which is needed because utf8
    // dies with this method.
    sqlite3_bind_text(m_statement, index + 1, utf8.isNull() ? "" : utf8.constData(), int(utf8.size()),
                      SQLITE_TRANSIENT);
}

void SqliteStatement::bindBlob(int index, const QByteArray &value)
{
    // A null array is stored as an empty blob, not as NULL; NULL takes bindNull().
    sqlite3_bind_blob(m_statement, index + 1, value.isNull() ? "" : value.constData(), int(value.size()),
                      SQLITE_TRANSIENT);
}

SqliteStatement::Step SqliteStatement::step()
{
    // So that the system's error number after a failure is this step's (see SqliteError).
    errno = 0;
    switch (sqlite3_step(m_statement)) {
    case SQLITE_ROW:
        return Step::Row;
    case SQLITE_DONE:
        return Step::Done;
    default:
        return Step::Error;
    }
}

// After success the statement is not reset, so call reset() before binding again.
std::optional<SqliteError> SqliteStatement::run()
{
    Step result;
    do {
        result = step();
    } while (result == Step::Row);
    if (result == Step::Error) {
        // The error is read before the reset, which is itself another SQLite call.
        SqliteError error = lastError();
        sqlite3_reset(m_statement);
        return error;
    }
    return std::nullopt;
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_statement);
    // sqlite3_reset keeps the bindings. Clearing them makes a parameter that is not bound again
    // NULL instead of the previous run's value.
    sqlite3_clear_bindings(m_statement);
}

// Ask this before reading the column, since a converting read can leave the reported type
// undefined.
bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double SqliteStatement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

QString SqliteStatement::text(int column) const
{
    // The text must be fetched before its length: the fetch may convert the value to UTF-8, and
    // the byte count then refers to that form. NULL gives a null QString.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column));
}

QByteArray SqliteStatement::blob(int column) const
{
    // NULL and a zero-length blob both arrive as a null pointer; only isNull() tells them apart.
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    return QByteArray(data, sqlite3_column_bytes(m_statement, column));
}

SqliteError SqliteStatement::lastError() const
{
    return m_database->lastError();
}

} // namespace tavrino
