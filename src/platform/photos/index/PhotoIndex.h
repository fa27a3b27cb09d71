// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/AssetFilter.h"
#include "platform/photos/index/IndexRecord.h"
#include "platform/photos/index/SmartAlbum.h"
#include "platform/sqlite/SqliteDatabase.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tavrino {

// The SQLite index of one library folder: a cache of what the scanner read, rebuilt when lost.
// Every method may be called from any thread; calls are serialised on the one connection.
class PhotoIndex
{
public:
    // What a rejected file looked like. Permissions and in-place rewrites that keep size and
    // mtime still move the ctime, and a file replaced by rename has a new inode.
    struct Signature
    {
        qint64 size = 0;
        qint64 mtimeNs = 0;
        qint64 ctimeNs = 0;
        qint64 inode = 0;
        friend bool operator==(const Signature &, const Signature &) = default;
    };

    // What a rescan compares to know a file unchanged: its size and time, its sidecar's, and
    // whether it was a placeholder.
    struct FileState
    {
        qint64 size = 0;
        qint64 mtimeNs = 0;
        qint64 sidecarSize = 0;
        qint64 sidecarMtimeNs = 0;
        bool sparse = false;
        friend bool operator==(const FileState &, const FileState &) = default;
    };

    struct Update
    {
        QList<IndexRecord> upserts;
        QStringList deletions;
        QHash<QString, Signature> rejectedUpserts;
        QStringList rejectedDeletions;
        // Every directory of the library as listed by the scan; replaces the stored list.
        std::optional<QStringList> directories;
        // Absolute mount points at or below the root the scan was made with; replaces the stored list.
        std::optional<QStringList> mountPoints;
        bool markComplete = false;
    };

    struct DirectoryCount
    {
        QString dir;
        int count = 0;
    };

    ~PhotoIndex();
    PhotoIndex(const PhotoIndex &) = delete;
    PhotoIndex &operator=(const PhotoIndex &) = delete;

    // Opens the index at `path`, for the library at `root`. An index of another root is emptied;
    // one that cannot be read is replaced. Null when no index can be made at all.
    static std::unique_ptr<PhotoIndex> open(const QString &path, const QString &root);

    // The first full scan of the root has been written.
    bool isComplete() const;

    QHash<QString, IndexRecord> loadAll() const;
    // Every record's state alone, a fraction of loading the records.
    QHash<QString, FileState> loadFileStates() const;
    QHash<QString, Signature> loadRejected() const;
    [[nodiscard]] bool apply(const Update &update);

    // Visible assets only (not clips that belong to a Live Photo).
    QList<IndexRecord> byIdentifiers(const QStringList &ids) const;
    QList<IndexRecord> inDateRanges(const QList<DateRange> &ranges, const AssetFilter &filter) const;
    std::optional<IndexRecord> oldestDated() const;
    QList<IndexRecord> inDirectory(const QString &dir, const AssetFilter &filter) const;
    QList<IndexRecord> inSmartAlbum(SmartAlbum album, const AssetFilter &filter, qint64 recentSinceMs) const;
    int smartAlbumCount(SmartAlbum album, qint64 recentSinceMs) const;
    QList<DirectoryCount> directoryCounts() const;
    int directoryCount(const QString &dir) const;
    // The directory was listed by the last scan (whether or not it holds assets).
    bool hasDirectory(const QString &dir) const;
    QStringList directories() const;
    QStringList mountPoints() const;
    // The record behind an identifier, clips included.
    std::optional<IndexRecord> record(const QString &id) const;

private:
    explicit PhotoIndex(SqliteDatabase database);
    [[nodiscard]] bool prepareSchema(const QString &root);
    // The first column of every row a query without parameters yields.
    QStringList textColumn(const QString &sql) const;

    // Guarded by the mutex; queries of const methods still prepare statements on it.
    mutable SqliteDatabase m_database;
    mutable QMutex m_mutex;
};

} // namespace tavrino
