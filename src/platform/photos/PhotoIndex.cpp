// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/PhotoIndex.h"

#include "platform/photos/PhotosLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>

#include <sqlite3.h>

#include <algorithm>

namespace tavrino {

namespace {

// Version 2 added the mounts table; a version 1 index gains it in place.
constexpr int schemaVersion = 3;

// The column order shared by the full-record queries and the upsert in apply(). readRecord() picks
// values by position from 0 and apply() binds them by position from 1, so created_ms is column 10
// in one and parameter 11 in the other. A new column has to be added here, in the CREATE TABLE
// text, in both of those functions and as one more placeholder in the upsert.
const char *const columns =
    "id, dir, name, size, mtime_ns, sidecar_size, sidecar_mtime_ns, sparse, media_type, format, created_ms,"
    " latitude, longitude, favorite, width, height, duration, panorama_tag, make, lens, embedded_offset,"
    " embedded_length, first_seen_ms, paired_clip, owner, subtypes, screenshot, selfie";

// A prepared statement that is finalised with its scope; binds count from 1 like SQLite's.
class Statement
{
public:
    // A failed prepare is logged and leaves the statement null. Binding to it then has no effect,
    // and step() and run() return false, so callers can go on without checking first.
    Statement(sqlite3 *database, const QString &sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(database, utf8.constData(), int(utf8.size()), &m_statement, nullptr) != SQLITE_OK) {
            qCWarning(lcPhotoLibrary) << "Index query failed to prepare:" << sqlite3_errmsg(database);
            m_statement = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool isValid() const { return m_statement != nullptr; }
    void bind(int index, qint64 value) { sqlite3_bind_int64(m_statement, index, value); }
    void bind(int index, double value) { sqlite3_bind_double(m_statement, index, value); }
    // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because the UTF-8 buffer
    // dies when this function returns. A null QString is stored as empty text, not as NULL, so it
    // satisfies the NOT NULL columns and matches owner = ''.
    void bind(int index, const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bindNull(int index) { sqlite3_bind_null(m_statement, index); }
    // True while there is a row to read. The end of the result and an error both give false.
    bool step() { return isValid() && sqlite3_step(m_statement) == SQLITE_ROW; }
    // For statements that return no rows. It resets the statement and clears its values so that a
    // loop can use it again, which means each round has to bind every parameter: one left out
    // would be NULL.
    bool run()
    {
        if (!isValid())
            return false;
        const int result = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        return result == SQLITE_DONE;
    }
    bool isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    double real(int column) const { return sqlite3_column_double(m_statement, column); }
    QString text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column)),
            sqlite3_column_bytes(m_statement, column));
    }

private:
    sqlite3_stmt *m_statement = nullptr;
};

// Runs one or more statements separated by semicolons and stops at the first that fails; those
// before it keep their effect unless a transaction around them is rolled back. SQLite allocates
// the error message, so it is freed here.
bool execute(sqlite3 *database, const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(database, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        qCWarning(lcPhotoLibrary) << "Index statement failed:" << (message ? message : "") << sql;
        sqlite3_free(message);
        return false;
    }
    return true;
}

// Replaces every row of a one-column table (a fixed name, never outside input) inside the open
// transaction.
bool replaceRows(sqlite3 *database, const QString &table, const QString &column, const QStringList &values)
{
    // The old rows go first, so an empty list leaves an empty table. OR IGNORE lets the list hold
    // duplicates: "a", "a", "b" ends as two rows. After a failure nothing more is inserted, and
    // the false result makes apply() roll the deletion back.
    bool ok = execute(database, QStringLiteral("DELETE FROM %1;").arg(table).toUtf8().constData());
    Statement insert(database, QStringLiteral("INSERT OR IGNORE INTO %1(%2) VALUES(?)").arg(table, column));
    for (const QString &value : values) {
        insert.bind(1, value);
        ok = ok && insert.run();
    }
    return ok;
}

