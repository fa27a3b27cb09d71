// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/sqlite/SqliteError.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct sqlite3_stmt;

namespace tavrino {

class SqliteDatabase;

// A prepared statement, finalised when the object goes. Parameters and columns count from 0, for
// every user of the layer.
class SqliteStatement
{
public:
    enum class Step { Row, Done, Error };

    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    [[nodiscard]] bool isValid() const { return m_statement != nullptr; }

    void bindNull(int index);
    void bindInteger(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindText(int index, const QString &value);
    void bindBlob(int index, const QByteArray &value);

    [[nodiscard]] Step step();
    // Steps through a statement that returns no rows; the error when it fails.
    [[nodiscard]] std::optional<SqliteError> run();
    // Ready for new bindings and another run.
    void reset();

    [[nodiscard]] bool isNull(int column) const;
    [[nodiscard]] qint64 integer(int column) const;
    [[nodiscard]] double real(int column) const;
    [[nodiscard]] QString text(int column) const;
    [[nodiscard]] QByteArray blob(int column) const;

    [[nodiscard]] SqliteError lastError() const;

private:
    friend class SqliteDatabase;
    SqliteStatement(sqlite3_stmt *statement, SqliteDatabase *database) : m_statement(statement), m_database(database) {}

    sqlite3_stmt *m_statement = nullptr;
    SqliteDatabase *m_database = nullptr;
};

} // namespace tavrino
