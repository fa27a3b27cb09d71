// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/store/ModelContainer.h"

#include "platform/sqlite/SqliteStatement.h"
#include "platform/sqlite/SqliteTransaction.h"
#include "platform/store/StoreLog.h"
#include "platform/store/StoreQuarantine.h"
#include "platform/system/Clock.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace tavrino {

namespace {

// Opens the store file, judges whether it is usable, and creates or migrates its tables. open()
// calls openOnce(), which classifies an existing file through a read-only probe and then lets
// prepareSchema() work on the lasting connection. If the failure marks the store as unusable, the
// file is moved aside and openOnce() runs once more on the vacant path. classify() hands back
// whether the database is empty and its version, from which prepareSchema() chooses between
// creating and migrating.
StoreError storeError(StoreError::Kind kind, const QString &message)
{
    StoreError error;
    error.kind = kind;
    error.message = message;
    return error;
}

} // namespace

ModelContainer::ModelContainer(const StoreSchema &schema, QString path) : m_schema(schema), m_path(std::move(path)) {}

ModelContainer::~ModelContainer() = default;

std::unique_ptr<ModelContainer> ModelContainer::open(const StoreSchema &schema, const Options &options,
                                                     StoreError &error)
{
    if (!QDir().mkpath(options.folder)) {
        error = storeError(StoreError::Kind::Other,
                           QStringLiteral("could not create the folder %1").arg(options.folder));
        return nullptr;
    }
    const QString path = QDir(options.folder).filePath(storeFileName());
    std::unique_ptr<ModelContainer> container(new ModelContainer(schema, path));
    // Must be set before openOnce(), which applies it to both the probe and the lasting
    // connection.
    container->m_busyTimeoutMs = options.busyTimeoutMs;
    auto failure = container->openOnce();
    if (!failure)
        return container;
    if (!failure->isUnusableStore()) {
        error = *failure;
        return nullptr;
    }

    const QLoggingCategory &log = options.log ? *options.log : lcStore();
    qCCritical(log).noquote() << QStringLiteral(
                                     "ModelContainer creation failed: %1. Moving old store aside and retrying…")
                                     .arg(failure->message);
    // No connection may be open on the file while it is being moved.
    container->m_database.close();
    const Clock &clock = options.clock ? *options.clock : Clock::system();
    StoreQuarantine quarantine(path, options.keepMovedAside);
    if (auto moveError = quarantine.moveAside(clock.now(), &container->m_movedAsidePath)) {
        error = *moveError;
        return nullptr;
    }
    // There is a single retry; a second failure of any kind goes to the caller without another
    // move.
    if (auto retryError = container->openOnce()) {
        error = *retryError;
        return nullptr;
    }
    return container;
}

// Neither classifies nor migrates, since open() has already done so for this file. WAL mode is
// recorded in the file and needs no repeating, unlike the settings in configure(), which belong to
// a connection.
std::optional<StoreError> ModelContainer::openConnection(SqliteDatabase &database) const
{
    if (auto error = SqliteDatabase::open(m_path, database))
        return error;
    database.setBusyTimeout(m_busyTimeoutMs);
    if (auto error = configure(database)) {
        database.close();
        return error;
    }
    return std::nullopt;
}

std::optional<StoreError> ModelContainer::configure(SqliteDatabase &database)
{
    // In WAL mode NORMAL stays consistent on power loss and spares a sync per save.
    if (auto error = database.execute(QStringLiteral("PRAGMA synchronous=NORMAL")))
        return error;
    if (auto error = database.execute(QStringLiteral("PRAGMA foreign_keys=ON")))
        return error;
    return std::nullopt;
}

std::optional<StoreError> ModelContainer::openOnce()
{
    const QFileInfo file(m_path);
    if (file.isDir())
        return storeError(StoreError::Kind::Other, QStringLiteral("%1 is a directory").arg(m_path));
    // A missing or zero-byte file skips the probe: a read-only open cannot create a file, and
    // SQLite treats an empty one as a new database.
    if (file.exists() && file.size() > 0) {
        // Judge an existing store through a read-only connection first: one that turns out to be
        // unusable must be moved aside exactly as it was, with its companions.
        SqliteDatabase probe;
        if (auto error = SqliteDatabase::open(m_path, probe, SqliteDatabase::Mode::ReadOnly))
            return error;
        probe.setBusyTimeout(m_busyTimeoutMs);
        // Both values are dropped after the probe; prepareSchema() classifies again on the
        // writable connection.
        bool empty = false;
        qint64 version = 0;
        if (auto error = classify(probe, empty, version))
            return error;
    }
    // The probe went out of scope above, so its connection is closed before this one opens.
    if (auto error = SqliteDatabase::open(m_path, m_database))
        return error;
    // Set before prepareSchema(), so that the switch to WAL and the write lock wait for another
    // process instead of failing at once.
    m_database.setBusyTimeout(m_busyTimeoutMs);
    if (auto error = prepareSchema()) {
        m_database.close();
        return error;
    }
    return std::nullopt;
}