// Expects a row selected with `columns`, in that order, on which step() has just returned true.
IndexRecord readRecord(const Statement &row)
{
    IndexRecord record;
    record.id = row.text(0);
    record.dir = row.text(1);
    record.name = row.text(2);
    record.size = row.integer(3);
    record.mtimeNs = row.integer(4);
    record.sidecarSize = row.integer(5);
    record.sidecarMtimeNs = row.integer(6);
    record.sparse = row.integer(7) != 0;
    MediaMetadata &metadata = record.metadata;
    metadata.mediaType = MediaType(row.integer(8));
    metadata.format = row.text(9);
    // NULL means that no date is known, which is different from 0, the start of 1970.
    if (!row.isNull(10))
        metadata.creationDate = QDateTime::fromMSecsSinceEpoch(row.integer(10), Qt::UTC);
    // A location needs both halves; apply() writes both or neither.
    if (!row.isNull(11) && !row.isNull(12))
        metadata.location = GeoCoordinate{row.real(11), row.real(12)};
    metadata.favorite = row.integer(13) != 0;
    metadata.pixelWidth = int(row.integer(14));
    metadata.pixelHeight = int(row.integer(15));
    metadata.duration = row.real(16);
    metadata.panoramaTagged = row.integer(17) != 0;
    metadata.cameraMake = row.text(18);
    metadata.lensModel = row.text(19);
    metadata.embeddedVideoOffset = row.integer(20);
    metadata.embeddedVideoLength = row.integer(21);
    record.firstSeenMs = row.integer(22);
    record.pairedClip = row.text(23);
    record.owner = row.text(24);
    record.subtypes = MediaSubtypes::fromInt(int(row.integer(25)));
    record.screenshot = row.integer(26) != 0;
    record.selfie = row.integer(27) != 0;
    return record;
}

// Reads from the statement's current position to its end, so all values must be bound before the
// call.
QList<IndexRecord> readAll(Statement &statement)
{
    QList<IndexRecord> records;
    while (statement.step())
        records.append(readRecord(statement));
    return records;
}

// The filter as SQL with its values, appended to a WHERE clause.
struct FilterClause
{
    QString sql;
    QList<qint64> values;
};

// The text starts with " AND", so it can only follow an existing condition. Values stay in the
// order of their question marks: image, then video, with favoritesOnly gives " AND media_type IN
// (?,?) AND favorite = 1" and the values 1 and 2. An empty type list sets no limit on the type.
FilterClause filterClause(const AssetFilter &filter)
{
    FilterClause clause;
    if (!filter.mediaTypes.isEmpty()) {
        QStringList marks;
        for (MediaType type : filter.mediaTypes) {
            marks.append(QStringLiteral("?"));
            clause.values.append(qint64(type));
        }
        clause.sql += QStringLiteral(" AND media_type IN (%1)").arg(marks.join(QLatin1Char(',')));
    }
    if (filter.favoritesOnly)
        clause.sql += QStringLiteral(" AND favorite = 1");
    return clause;
}

// Binds the filter's values from `first` on and returns the next free index: two values from 2
// take parameters 2 and 3, and the result is 4.
int bindFilter(Statement &statement, int first, const FilterClause &clause)
{
    int index = first;
    for (qint64 value : clause.values)
        statement.bind(index++, value);
    return index;
}

// The numbers in the SQL are the raw enum values: 2 is MediaType::video, 8 is
// MediaSubtype::photoLive and 1 is MediaSubtype::photoPanorama. They have to change together with
// the enums. `:recent` is a marker that the callers replace with a plain question mark, since all
// other parameters are bound by position.
QString smartCondition(SmartAlbum album)
{
    switch (album) {
    case SmartAlbum::favorites:
        return QStringLiteral("favorite = 1");
    case SmartAlbum::videos:
        return QStringLiteral("media_type = 2");
    case SmartAlbum::livePhotos:
        return QStringLiteral("(subtypes & 8) != 0");
    case SmartAlbum::panoramas:
        return QStringLiteral("(subtypes & 1) != 0");
    case SmartAlbum::recentlyAdded:
        return QStringLiteral("first_seen_ms >= :recent");
    case SmartAlbum::screenshots:
        return QStringLiteral("screenshot = 1");
    case SmartAlbum::selfies:
        return QStringLiteral("selfie = 1");
    }
    // A value outside the enum selects nothing.
    return QStringLiteral("0");
}

