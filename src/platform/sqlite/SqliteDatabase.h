// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/sqlite/SqliteError.h"

#include <QString>

#include <optional>

struct sqlite3;

namespace tavrino {

class SqliteStatement;

// One open SQLite connection, closed when the object goes. Errors come back as SqliteError values
// carrying SQLite's extended result code and message. The store and the photo index share it.
class SqliteDatabase
{
public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase &&other) noexcept;
    SqliteDatabase &operator=(SqliteDatabase &&other) noexcept;
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    enum class Mode { ReadWrite, ReadOnly };

    // Opens the database file; for reading and writing it is created when missing. A read-only
    // connection never changes the files, not even a stale "-wal" when it closes.
    [[nodiscard]] static std::optional<SqliteError> open(const QString &path, SqliteDatabase &database,
                                                         Mode mode = Mode::ReadWrite);

    [[nodiscard]] bool isOpen() const { return m_handle != nullptr; }
    void close();

    // Runs one or more statements without results.
    [[nodiscard]] std::optional<SqliteError> execute(const QString &sql);
    [[nodiscard]] std::optional<SqliteError> prepare(const QString &sql, SqliteStatement &statement);

    // The first column of the first row of a query, as text; an error when the query fails.
    [[nodiscard]] std::optional<SqliteError> queryText(const QString &sql, QString &result);
    [[nodiscard]] std::optional<SqliteError> queryInteger(const QString &sql, qint64 &result);

    void setBusyTimeout(int milliseconds);

    // The error of the last call on this connection.
    [[nodiscard]] SqliteError lastError(const QString &context = {}) const;

    sqlite3 *handle() const { return m_handle; }

private:
    sqlite3 *m_handle = nullptr;
};

} // namespace tavrino
