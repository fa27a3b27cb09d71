// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sqlite/SqliteDatabase.h"

#include "platform/sqlite/SqliteStatement.h"

#include <sqlite3.h>

#include <cerrno>

namespace tavrino {

// Owns one sqlite3 connection and turns SQLite's result codes into SqliteError values. open()
// fills a caller's object, execute() and prepare() run SQL on it, and the two query helpers
// combine prepare() with a short-lived statement. The calls that may fail clear errno first,
// because SqliteError::systemCodeOf() can fall back on it. An error therefore has to be read
// straight after the failing call, before anything else uses the connection.
SqliteDatabase::~SqliteDatabase()
{
    close();
}

SqliteDatabase::SqliteDatabase(SqliteDatabase &&other) noexcept : m_handle(other.m_handle)
{
    other.m_handle = nullptr;
}

// Statements prepared earlier point to the SqliteDatabase object, not to its handle, so a move
// does not take them along.
SqliteDatabase &SqliteDatabase::operator=(SqliteDatabase &&other) noexcept
{
    if (this != &other) {
        close();
        m_handle = other.m_handle;
        other.m_handle = nullptr;
    }
    return *this;
}

std::optional<SqliteError> SqliteDatabase::open(const QString &path, SqliteDatabase &database, Mode mode)
{
    // Whatever the object held is closed first, so after a failed open it is closed rather than
    // still on the old file.
    database.close();
    sqlite3 *handle = nullptr;
    const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    errno = 0;
    // With NOMUTEX SQLite does no locking for the connection, so only one thread at a time may use
    // it and its statements.
    const int result = sqlite3_open_v2(path.toUtf8().constData(), &handle, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK) {
        SqliteError error;
        // Extended codes are not switched on yet, so the code is asked for explicitly. The handle
        // is null only when SQLite could not allocate it.
        error.code = handle ? sqlite3_extended_errcode(handle) : result;
        error.message = QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(result));
        error.systemCode = SqliteError::systemCodeOf(handle, error.code);
        // A failed open can still hand out a handle. It is closed only after its code and message
        // were copied.
        sqlite3_close_v2(handle);
        return error;
    }
    sqlite3_extended_result_codes(handle, 1);
    database.m_handle = handle;
    return std::nullopt;
}

void SqliteDatabase::close()
{
    if (m_handle) {
        // The v2 close defers the real closing until the last statement is finalised, so a
        // statement may outlive this call.
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
    }
}

std::optional<SqliteError> SqliteDatabase::execute(const QString &sql)
{
    char *message = nullptr;
    errno = 0;
    if (sqlite3_exec(m_handle, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return std::nullopt;
    SqliteError error = lastError();
    if (message) {
        error.message = QString::fromUtf8(message);
        // The text from sqlite3_exec belongs to the caller and must be freed once copied.
        sqlite3_free(message);
    }
    return error;
}

std::optional<SqliteError> SqliteDatabase::prepare(const QString &sql, SqliteStatement &statement)
{
    sqlite3_stmt *handle = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    errno = 0;
    // PERSISTENT tells SQLite that the statement will be kept for reuse. Only the first statement
    // in the text is compiled, as no tail pointer is taken.
    if (sqlite3_prepare_v3(m_handle, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &handle, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(handle);
        return lastError();
    }
    statement = SqliteStatement(handle, this);
    return std::nullopt;
}

// No row, a NULL and an empty text all give an empty result. On an error the result is left
// untouched.
std::optional<SqliteError> SqliteDatabase::queryText(const QString &sql, QString &result)
{
    SqliteStatement statement;
    if (auto error = prepare(sql, statement))
        return error;
    switch (statement.step()) {
    case SqliteStatement::Step::Row:
        result = statement.text(0);
        return std::nullopt;
    case SqliteStatement::Step::Done:
        result.clear();
        return std::nullopt;
    case SqliteStatement::Step::Error:
        break;
    }
    return statement.lastError();
}

// Works like queryText(), with 0 for both no row and NULL.
std::optional<SqliteError> SqliteDatabase::queryInteger(const QString &sql, qint64 &result)
{
    SqliteStatement statement;
    if (auto error = prepare(sql, statement))
        return error;
    switch (statement.step()) {
    case SqliteStatement::Step::Row:
        result = statement.integer(0);
        return std::nullopt;
    case SqliteStatement::Step::Done:
        result = 0;
        return std::nullopt;
    case SqliteStatement::Step::Error:
        break;
    }
    return statement.lastError();
}

void SqliteDatabase::setBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(m_handle, milliseconds);
}

// On a closed database the code stays 0 and only the message tells of the failure.
SqliteError SqliteDatabase::lastError(const QString &context) const
{
    SqliteError error;
    if (!m_handle) {
        error.message = QStringLiteral("database is not open");
        return error;
    }
    error.code = sqlite3_extended_errcode(m_handle);
    error.message = QString::fromUtf8(sqlite3_errmsg(m_handle));
    error.systemCode = SqliteError::systemCodeOf(m_handle, error.code);
    if (!context.isEmpty())
        error.message = context + QStringLiteral(": ") + error.message;
    return error;
}

} // namespace tavrino