// Overlapping or touching ranges become one, so the join yields each asset once.
QList<QPair<qint64, qint64>> mergedRanges(const QList<DateRange> &ranges)
{
    QList<QPair<qint64, qint64>> spans;
    for (const DateRange &range : ranges) {
        // Ranges with an invalid end or start are dropped here, and empty or reversed ones by the
        // comparison below.
        if (!range.start.isValid() || !range.end.isValid())
            continue;
        const qint64 start = range.start.toMSecsSinceEpoch();
        const qint64 end = range.end.toMSecsSinceEpoch();
        if (start < end)
            spans.append({start, end});
    }
    // Sorting by start means each span can only touch the last merged one, so a single pass is
    // enough. Ends are exclusive: [0,10), [5,20) and [20,30) become [0,30), while [31,40) stays
    // separate.
    std::sort(spans.begin(), spans.end());
    QList<QPair<qint64, qint64>> merged;
    for (const auto &span : spans) {
        // The larger end is kept because a span may lie wholly inside the one before it: [0,30)
        // followed by [5,10) must stay [0,30).
        if (!merged.isEmpty() && span.first <= merged.last().second)
            merged.last().second = std::max(merged.last().second, span.second);
        else
            merged.append(span);
    }
    return merged;
}

} // namespace

// Takes over the connection, which the destructor closes.
PhotoIndex::PhotoIndex(sqlite3 *database) : m_database(database) {}

PhotoIndex::~PhotoIndex()
{
    sqlite3_close_v2(m_database);
}

// Tries twice: if the file cannot be opened or its schema cannot be prepared, it is deleted and
// created anew. A second failure gives null. The parent directory is created first because SQLite
// creates the file but not its folder.
std::unique_ptr<PhotoIndex> PhotoIndex::open(const QString &path, const QString &root)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3 *database = nullptr;
        // NOMUTEX turns off SQLite's own locking of the connection, so the methods that use it
        // after opening have to hold m_mutex.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &database, flags, nullptr) == SQLITE_OK) {
            // From here the index owns the connection. When the schema fails, it leaves this scope
            // and closes the database before the files are removed below.
            std::unique_ptr<PhotoIndex> index(new PhotoIndex(database));
            if (index->prepareSchema(root))
                return index;
        } else {
            // SQLite can hand out a handle even when opening fails, and it has to be closed all
            // the same.
            sqlite3_close_v2(database);
        }
        // The index is only a cache of the library: a broken one is thrown away and rebuilt.
        qCWarning(lcPhotoLibrary) << "Photo index unusable, rebuilding it:" << path;
        // The WAL and shared-memory files belong to the database file, and leftovers must not be
        // paired with a new one.
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path + suffix);
    }
    return nullptr;
}

