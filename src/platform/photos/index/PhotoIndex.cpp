// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/index/PhotoIndex.h"

#include "platform/photos/PhotosLogging.h"
#include "platform/sqlite/SqliteStatement.h"
#include "platform/sqlite/SqliteTransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>

#include <algorithm>
#include <array>
#include <tuple>

namespace tavrino {

namespace {

// Version 2 added the mounts table, version 3 the ctime and inode of rejected files; older
// indexes gain both in place.
constexpr int schemaVersion = 3;

// The columns of the files table, in the order every query of whole records selects them.
enum class FileColumn {
    // Each enumerator's number serves both as the zero-based result column in readRecord and as
    // the zero-based parameter in bindRecord: id is 0 in the SELECT list and 0 among the INSERT's
    // placeholders. A new column therefore goes at the same place here and in fileColumnNames, and
    // also into the CREATE TABLE text, readRecord and bindRecord.
    id,
    dir,
    name,
    size,
    mtimeNs,
    sidecarSize,
    sidecarMtimeNs,
    sparse,
    mediaType,
    format,
    createdMs,
    latitude,
    longitude,
    favorite,
    width,
    height,
    duration,
    panoramaTag,
    make,
    lens,
    embeddedOffset,
    embeddedLength,
    firstSeenMs,
    pairedClip,
    owner,
    subtypes,
    screenshot,
    selfie,
    // Not a column: being last, it equals the number of columns before it (28) and sizes
    // fileColumnNames.
    count
};

// Kept in the order of FileColumn, because the names are matched to the enumerators by position
// alone. A surplus name does not compile, but a forgotten one leaves a null pointer at the end and
// shifts the names after the gap, so values would land under the wrong column.
constexpr std::array<const char *, std::size_t(FileColumn::count)> fileColumnNames = {"id",
                                                                                      "dir",
                                                                                      "name",
                                                                                      "size",
                                                                                      "mtime_ns",
                                                                                      "sidecar_size",
                                                                                      "sidecar_mtime_ns",
                                                                                      "sparse",
                                                                                      "media_type",
                                                                                      "format",
                                                                                      "created_ms",
                                                                                      "latitude",
                                                                                      "longitude",
                                                                                      "favorite",
                                                                                      "width",
                                                                                      "height",
                                                                                      "duration",
                                                                                      "panorama_tag",
                                                                                      "make",
                                                                                      "lens",
                                                                                      "embedded_offset",
                                                                                      "embedded_length",
                                                                                      "first_seen_ms",
                                                                                      "paired_clip",
                                                                                      "owner",
                                                                                      "subtypes",
                                                                                      "screenshot",
                                                                                      "selfie"};

// The comma-separated list shared by the SELECTs of whole records and the INSERT in apply. Naming
// the columns in both makes the physical column order of the table irrelevant.
const QString &columns()
{
    // Built once, on the first call; initialization of a function-local static is thread-safe, so
    // callers need no lock for it.
    static const QString list = [] {
        QStringList names;
        for (const char *name : fileColumnNames)
            names.append(QLatin1String(name));
        return names.join(QLatin1String(", "));
    }();
    return list;
}

// A row of whole records, read and written by column name.
class FileRow
{
public:
    // Keeps only a reference, so the statement has to outlive the row. The row holds no values
    // itself: reads go to whatever row the statement currently stands on.
    explicit FileRow(SqliteStatement &statement) : m_statement(statement) {}

    [[nodiscard]] bool isNull(FileColumn column) const { return m_statement.isNull(int(column)); }
    [[nodiscard]] qint64 integer(FileColumn column) const { return m_statement.integer(int(column)); }
    // Booleans are stored as integers; a value other than 0 reads as true.
    [[nodiscard]] bool flag(FileColumn column) const { return integer(column) != 0; }
    [[nodiscard]] double real(FileColumn column) const { return m_statement.real(int(column)); }
    [[nodiscard]] QString text(FileColumn column) const { return m_statement.text(int(column)); }

