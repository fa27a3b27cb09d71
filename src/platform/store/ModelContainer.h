// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/sqlite/SqliteDatabase.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreSchema.h"

#include <QLoggingCategory>
#include <QString>

#include <memory>

namespace tavrino {

class Clock;

// The one open store: the database `default.store` in a folder the caller gives, in WAL mode with
// foreign keys on, marked with the schema's application id and version.
//
// A store that is unusable (not a database, damaged, another program's, or of a newer schema) is
// moved aside with its companions and replaced by an empty one; the old data stays in the folder.
// Any other failure (locked, permission, a directory in the way, I/O) moves nothing and fails.
class ModelContainer
{
public:
    struct Options
    {
        QString folder;
        // Where the recovery is logged.
        const QLoggingCategory *log = nullptr;
        Clock *clock = nullptr; // names of moved-aside stores; the system clock when unset
        int busyTimeoutMs = 500;
        int keepMovedAside = 3;
    };

    static QString storeFileName() { return QStringLiteral("default.store"); }

    // Creates the folder when missing. Returns no container and sets `error` when the store
    // cannot be opened even after moving an unusable one aside.
    static std::unique_ptr<ModelContainer> open(const StoreSchema &schema, const Options &options, StoreError &error);

    ~ModelContainer();
    ModelContainer(const ModelContainer &) = delete;
    ModelContainer &operator=(const ModelContainer &) = delete;

    const StoreSchema &schema() const { return m_schema; }
    SqliteDatabase &database() { return m_database; }
    // Another connection to the open store, set up as the container's own (foreign keys on, the
    // same durability and busy timeout), for writing from another thread. Safe from any thread.
    [[nodiscard]] std::optional<StoreError> openConnection(SqliteDatabase &database) const;
    QString path() const { return m_path; }
    // The moved-aside store file when this open recovered from an unusable store.
    QString movedAsidePath() const { return m_movedAsidePath; }

private:
    ModelContainer(const StoreSchema &schema, QString path);
    [[nodiscard]] std::optional<StoreError> openOnce();
    [[nodiscard]] static std::optional<StoreError> configure(SqliteDatabase &database);
    [[nodiscard]] std::optional<StoreError> classify(SqliteDatabase &database, bool &empty, qint64 &version);
    [[nodiscard]] std::optional<StoreError> prepareSchema();
    [[nodiscard]] std::optional<StoreError> verifyTables(SqliteDatabase &database);

    StoreSchema m_schema;
    QString m_path;
    QString m_movedAsidePath;
    int m_busyTimeoutMs = 0;
    SqliteDatabase m_database;
};

} // namespace tavrino