// Runs before the index is handed out, so it takes no lock. It settles the stored version first,
// then creates what is absent, then checks the root, since the later steps rely on the tables of
// the earlier ones. False makes open() start over with an empty file.
bool PhotoIndex::prepareSchema(const QString &root)
{
    // Waits up to five seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(m_database, 5000);
    if (!execute(m_database, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY;"))
        return false;
    qint64 stored = 0;
    {
        Statement version(m_database, QStringLiteral("PRAGMA user_version"));
        if (!version.step())
            return false;
        // A new database reports 0 and has nothing to drop.
        stored = version.integer(0);
    }
    // Tables are dropped only once the statement that read the version is finished: SQLite
    // refuses to drop a table while a statement is still running.
    if (stored != 0 && stored != 1 && stored != 2 && stored != schemaVersion) {
        // An unknown version, for example 4, cannot be converted, so all tables are dropped and
        // the library is indexed from nothing. Without the meta table the root and the complete
        // mark are gone too.
        if (!execute(m_database, "DROP TABLE IF EXISTS files; DROP TABLE IF EXISTS rejected; DROP TABLE IF EXISTS meta;"
                                 " DROP TABLE IF EXISTS directories; DROP TABLE IF EXISTS mounts;"))
            return false;
    } else if (stored == 1 || stored == 2) {
        // Rejections were remembered by size and mtime alone; the files are simply read again.
        if (!execute(m_database, "DROP TABLE IF EXISTS rejected;"))
            return false;
    }
    // Runs at each open, which is why everything is IF NOT EXISTS; the temp table lives only as
    // long as the connection. The version is stamped last, so it is set only if all before it
    // succeeded. Its literal number has to match schemaVersion, or the next open takes the tables
    // for an unknown version. The two created_ms indexes cover only rows with an empty owner, so a
    // query can use them only if it has that same condition.
    const bool created = execute(m_database,
        "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS files("
        " id TEXT PRIMARY KEY, dir TEXT NOT NULL, name TEXT NOT NULL, size INTEGER NOT NULL,"
        " mtime_ns INTEGER NOT NULL, sidecar_size INTEGER NOT NULL, sidecar_mtime_ns INTEGER NOT NULL,"
        " sparse INTEGER NOT NULL, media_type INTEGER NOT NULL, format TEXT NOT NULL, created_ms INTEGER,"
        " latitude REAL, longitude REAL, favorite INTEGER NOT NULL, width INTEGER NOT NULL,"
        " height INTEGER NOT NULL, duration REAL NOT NULL, panorama_tag INTEGER NOT NULL, make TEXT NOT NULL,"
        " lens TEXT NOT NULL, embedded_offset INTEGER NOT NULL, embedded_length INTEGER NOT NULL,"
        " first_seen_ms INTEGER NOT NULL, paired_clip TEXT NOT NULL, owner TEXT NOT NULL,"
        " subtypes INTEGER NOT NULL, screenshot INTEGER NOT NULL, selfie INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS files_created ON files(created_ms, id) WHERE owner = '';"
        "CREATE INDEX IF NOT EXISTS files_created_filter ON files(created_ms, favorite, media_type) WHERE owner = '';"
        "CREATE INDEX IF NOT EXISTS files_dir ON files(dir);"
        "CREATE TABLE IF NOT EXISTS directories(dir TEXT PRIMARY KEY);"
        "CREATE TABLE IF NOT EXISTS rejected(id TEXT PRIMARY KEY, size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL,"
        " ctime_ns INTEGER NOT NULL, inode INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS mounts(mount_point TEXT PRIMARY KEY);"
        "CREATE TEMP TABLE IF NOT EXISTS wanted_ranges(start_ms INTEGER NOT NULL, end_ms INTEGER NOT NULL);"
        "PRAGMA user_version = 3;");
    if (!created)
        return false;
    // The validity check separates a query that failed to prepare from a missing row, which is
    // normal for a new database.
    Statement storedRoot(m_database, QStringLiteral("SELECT value FROM meta WHERE key = 'root'"));
    if (!storedRoot.isValid())
        return false;
    // Identifiers are relative to the root, so rows of another root would name the wrong files. A
    // new database has no stored root and takes the same path.
    const bool sameRoot = storedRoot.step() && storedRoot.text(0) == root;
    if (!sameRoot) {
        // Deleting the meta rows also removes the complete mark, so isComplete() is false until
        // apply() sets it again. The transaction opened here stays open until the COMMIT below, so
        // the old rows never vanish without the new root being recorded.
        if (!execute(m_database, "BEGIN; DELETE FROM files; DELETE FROM rejected; DELETE FROM meta; DELETE FROM directories;"
                                 " DELETE FROM mounts;"))
            return false;
        Statement setRoot(m_database, QStringLiteral("INSERT INTO meta(key, value) VALUES('root', ?)"));
        setRoot.bind(1, root);
        if (!setRoot.run() || !execute(m_database, "COMMIT;")) {
            execute(m_database, "ROLLBACK;");
            return false;
        }
    }
    return true;
}

// The mark is written by apply() with markComplete and is lost when the root changes. No row, or a
// failed query, counts as not complete.
bool PhotoIndex::isComplete() const
{
    QMutexLocker lock(&m_mutex);
    Statement query(m_database, QStringLiteral("SELECT value FROM meta WHERE key = 'complete'"));
    return query.step() && query.text(0) == QLatin1String("1");
}

// Returns rows with a non-empty owner as well, which the listing and counting queries leave out.
QHash<QString, IndexRecord> PhotoIndex::loadAll() const
{
    QMutexLocker lock(&m_mutex);
    Statement query(m_database, QStringLiteral("SELECT %1 FROM files").arg(QLatin1String(columns)));
    QHash<QString, IndexRecord> records;
    while (query.step()) {
        IndexRecord record = readRecord(query);
        records.insert(record.id, std::move(record));
    }
    return records;
}

// Signatures of the rejected files by identifier. Size, mtime, ctime and inode are kept together
// so that a caller can tell whether a file is still the one that was rejected.
QHash<QString, PhotoIndex::Signature> PhotoIndex::loadRejected() const
{
    QMutexLocker lock(&m_mutex);
    Statement query(m_database, QStringLiteral("SELECT id, size, mtime_ns, ctime_ns, inode FROM rejected"));
    QHash<QString, Signature> rejected;
    while (query.step())
        rejected.insert(query.text(0), Signature{query.integer(1), query.integer(2), query.integer(3), query.integer(4)});
    return rejected;
}

// Writes the whole update or nothing. Each step runs only while `ok` holds, so the first failure
// skips the remaining writes and ends in the rollback. Deletions come after upserts: an identifier
// in both lists ends up deleted, and the same goes for rejections.
bool PhotoIndex::apply(const Update &update)
{
    QMutexLocker lock(&m_mutex);
    // IMMEDIATE takes the write lock at the start, so contention shows up here and not halfway
    // through the update.
    if (!execute(m_database, "BEGIN IMMEDIATE;"))
        return false;
    bool ok = true;
    {
        // Scoped so that all prepared statements are finalised before COMMIT or ROLLBACK. OR
        // REPLACE swaps out the whole row with the same id, so a record has to arrive complete;
        // fields are not merged with the stored ones.
        Statement upsert(m_database,
            QStringLiteral("INSERT OR REPLACE INTO files(%1) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                .arg(QLatin1String(columns)));
        for (const IndexRecord &record : update.upserts) {
            const MediaMetadata &metadata = record.metadata;
            upsert.bind(1, record.id);
            upsert.bind(2, record.dir);
            upsert.bind(3, record.name);
            upsert.bind(4, record.size);
            upsert.bind(5, record.mtimeNs);
            upsert.bind(6, record.sidecarSize);
            upsert.bind(7, record.sidecarMtimeNs);
            // The casts pick the integer overload of bind(); a plain bool or int would be
            // ambiguous between qint64 and double.
            upsert.bind(8, qint64(record.sparse));
            upsert.bind(9, qint64(metadata.mediaType));
            upsert.bind(10, metadata.format);
            // An undated file is stored as NULL, which keeps it out of date ranges and lets smart
            // albums sort it last.
            if (metadata.creationDate)
                upsert.bind(11, metadata.creationDate->toMSecsSinceEpoch());
            else
                upsert.bindNull(11);
            if (metadata.location) {
                upsert.bind(12, metadata.location->latitude);
                upsert.bind(13, metadata.location->longitude);
            } else {
                upsert.bindNull(12);
                upsert.bindNull(13);
            }
            upsert.bind(14, qint64(metadata.favorite));
            upsert.bind(15, qint64(metadata.pixelWidth));
            upsert.bind(16, qint64(metadata.pixelHeight));
            upsert.bind(17, metadata.duration);
            upsert.bind(18, qint64(metadata.panoramaTagged));
            upsert.bind(19, metadata.cameraMake);
            upsert.bind(20, metadata.lensModel);
            upsert.bind(21, metadata.embeddedVideoOffset);
            upsert.bind(22, metadata.embeddedVideoLength);
            upsert.bind(23, record.firstSeenMs);
            upsert.bind(24, record.pairedClip);
            upsert.bind(25, record.owner);
            upsert.bind(26, qint64(record.subtypes.toInt()));
            upsert.bind(27, qint64(record.screenshot));
            upsert.bind(28, qint64(record.selfie));
            ok = ok && upsert.run();
        }
        Statement remove(m_database, QStringLiteral("DELETE FROM files WHERE id = ?"));
        for (const QString &id : update.deletions) {
            remove.bind(1, id);
            ok = ok && remove.run();
        }
        Statement reject(m_database, QStringLiteral("INSERT OR REPLACE INTO rejected(id, size, mtime_ns, ctime_ns, inode) VALUES(?,?,?,?,?)"));
        for (auto it = update.rejectedUpserts.cbegin(); it != update.rejectedUpserts.cend(); ++it) {
            reject.bind(1, it.key());
            reject.bind(2, it->size);
            reject.bind(3, it->mtimeNs);
            reject.bind(4, it->ctimeNs);
            reject.bind(5, it->inode);
            ok = ok && reject.run();
        }
        Statement unreject(m_database, QStringLiteral("DELETE FROM rejected WHERE id = ?"));
        for (const QString &id : update.rejectedDeletions) {
            unreject.bind(1, id);
            ok = ok && unreject.run();
        }
        // An unset list leaves the table as it is, while a set but empty one clears it. The mount
        // points below follow the same rule.
        if (update.directories)
            ok = ok && replaceRows(m_database, QStringLiteral("directories"), QStringLiteral("dir"), *update.directories);
        if (update.mountPoints)
            ok = ok && replaceRows(m_database, QStringLiteral("mounts"), QStringLiteral("mount_point"), *update.mountPoints);
        if (update.markComplete)
            ok = ok && execute(m_database, "INSERT OR REPLACE INTO meta(key, value) VALUES('complete', '1');");
    }
    // The rollback also covers a failed COMMIT, which can leave the transaction open and block the
    // next BEGIN on this connection.
    if (!ok || !execute(m_database, "COMMIT;")) {
        execute(m_database, "ROLLBACK;");
        return false;
    }
    return true;
}

// Results follow the order of `ids`, since json_each numbers the array's elements. Unknown
// identifiers and rows with an owner are left out, and a repeated one comes back repeatedly: "b",
// "a", "b" gives three records if both exist. The result can thus be shorter than the list and
// must not be matched to it by position.
QList<IndexRecord> PhotoIndex::byIdentifiers(const QStringList &ids) const
{
    if (ids.isEmpty())
        return {};
    QMutexLocker lock(&m_mutex);
    // The list travels as one bound JSON array, so its length never changes the SQL text.
    Statement query(m_database,
        QStringLiteral("SELECT %1 FROM (SELECT key AS wanted_order, value AS wanted_id FROM json_each(?))"
                       " JOIN files ON files.id = wanted_id WHERE files.owner = '' ORDER BY wanted_order")
            .arg(QLatin1String(columns)));
    query.bind(1, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact)));
    return readAll(query);
}

// Start is included and end is not, so a photo on the border of two neighbouring ranges belongs to
// the later one. Undated files never match, because a comparison with NULL is not true. The lock
// is held from filling the range table to reading the result, as all calls share that one table.
QList<IndexRecord> PhotoIndex::inDateRanges(const QList<DateRange> &ranges, const AssetFilter &filter) const
{
    const auto spans = mergedRanges(ranges);
    if (spans.isEmpty())
        return {};
    QMutexLocker lock(&m_mutex);
    // Clears rows that a call which returned early may have left behind.
    if (!execute(m_database, "DELETE FROM temp.wanted_ranges;"))
        return {};
    {
        Statement insert(m_database, QStringLiteral("INSERT INTO temp.wanted_ranges(start_ms, end_ms) VALUES(?, ?)"));
        for (const auto &span : spans) {
            insert.bind(1, span.first);
            insert.bind(2, span.second);
            if (!insert.run())
                return {};
        }
    }
    const FilterClause clause = filterClause(filter);
    // The condition on owner has to stay: files_created_filter is a partial index, and INDEXED BY
    // makes the query fail to prepare when the index cannot be used. A new filter on a column
    // outside that index would need a table lookup per candidate row.
    Statement query(m_database,
        // Ranges first, each an index range search: left to itself the planner prefers an
        // automatic index over the whole table, which is a hundred times slower. The filters are
        // answered from the index too, so only the rows that match are read from the table.
        QStringLiteral("SELECT %1 FROM files WHERE rowid IN ("
                       "SELECT files.rowid FROM temp.wanted_ranges AS r CROSS JOIN files INDEXED BY files_created_filter"
                       " ON files.created_ms >= r.start_ms AND files.created_ms < r.end_ms"
                       " WHERE files.owner = ''%2) ORDER BY created_ms, id")
            .arg(QLatin1String(columns), clause.sql));
    bindFilter(query, 1, clause);
    QList<IndexRecord> records = readAll(query);
    execute(m_database, "DELETE FROM temp.wanted_ranges;");
    return records;
}

// NULL dates are excluded explicitly because SQLite sorts them first, so an undated file would
// otherwise win. Equal dates are decided by id.
std::optional<IndexRecord> PhotoIndex::oldestDated() const
{
    QMutexLocker lock(&m_mutex);
    Statement query(m_database,
        QStringLiteral("SELECT %1 FROM files WHERE owner = '' AND created_ms IS NOT NULL"
                       " ORDER BY created_ms, id LIMIT 1")
            .arg(QLatin1String(columns)));
    if (!query.step())
        return std::nullopt;
    return readRecord(query);
}

// Matches this directory exactly, not those below it. There is no ORDER BY, so a caller that needs
// an order has to sort.
QList<IndexRecord> PhotoIndex::inDirectory(const QString &dir, const AssetFilter &filter) const
{
    QMutexLocker lock(&m_mutex);
    const FilterClause clause = filterClause(filter);
    Statement query(m_database,
        QStringLiteral("SELECT %1 FROM files WHERE dir = ? AND owner = ''%2").arg(QLatin1String(columns), clause.sql));
    // The directory takes parameter 1, so the filter starts at 2.
    query.bind(1, dir);
    bindFilter(query, 2, clause);
    return readAll(query);
}

QList<IndexRecord> PhotoIndex::inSmartAlbum(SmartAlbum album, const AssetFilter &filter, qint64 recentSinceMs) const
{
    QMutexLocker lock(&m_mutex);
    const FilterClause clause = filterClause(filter);
    // `created_ms IS NULL` is 0 for dated rows and 1 for undated ones, which puts the undated
    // last. The arguments are filled in by one arg() call, so the inserted text is not searched
    // for markers again.
    Statement query(m_database,
        QStringLiteral("SELECT %1 FROM files WHERE owner = '' AND %2%3 ORDER BY created_ms IS NULL, created_ms, id")
            .arg(QLatin1String(columns), smartCondition(album).replace(QLatin1String(":recent"), QLatin1String("?")),
                clause.sql));
    // The album's condition stands before the filter in the SQL, so its value is bound first. For
    // recentlyAdded with two media types, parameter 1 is the time and 2 and 3 are the types; for
    // other albums the filter starts at 1.
    int next = 1;
    if (album == SmartAlbum::recentlyAdded)
        query.bind(next++, recentSinceMs);
    bindFilter(query, next, clause);
    return readAll(query);
}

// Uses the same condition as inSmartAlbum() but no filter, so the two agree only for an empty
// filter. A failed query counts as 0.
int PhotoIndex::smartAlbumCount(SmartAlbum album, qint64 recentSinceMs) const
{
    QMutexLocker lock(&m_mutex);
    Statement query(m_database,
        QStringLiteral("SELECT COUNT(*) FROM files WHERE owner = '' AND %1")
            .arg(smartCondition(album).replace(QLatin1String(":recent"), QLatin1String("?"))));
    if (album == SmartAlbum::recentlyAdded)
        query.bind(1, recentSinceMs);
    return query.step() ? int(query.integer(0)) : 0;
}

// Directories without a listed asset do not appear here; directories() can still name them. Each
// count covers the directory itself, not its subdirectories.
QList<PhotoIndex::DirectoryCount> PhotoIndex::directoryCounts() const
{
    QMutexLocker lock(&m_mutex);
    Statement query(m_database, QStringLiteral("SELECT dir, COUNT(*) FROM files WHERE owner = '' GROUP BY dir"));
    QList<DirectoryCount> counts;
    while (query.step())
        counts.append({query.text(0), int(query.integer(1))});
    return counts;
}

int PhotoIndex::directoryCount(const QString &dir) const
{
    QMutexLocker lock(&m_mutex);
    Statement query(m_database, QStringLiteral("SELECT COUNT(*) FROM files WHERE owner = '' AND dir = ?"));
    query.bind(1, dir);
    return query.step() ? int(query.integer(0)) : 0;
}

// Asks the stored directory list and not the files, so a directory that holds no assets can be
// found too.
bool PhotoIndex::hasDirectory(const QString &dir) const
{
    QMutexLocker lock(&m_mutex);
    Statement query(m_database, QStringLiteral("SELECT 1 FROM directories WHERE dir = ?"));
    query.bind(1, dir);
    return query.step();
}

QStringList PhotoIndex::directories() const
{
    return textColumn(QStringLiteral("SELECT dir FROM directories ORDER BY dir"));
}

QStringList PhotoIndex::mountPoints() const
{
    return textColumn(QStringLiteral("SELECT mount_point FROM mounts ORDER BY mount_point"));
}

// Takes the lock itself, which is why directories() and mountPoints() do not. The SQL has to
// select text in its first column.
QStringList PhotoIndex::textColumn(const QString &sql) const
{
    QMutexLocker lock(&m_mutex);
    Statement query(m_database, sql);
    QStringList values;
    while (query.step())
        values.append(query.text(0));
    return values;
}

// Finds a row whatever its owner, unlike byIdentifiers(), which skips those that have one.
std::optional<IndexRecord> PhotoIndex::record(const QString &id) const
{
    QMutexLocker lock(&m_mutex);
    Statement query(m_database, QStringLiteral("SELECT %1 FROM files WHERE id = ?").arg(QLatin1String(columns)));
    query.bind(1, id);
    if (!query.step())
        return std::nullopt;
    return readRecord(query);
}

} // namespace tavrino