    // The overloads pick the SQLite type from the argument. A plain int or bool would be ambiguous
    // between the qint64 and double versions, which is why bindRecord casts such fields to qint64.
    void bind(FileColumn column, qint64 value) { m_statement.bindInteger(int(column), value); }
    void bind(FileColumn column, double value) { m_statement.bindDouble(int(column), value); }
    void bind(FileColumn column, const QString &value) { m_statement.bindText(int(column), value); }
    void bindNull(FileColumn column) { m_statement.bindNull(int(column)); }

private:
    SqliteStatement &m_statement;
};

// Prepares a statement of the index; a failure is logged and leaves the statement invalid, which
// every read treats as no rows and every write as a failure.
SqliteStatement prepared(SqliteDatabase &database, const QString &sql)
{
    SqliteStatement statement;
    if (const std::optional<SqliteError> error = database.prepare(sql, statement))
        qCWarning(lcPhotoLibrary) << "Index query failed to prepare:" << error->message;
    return statement;
}

// Moves to the next row. False means the end of the rows, an error while stepping or an invalid
// statement alike, so a reading loop stops in all three cases and keeps the rows it already has.
[[nodiscard]] bool nextRow(SqliteStatement &statement)
{
    return statement.isValid() && statement.step() == SqliteStatement::Step::Row;
}

// Runs a statement to its end and readies it for the next bindings.
[[nodiscard]] bool runOnce(SqliteStatement &statement)
{
    if (!statement.isValid())
        return false;
    // run() hands back an error when it fails, so an empty result is success. The reset follows in
    // both cases, which lets a caller loop bind the next values to the same statement.
    const bool done = !statement.run();
    statement.reset();
    return done;
}

// The text may hold several statements separated by semicolons, as in prepareSchema. It carries no
// bound values, so callers that have values to pass use prepared and runOnce instead.
[[nodiscard]] bool execute(SqliteDatabase &database, const QString &sql)
{
    if (const std::optional<SqliteError> error = database.execute(sql)) {
        qCWarning(lcPhotoLibrary) << "Index statement failed:" << error->message << sql;
        return false;
    }
    return true;
}

// Replaces every row of a one-column table (a fixed name, never outside input) inside the open
// transaction.
[[nodiscard]] bool replaceRows(SqliteDatabase &database, const QString &table, const QString &column,
                               const QStringList &values)
{
    // Clearing first makes the list the complete new content; an empty list leaves an empty table.
    // The caller's transaction keeps the emptied table from being committed without its new rows.
    bool ok = execute(database, QStringLiteral("DELETE FROM %1;").arg(table));
    SqliteStatement insert = prepared(database,
                                      QStringLiteral("INSERT OR IGNORE INTO %1(%2) VALUES(?)").arg(table, column));
    for (const QString &value : values) {
        insert.bindText(0, value);
        // After the first failure the remaining inserts are skipped, and the false result makes
        // the caller give up its transaction. A value that occurs twice in the list is no failure:
        // OR IGNORE stores it once.
        ok = ok && runOnce(insert);
    }
    return ok;
}

// Turns the current row into a record; the query must have selected columns() in full and in
// order, and nextRow must have returned true. bindRecord is the exact counterpart, so a field
// changed in one has to change in the other.
IndexRecord readRecord(SqliteStatement &statement)
{
    using enum FileColumn;
    const FileRow row(statement);
    IndexRecord record;
    record.id = row.text(id);
    record.dir = row.text(dir);
    record.name = row.text(name);
    record.size = row.integer(size);
    record.mtimeNs = row.integer(mtimeNs);
    record.sidecarSize = row.integer(sidecarSize);
    record.sidecarMtimeNs = row.integer(sidecarMtimeNs);
    record.sparse = row.flag(sparse);
    MediaMetadata &metadata = record.metadata;
    metadata.mediaType = MediaType(row.integer(mediaType));
    metadata.format = row.text(format);
    // NULL means that no date is known, and creationDate stays unset. A stored 0 is a real date,
    // the start of 1970, so the test is for NULL and not for zero.
    if (!row.isNull(createdMs))
        metadata.creationDate = QDateTime::fromMSecsSinceEpoch(row.integer(createdMs), Qt::UTC);
    // A position needs both halves; with one of them NULL the record has no location at all.
    if (!row.isNull(latitude) && !row.isNull(longitude))
        metadata.location = GeoCoordinate{row.real(latitude), row.real(longitude)};
    metadata.favorite = row.flag(favorite);
    metadata.pixelWidth = int(row.integer(width));
    metadata.pixelHeight = int(row.integer(height));
    metadata.duration = row.real(duration);
    metadata.panoramaTagged = row.flag(panoramaTag);
    metadata.cameraMake = row.text(make);
    metadata.lensModel = row.text(lens);
    metadata.embeddedVideoOffset = row.integer(embeddedOffset);
    metadata.embeddedVideoLength = row.integer(embeddedLength);
    record.firstSeenMs = row.integer(firstSeenMs);
    record.pairedClip = row.text(pairedClip);
    record.owner = row.text(owner);
    record.subtypes = MediaSubtypes::fromInt(int(row.integer(subtypes)));
    record.screenshot = row.flag(screenshot);
    record.selfie = row.flag(selfie);
    return record;
}

// Fills every parameter of the upsert in apply, numbered as FileColumn numbers them. It only
// binds; the caller runs the statement afterwards.
void bindRecord(SqliteStatement &statement, const IndexRecord &record)
{
    using enum FileColumn;
    FileRow row(statement);
    const MediaMetadata &metadata = record.metadata;
    row.bind(id, record.id);
    row.bind(dir, record.dir);
    row.bind(name, record.name);
    row.bind(size, record.size);
    row.bind(mtimeNs, record.mtimeNs);
    row.bind(sidecarSize, record.sidecarSize);
    row.bind(sidecarMtimeNs, record.sidecarMtimeNs);
    row.bind(sparse, qint64(record.sparse));
    row.bind(mediaType, qint64(metadata.mediaType));
    row.bind(format, metadata.format);
    // The missing date is bound as NULL explicitly because one statement serves record after
    // record. SQLite's own reset keeps earlier bindings, so an unbound parameter could carry the
    // previous record's date into this one.
    if (metadata.creationDate)
        row.bind(createdMs, metadata.creationDate->toMSecsSinceEpoch());
    else
        row.bindNull(createdMs);
    // Latitude and longitude are written together or not at all, which is the pairing readRecord
    // relies on.
    if (metadata.location) {
        row.bind(latitude, metadata.location->latitude);
        row.bind(longitude, metadata.location->longitude);
    } else {
        row.bindNull(latitude);
        row.bindNull(longitude);
    }
    row.bind(favorite, qint64(metadata.favorite));
    row.bind(width, qint64(metadata.pixelWidth));
    row.bind(height, qint64(metadata.pixelHeight));
    row.bind(duration, metadata.duration);
    row.bind(panoramaTag, qint64(metadata.panoramaTagged));
    row.bind(make, metadata.cameraMake);
    row.bind(lens, metadata.lensModel);
    row.bind(embeddedOffset, metadata.embeddedVideoOffset);
    row.bind(embeddedLength, metadata.embeddedVideoLength);
    row.bind(firstSeenMs, record.firstSeenMs);
    row.bind(pairedClip, record.pairedClip);
    row.bind(owner, record.owner);
    row.bind(subtypes, qint64(record.subtypes.toInt()));
    row.bind(screenshot, qint64(record.screenshot));
    row.bind(selfie, qint64(record.selfie));
}

// Steps a query of whole records to its end, in the order the SQL gives. A statement that failed
// to prepare yields an empty list.
QList<IndexRecord> readAll(SqliteStatement &statement)
{
    QList<IndexRecord> records;
    while (nextRow(statement))
        records.append(readRecord(statement));
    return records;
}

// The filter as SQL with its values, appended to a WHERE clause.
struct FilterClause
{
    // Starts with " AND " when it is not empty, so it can only follow an existing condition; it
    // holds one "?" for each entry of values, in the same order.
    QString sql;
    QList<qint64> values;
};

// Two media types together with favoritesOnly give " AND media_type IN (?,?) AND favorite = 1" and
// two values; a default of no types and no favorites gives empty text and nothing to bind. An
// empty type list thus means no restriction, not an empty result.
FilterClause filterClause(const AssetFilter &filter)
{
    FilterClause clause;
    if (!filter.mediaTypes.isEmpty()) {
        QStringList marks;
        for (MediaType type : filter.mediaTypes) {
            marks.append(QStringLiteral("?"));
            // The mark and its value are added in the same pass, so their counts cannot drift
            // apart.
            clause.values.append(qint64(type));
        }
        clause.sql += QStringLiteral(" AND media_type IN (%1)").arg(marks.join(QLatin1Char(',')));
    }
    if (filter.favoritesOnly)
        clause.sql += QStringLiteral(" AND favorite = 1");
    return clause;
}

// Binds the clause's values from position `first` on and returns the next free position. With
// first = 1 and two values it fills 1 and 2 and returns 3; `first` has to equal the number of
// placeholders that stand before the clause in the SQL.
int bindFilter(SqliteStatement &statement, int first, const FilterClause &clause)
{
    int index = first;
    for (qint64 value : clause.values)
        statement.bindInteger(index++, value);
    return index;
}

// The condition that makes a file part of a smart album. The list and the count both build on it,
// so an album and its number follow the same rule. The literals 2, 8 and 1 are compared with the
// numbers bindRecord stores for media type and subtypes, so they must stay in step with those
// enumerations.
QString smartCondition(SmartAlbum album)
{
    switch (album) {
    case SmartAlbum::favorites:
        return QStringLiteral("favorite = 1");
    case SmartAlbum::videos:
        return QStringLiteral("media_type = 2");
    case SmartAlbum::livePhotos:
        // Subtypes are bits of one integer, so a file can be in several albums: a stored 9 passes
        // this test (9 & 8 = 8) and the panorama test below (9 & 1 = 1).
        return QStringLiteral("(subtypes & 8) != 0");
    case SmartAlbum::panoramas:
        return QStringLiteral("(subtypes & 1) != 0");
    case SmartAlbum::recentlyAdded:
        // The only condition with a parameter. Callers replace the named mark with "?" and bind
        // the time first, because it comes before the filter's placeholders.
        return QStringLiteral("first_seen_ms >= :recent");
    case SmartAlbum::screenshots:
        return QStringLiteral("screenshot = 1");
    case SmartAlbum::selfies:
        return QStringLiteral("selfie = 1");
    }
    // For a value outside the enumeration: a condition that is false for every row, so the album
    // is empty and the SQL remains valid.
    return QStringLiteral("0");
}

// Overlapping or touching ranges become one, so the join yields each asset once.
QList<QPair<qint64, qint64>> mergedRanges(const QList<DateRange> &ranges)
{
    QList<QPair<qint64, qint64>> spans;
    for (const DateRange &range : ranges) {
        // A range with a missing end is dropped rather than read as open-ended; one whose start is
        // not before its end is dropped below, since ranges include their start and exclude their
        // end.
        if (!range.start.isValid() || !range.end.isValid())
            continue;
        const qint64 start = range.start.toMSecsSinceEpoch();
        const qint64 end = range.end.toMSecsSinceEpoch();
        if (start < end)
            spans.append({start, end});
    }
    // Pairs sort by start and then by end, so a span can only overlap or touch the last merged one
    // and a single pass is enough.
    std::sort(spans.begin(), spans.end());
    QList<QPair<qint64, qint64>> merged;
    for (const auto &span : spans) {
        // For [0,10), [5,8) and [10,20) the second span changes nothing, because max keeps 10, and
        // the third starts exactly at 10 and extends the result to [0,20). The max matters for
        // spans that lie wholly inside the previous one.
        if (!merged.isEmpty() && span.first <= merged.last().second)
            merged.last().second = std::max(merged.last().second, span.second);
        else
            merged.append(span);
    }
    return merged;
}

} // namespace

// Takes over the open connection; open() still has to run prepareSchema before the index can be
// used.
PhotoIndex::PhotoIndex(SqliteDatabase database) : m_database(std::move(database)) {}

PhotoIndex::~PhotoIndex() = default;

// Opens or creates the index at `path` for the library at `root`. An unusable file is deleted and
// tried once more from nothing; null is returned when the second attempt fails too.
std::unique_ptr<PhotoIndex> PhotoIndex::open(const QString &path, const QString &root)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    for (int attempt = 0; attempt < 2; ++attempt) {
        SqliteDatabase database;
        // open() returns an error when it fails, so the negation means success.
        if (!SqliteDatabase::open(path, database)) {
            // The index owns the connection from here and lives only inside this block. If
            // prepareSchema fails it is destroyed, connection included, before the files are
            // removed below.
            std::unique_ptr<PhotoIndex> index(new PhotoIndex(std::move(database)));
            if (index->prepareSchema(root))
                return index;
        }
        // The index is only a cache of the library: a broken one is thrown away and rebuilt.
        qCWarning(lcPhotoLibrary) << "Photo index unusable, rebuilding it:" << path;
        // The write-ahead log and its shared-memory file go together with the main file; a
        // leftover log must not be paired with the new database.
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path + suffix);
    }
    return nullptr;
}