// Sorts a database by its header and object count. With a schema at version 3, a store at 4 is
// refused as newer, one at 3 has its columns checked, and one at 2 passes so that prepareSchema()
// can migrate it.
std::optional<StoreError> ModelContainer::classify(SqliteDatabase &database, bool &empty, qint64 &version)
{
    // The first read of the header tells a database from anything else.
    qint64 applicationId = 0;
    qint64 objectCount = 0;
    if (auto error = database.queryInteger(QStringLiteral("PRAGMA application_id"), applicationId))
        return error;
    if (auto error = database.queryInteger(QStringLiteral("PRAGMA user_version"), version))
        return error;
    if (auto error = database.queryInteger(QStringLiteral("SELECT count(*) FROM sqlite_master"), objectCount))
        return error;

    // All three must be zero. A database that has tables but no application id is thus not empty
    // and has to pass the id check below.
    empty = applicationId == 0 && version == 0 && objectCount == 0;
    if (!empty && applicationId != m_schema.applicationId())
        return storeError(StoreError::Kind::Foreign, QStringLiteral("the store belongs to another program"));
    if (version > m_schema.version())
        return storeError(
            StoreError::Kind::NewerSchema,
            QStringLiteral("the store has schema version %1, newer than %2").arg(version).arg(m_schema.version()));
    // An older store may rightly lack columns until its migrations have run, so it is only checked
    // at the end of prepareSchema().
    if (!empty && version == m_schema.version())
        return verifyTables(database);
    return std::nullopt;
}

std::optional<StoreError> ModelContainer::prepareSchema()
{
    bool empty = false;
    qint64 version = 0;
    if (auto error = classify(m_database, empty, version))
        return error;

    QString journalMode;
    if (auto error = m_database.queryText(QStringLiteral("PRAGMA journal_mode=WAL"), journalMode))
        return error;
    if (journalMode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return storeError(StoreError::Kind::Other,
                          QStringLiteral("the store cannot use WAL mode (%1)").arg(journalMode));
    if (auto error = configure(m_database))
        return error;

    // Also the proof that this process may write: a store locked by another one fails here.
    SqliteTransaction transaction(m_database);
    if (transaction.beginError())
        return transaction.beginError();
    // Every early return from here on destroys the transaction and so rolls it back, undoing
    // tables and header values written in it.
    if (empty) {
        for (const QString &statement : m_schema.createStatements()) {
            if (auto error = m_database.execute(statement))
                return error;
        }
        if (auto error = m_database.execute(QStringLiteral("PRAGMA application_id=%1").arg(m_schema.applicationId())))
            return error;
    } else {
        // Migrations are keyed by the version they start from: going from 1 to 3 runs those for 1
        // and 2. At the current version the loop does nothing.
        for (qint64 from = version; from < m_schema.version(); ++from) {
            const auto migration = m_schema.migrations().constFind(int(from));
            if (migration == m_schema.migrations().constEnd())
                return storeError(StoreError::Kind::Corrupt,
                                  QStringLiteral("no migration from schema version %1").arg(from));
            if (auto error = (*migration)(m_database))
                return error;
        }
    }
    // The version is written in the same transaction as the tables, so the two cannot disagree
    // after a crash.
    if (auto error = m_database.execute(QStringLiteral("PRAGMA user_version=%1").arg(m_schema.version())))
        return error;
    // Checks the result of the creation or migration while it can still be rolled back.
    if (auto error = verifyTables(m_database))
        return error;
    return transaction.commit();
}

// Compares column names only; types are not checked and extra columns are accepted.
std::optional<StoreError> ModelContainer::verifyTables(SqliteDatabase &database)
{
    for (const EntityDescription *entity : m_schema.entities()) {
        SqliteStatement statement;
        // The name goes in as an SQL string literal with its quotes doubled: a'b becomes 'a''b'.
        if (auto error = database.prepare(
                QStringLiteral("SELECT name FROM pragma_table_info(%1)")
                    .arg(QLatin1Char('\'') + QString(entity->name).replace(QLatin1Char('\''), QStringLiteral("''"))
                         + QLatin1Char('\'')),
                statement))
            return error;
        QSet<QString> present;
        while (statement.step() == SqliteStatement::Step::Row)
            present.insert(statement.text(0));
        // A table that does not exist yields no rows above, so it is reported as lacking its first
        // column.
        for (const QString &column : StoreSchema::columnNames(*entity)) {
            if (!present.contains(column))
                return storeError(StoreError::Kind::Corrupt,
                                  QStringLiteral("the store lacks %1.%2").arg(entity->name, column));
        }
    }
    return std::nullopt;
}

} // namespace tavrino
