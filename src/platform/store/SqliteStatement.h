// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/store/StoreError.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct sqlite3_stmt;

namespace tavrino {

class SqliteDatabase;

// A prepared statement, finalised when the object goes. Parameters and columns count from 0.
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

    bool isValid() const { return m_statement != nullptr; }

    void bindNull(int index);
    void bindInteger(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindText(int index, const QString &value);
    void bindBlob(int index, const QByteArray &value);

    Step step();
    // Steps through a statement that returns no rows; the error when it fails.
    std::optional<StoreError> run();
    // Ready for new bindings and another run.
    void reset();

    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;

    StoreError lastError() const;

private:
    friend class SqliteDatabase;
    SqliteStatement(sqlite3_stmt *statement, SqliteDatabase *database)
        : m_statement(statement), m_database(database)
    {
    }

    sqlite3_stmt *m_statement = nullptr;
    SqliteDatabase *m_database = nullptr;
};

} // namespace tavrino