bool PhotoIndex::prepareSchema(const QString &root)
{
    // Set before the first statement, so that a lock held by another connection is waited for
    // instead of failing the setup at once.
    m_database.setBusyTimeout(5000);
    // Write-ahead logging lets other connections read during a write. With NORMAL a power failure
    // may lose the latest commits but does not damage the file, which is acceptable for data that
    // can be scanned again. MEMORY keeps wanted_ranges off the disk.
    if (!execute(m_database,
                 QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY;")))
        return false;
    qint64 stored = 0;
    if (m_database.queryInteger(QStringLiteral("PRAGMA user_version"), stored))
        return false;
    // 0 is what SQLite reports for a new file, which goes straight on to table creation. Versions
    // 1 and 2 are upgraded in place; any other number, such as one from a newer program, has its
    // tables dropped and built anew.
    if (stored != 0 && stored != 1 && stored != 2 && stored != schemaVersion) {
        if (!execute(m_database,
                     QStringLiteral("DROP TABLE IF EXISTS files; DROP TABLE IF EXISTS rejected;"
                                    " DROP TABLE IF EXISTS meta; DROP TABLE IF EXISTS directories;"
                                    " DROP TABLE IF EXISTS mounts;")))
            return false;
    } else if (stored == 1 || stored == 2) {
        // Rejections were remembered by size and mtime alone; the files are simply read again.
        if (!execute(m_database, QStringLiteral("DROP TABLE IF EXISTS rejected;")))
            return false;
    }
    // The steps use IF NOT EXISTS, so they fill in what is missing and leave existing tables as
    // they are; a column added to this text does not reach an existing table without a migration.
    // The version is written last, so a failure earlier leaves the old number. Its literal 3 must
    // move together with schemaVersion: with the constant at 4 and this at 3, every opening would
    // find an unknown version and drop the tables.
    const bool created = execute(
        m_database,
        QStringLiteral(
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
            "CREATE INDEX IF NOT EXISTS files_created_filter ON files(created_ms, favorite, media_type) WHERE owner = "
            "'';"
            "CREATE INDEX IF NOT EXISTS files_dir ON files(dir);"
            "CREATE TABLE IF NOT EXISTS directories(dir TEXT PRIMARY KEY);"
            "CREATE TABLE IF NOT EXISTS rejected(id TEXT PRIMARY KEY, size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL,"
            " ctime_ns INTEGER NOT NULL, inode INTEGER NOT NULL);"
            "CREATE TABLE IF NOT EXISTS mounts(mount_point TEXT PRIMARY KEY);"
            "CREATE TEMP TABLE IF NOT EXISTS wanted_ranges(start_ms INTEGER NOT NULL, end_ms INTEGER NOT NULL);"
            "PRAGMA user_version = 3;"));
    if (!created)
        return false;
    QString storedRoot;
    if (m_database.queryText(QStringLiteral("SELECT value FROM meta WHERE key = 'root'"), storedRoot))
        return false;
    // Rows describe one library folder only. When the root differs, everything is deleted and the
    // new root stored in a single transaction, so old rows can never be found under the new root's
    // name.
    if (storedRoot != root) {
        SqliteTransaction transaction(m_database);
        SqliteStatement setRoot = prepared(m_database,
                                           QStringLiteral("INSERT INTO meta(key, value) VALUES('root', ?)"));
        setRoot.bindText(0, root);
        // The order counts: setRoot is a plain INSERT and would collide with the existing 'root'
        // key if meta were not emptied first. Emptying meta also removes 'complete', so
        // isComplete() stays false until apply() marks it again.
        const bool ok = !transaction.beginError()
            && execute(m_database,
                       QStringLiteral("DELETE FROM files; DELETE FROM rejected; DELETE FROM meta;"
                                      " DELETE FROM directories; DELETE FROM mounts;"))
            && runOnce(setRoot);
        return ok && !transaction.commit();
    }
    return true;
}

// True once an apply() with markComplete has been committed for this root. A failed query counts
// as not complete.
bool PhotoIndex::isComplete() const
{
    QMutexLocker lock(&m_mutex);
    QString complete;
    return !m_database.queryText(QStringLiteral("SELECT value FROM meta WHERE key = 'complete'"), complete)
        && complete == QLatin1String("1");
}

// Every record by identifier, including those with an owner, which the listing queries leave out.
QHash<QString, IndexRecord> PhotoIndex::loadAll() const
{
    QMutexLocker lock(&m_mutex);
    SqliteStatement query = prepared(m_database, QStringLiteral("SELECT %1 FROM files").arg(columns()));
    QHash<QString, IndexRecord> records;
    while (nextRow(query)) {
        IndexRecord record = readRecord(query);
        records.insert(record.id, std::move(record));
    }
    return records;
}

// A lighter form of loadAll for comparing files with the disk: six columns instead of whole
// records. The reads below go by the position in this SELECT, not by FileColumn, so the two have
// to change together.
QHash<QString, PhotoIndex::FileState> PhotoIndex::loadFileStates() const
{
    QMutexLocker lock(&m_mutex);
    SqliteStatement query = prepared(
        m_database, QStringLiteral("SELECT id, size, mtime_ns, sidecar_size, sidecar_mtime_ns, sparse FROM files"));
    QHash<QString, FileState> states;
    while (nextRow(query)) {
        states.insert(
            query.text(0),
            FileState{query.integer(1), query.integer(2), query.integer(3), query.integer(4), query.integer(5) != 0});
    }
    return states;
}

QHash<QString, PhotoIndex::Signature> PhotoIndex::loadRejected() const
{
    QMutexLocker lock(&m_mutex);
    SqliteStatement query = prepared(m_database,
                                     QStringLiteral("SELECT id, size, mtime_ns, ctime_ns, inode FROM rejected"));
    QHash<QString, Signature> rejected;
    while (nextRow(query))
        rejected.insert(query.text(0),
                        Signature{query.integer(1), query.integer(2), query.integer(3), query.integer(4)});
    return rejected;
}

// Writes a whole update or nothing of it, and returns whether it was committed. The lock is taken
// before the transaction and, being declared first, released after it ends, so no other method
// uses the connection in between.
bool PhotoIndex::apply(const Update &update)
{
    QMutexLocker lock(&m_mutex);
    SqliteTransaction transaction(m_database);
    if (transaction.beginError()) {
        qCWarning(lcPhotoLibrary) << "Index update could not start:" << transaction.beginError()->message;
        return false;
    }
    bool ok = true;
    QStringList marks;
    for (std::size_t column = 0; column < fileColumnNames.size(); ++column)
        marks.append(QStringLiteral("?"));
    // REPLACE substitutes the entire row with the same id, so each record must be complete; a
    // field left at its default, firstSeenMs for instance, overwrites the stored one.
    SqliteStatement upsert = prepared(
        m_database,
        QStringLiteral("INSERT OR REPLACE INTO files(%1) VALUES(%2)").arg(columns(), marks.join(QLatin1Char(','))));
    for (const IndexRecord &record : update.upserts) {
        bindRecord(upsert, record);
        ok = ok && runOnce(upsert);
    }
    SqliteStatement remove = prepared(m_database, QStringLiteral("DELETE FROM files WHERE id = ?"));
    // Deletions run after the upserts, so an id present in both lists ends up deleted. The same
    // holds for the rejected entries below.
    for (const QString &id : update.deletions) {
        remove.bindText(0, id);
        ok = ok && runOnce(remove);
    }
    SqliteStatement reject = prepared(
        m_database,
        QStringLiteral("INSERT OR REPLACE INTO rejected(id, size, mtime_ns, ctime_ns, inode) VALUES(?,?,?,?,?)"));
    // Files and rejected are independent tables: a rejected file that becomes readable needs an
    // entry in upserts and another in rejectedDeletions.
    for (auto it = update.rejectedUpserts.cbegin(); it != update.rejectedUpserts.cend(); ++it) {
        reject.bindText(0, it.key());
        reject.bindInteger(1, it->size);
        reject.bindInteger(2, it->mtimeNs);
        reject.bindInteger(3, it->ctimeNs);
        reject.bindInteger(4, it->inode);
        ok = ok && runOnce(reject);
    }
    SqliteStatement unreject = prepared(m_database, QStringLiteral("DELETE FROM rejected WHERE id = ?"));
    for (const QString &id : update.rejectedDeletions) {
        unreject.bindText(0, id);
        ok = ok && runOnce(unreject);
    }
    // An unset list leaves the table as it is, while a set but empty list clears it. The mount
    // points follow the same rule.
    if (update.directories)
        ok = ok && replaceRows(m_database, QStringLiteral("directories"), QStringLiteral("dir"), *update.directories);
    if (update.mountPoints)
        ok = ok
            && replaceRows(m_database, QStringLiteral("mounts"), QStringLiteral("mount_point"), *update.mountPoints);
    // This only ever sets the mark; leaving markComplete false does not withdraw an earlier one.
    if (update.markComplete)
        ok = ok
            && execute(m_database, QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES('complete', '1');"));
    // One failed step is enough to leave without a commit, so the writes that did succeed are not
    // kept either.
    if (!ok)
        return false;
    if (const std::optional<SqliteError> error = transaction.commit()) {
        qCWarning(lcPhotoLibrary) << "Index update failed to commit:" << error->message;
        return false;
    }
    return true;
}

// Returns the records in the order of the request: for b, x, a with x unknown the result is b, a.
// An identifier given twice comes back twice, and files with an owner are skipped.
QList<IndexRecord> PhotoIndex::byIdentifiers(const QStringList &ids) const
{
    if (ids.isEmpty())
        return {};
    QMutexLocker lock(&m_mutex);
    // The list travels as one bound JSON array, so its length never changes the SQL text.
    SqliteStatement query = prepared(
        m_database,
        QStringLiteral("SELECT %1 FROM (SELECT key AS wanted_order, value AS wanted_id FROM json_each(?))"
                       " JOIN files ON files.id = wanted_id WHERE files.owner = '' ORDER BY wanted_order")
            .arg(columns()));
    // json_each numbers the array's elements from 0 in its key column, and that number is what the
    // query sorts by.
    query.bindText(0, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact)));
    return readAll(query);
}

// Files created in any of the ranges, oldest first, start included and end excluded. Undated files
// never match, since a comparison with NULL is not true. The ranges pass through a temporary table
// of this connection, so the lock has to be held from the first clearing to the last.
QList<IndexRecord> PhotoIndex::inDateRanges(const QList<DateRange> &ranges, const AssetFilter &filter) const
{
    const auto spans = mergedRanges(ranges);
    if (spans.isEmpty())
        return {};
    QMutexLocker lock(&m_mutex);
    const QString clearRanges = QStringLiteral("DELETE FROM temp.wanted_ranges;");
    // Removes rows that an earlier call may have left behind by returning early; they would
    // otherwise widen this query.
    if (!execute(m_database, clearRanges))
        return {};
    SqliteStatement insert = prepared(m_database,
                                      QStringLiteral("INSERT INTO temp.wanted_ranges(start_ms, end_ms) VALUES(?, ?)"));
    for (const auto &span : spans) {
        insert.bindInteger(0, span.first);
        insert.bindInteger(1, span.second);
        // A partial set of ranges would look like a valid but shorter answer, so nothing is
        // returned instead.
        if (!runOnce(insert))
            return {};
    }
    const FilterClause clause = filterClause(filter);
    // INDEXED BY makes SQLite refuse the statement if the index cannot be used. The index is
    // partial, so the literal owner condition must stay exactly as the index declares it; binding
    // it as a parameter or removing it would make the preparation fail and the result empty.
    SqliteStatement query = prepared(
        m_database,
        // Ranges first, each an index range search: left to itself the planner prefers an
        // automatic index over the whole table, which is a hundred times slower. The filters are
        // answered from the index too, so only the rows that match are read from the table.
        QStringLiteral(
            "SELECT %1 FROM files WHERE rowid IN ("
            "SELECT files.rowid FROM temp.wanted_ranges AS r CROSS JOIN files INDEXED BY files_created_filter"
            " ON files.created_ms >= r.start_ms AND files.created_ms < r.end_ms"
            " WHERE files.owner = ''%2) ORDER BY created_ms, id")
            .arg(columns(), clause.sql));
    // Starts at 0 because the ranges are in the table and the filter's marks are the only
    // parameters.
    bindFilter(query, 0, clause);
    QList<IndexRecord> records = readAll(query);
    // The temporary table is emptied again before the next query; a failure here changes nothing.
    std::ignore = execute(m_database, clearRanges);
    return records;
}

// The earliest dated file without an owner, ties going to the smaller id. The NULL test is needed
// because SQLite sorts NULL first, which would put an undated file in front.
std::optional<IndexRecord> PhotoIndex::oldestDated() const
{
    QMutexLocker lock(&m_mutex);
    SqliteStatement query = prepared(m_database,
                                     QStringLiteral("SELECT %1 FROM files WHERE owner = '' AND created_ms IS NOT NULL"
                                                    " ORDER BY created_ms, id LIMIT 1")
                                         .arg(columns()));
    if (!nextRow(query))
        return std::nullopt;
    return readRecord(query);
}

// Only files directly in `dir`; those in its subfolders have a different dir value. There is no
// ORDER BY, so callers cannot count on an order.
QList<IndexRecord> PhotoIndex::inDirectory(const QString &dir, const AssetFilter &filter) const
{
    QMutexLocker lock(&m_mutex);
    const FilterClause clause = filterClause(filter);
    SqliteStatement query = prepared(
        m_database, QStringLiteral("SELECT %1 FROM files WHERE dir = ? AND owner = ''%2").arg(columns(), clause.sql));
    query.bindText(0, dir);
    // Position 0 is taken by the directory, so the filter starts at 1.
    bindFilter(query, 1, clause);
    return readAll(query);
}

// "created_ms IS NULL" sorts as 0 for dated and 1 for undated files, which puts the undated ones
// last instead of first. recentSinceMs matters only for recentlyAdded.
QList<IndexRecord> PhotoIndex::inSmartAlbum(SmartAlbum album, const AssetFilter &filter, qint64 recentSinceMs) const
{
    QMutexLocker lock(&m_mutex);
    const FilterClause clause = filterClause(filter);
    SqliteStatement query = prepared(
        m_database,
        QStringLiteral("SELECT %1 FROM files WHERE owner = '' AND %2%3 ORDER BY created_ms IS NULL, created_ms, id")
            .arg(columns(), smartCondition(album).replace(QLatin1String(":recent"), QLatin1String("?")), clause.sql));
    int next = 0;
    // The time takes position 0 only for the one album that has its placeholder; for the others
    // the filter starts there. With recentlyAdded and two media types the positions are 0 for the
    // time and 1 and 2 for the types.
    if (album == SmartAlbum::recentlyAdded)
        query.bindInteger(next++, recentSinceMs);
    bindFilter(query, next, clause);
    return readAll(query);
}

// Matches the length of inSmartAlbum with an empty filter, without reading the records.
int PhotoIndex::smartAlbumCount(SmartAlbum album, qint64 recentSinceMs) const
{
    QMutexLocker lock(&m_mutex);
    SqliteStatement query = prepared(
        m_database,
        QStringLiteral("SELECT COUNT(*) FROM files WHERE owner = '' AND %1")
            .arg(smartCondition(album).replace(QLatin1String(":recent"), QLatin1String("?"))));
    if (album == SmartAlbum::recentlyAdded)
        query.bindInteger(0, recentSinceMs);
    // COUNT(*) always gives one row, even when nothing matches, so the 0 at the end stands for a
    // failed query.
    return nextRow(query) ? int(query.integer(0)) : 0;
}

// Folders without countable files do not appear here, though directories() may list them: that
// list comes from its own table, filled by apply().
QList<PhotoIndex::DirectoryCount> PhotoIndex::directoryCounts() const
{
    QMutexLocker lock(&m_mutex);
    SqliteStatement query = prepared(m_database,
                                     QStringLiteral("SELECT dir, COUNT(*) FROM files WHERE owner = '' GROUP BY dir"));
    QList<DirectoryCount> counts;
    while (nextRow(query))
        counts.append({query.text(0), int(query.integer(1))});
    return counts;
}

int PhotoIndex::directoryCount(const QString &dir) const
{
    QMutexLocker lock(&m_mutex);
    SqliteStatement query = prepared(m_database,
                                     QStringLiteral("SELECT COUNT(*) FROM files WHERE owner = '' AND dir = ?"));
    query.bindText(0, dir);
    return nextRow(query) ? int(query.integer(0)) : 0;
}

// Asks the table of scanned folders and not the files, so a folder without photos is found too.
bool PhotoIndex::hasDirectory(const QString &dir) const
{
    QMutexLocker lock(&m_mutex);
    SqliteStatement query = prepared(m_database, QStringLiteral("SELECT 1 FROM directories WHERE dir = ?"));
    query.bindText(0, dir);
    return nextRow(query);
}

QStringList PhotoIndex::directories() const
{
    return textColumn(QStringLiteral("SELECT dir FROM directories ORDER BY dir"));
}

QStringList PhotoIndex::mountPoints() const
{
    return textColumn(QStringLiteral("SELECT mount_point FROM mounts ORDER BY mount_point"));
}

// Reads the first column of a query. It takes the lock itself, so directories() and mountPoints()
// call it without holding one.
QStringList PhotoIndex::textColumn(const QString &sql) const
{
    QMutexLocker lock(&m_mutex);
    SqliteStatement query = prepared(m_database, sql);
    QStringList values;
    while (nextRow(query))
        values.append(query.text(0));
    return values;
}

// Looks up a single file whether or not it has an owner, unlike byIdentifiers, so it also finds
// rows the lists hide. No value means an unknown id or a failed query.
std::optional<IndexRecord> PhotoIndex::record(const QString &id) const
{
    QMutexLocker lock(&m_mutex);
    SqliteStatement query = prepared(m_database, QStringLiteral("SELECT %1 FROM files WHERE id = ?").arg(columns()));
    query.bindText(0, id);
    if (!nextRow(query))
        return std::nullopt;
    return readRecord(query);
}

} // namespace tavrino
