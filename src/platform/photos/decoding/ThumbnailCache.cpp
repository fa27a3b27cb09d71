// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/ThumbnailCache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>

#include <algorithm>

namespace tavrino {

namespace {

// Looks thumbnails up first in a memory cache and then in files on disk, both under one hash of
// the whole key. A disk hit is copied into memory, and an insert goes to memory first and then to
// an encoded file. The mutex guards the memory cache and the insert counter, while encoding and
// file access run outside it. Every 256th insert also brings the disk folder back under its
// budget.
constexpr int largestCachedSide = 1024;
constexpr int pruneEveryInserts = 256;
constexpr int jpegQuality = 90;

// The cache counts cost in kilobytes, with at least 1 so that no entry is free. A 256 by 256 image
// at 4 bytes per pixel costs 256, so the default budget of 65536 holds 256 of them.
qint64 kilobytes(const QImage &image)
{
    return std::max<qint64>(1, image.sizeInBytes() / 1024);
}

} // namespace

ThumbnailCache::ThumbnailCache(QString directory, qint64 memoryBudgetBytes, qint64 diskBudgetBytes)
    : m_directory(QDir::cleanPath(std::move(directory))),
      m_diskBudgetBytes(diskBudgetBytes),
      m_memory(qsizetype(std::max<qint64>(1, memoryBudgetBytes / 1024)))
{
    QDir().mkpath(m_directory);
    // Thumbnails show private pictures, so the folder is open to its owner alone.
    QFile::setPermissions(m_directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// find() and insert() do not apply this limit themselves, so callers have to ask first. 1024 by
// 768 passes; 1025 by 10 and any empty size do not.
bool ThumbnailCache::isCacheable(QSize target)
{
    return target.width() > 0 && target.height() > 0 && std::max(target.width(), target.height()) <= largestCachedSide;
}

QString ThumbnailCache::hashOf(const Key &key) const
{
    // The zero bytes keep neighbouring fields apart: without them, file size 12 with time 3 would
    // read like size 1 with time 23. A change to this layout makes the files already on disk
    // unreachable until pruning removes them.
    const QByteArray text = key.localIdentifier.toUtf8() + '\0' + QByteArray::number(key.size.width()) + 'x'
        + QByteArray::number(key.size.height()) + '\0' + QByteArray::number(int(key.contentMode)) + '\0'
        + QByteArray::number(key.fileSize) + '\0' + QByteArray::number(key.modifiedNanoseconds);
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex());
}

QString ThumbnailCache::diskPath(const QString &hash, bool alpha) const
{
    // The first two hex digits name a subfolder, which spreads the files over at most 256 folders.
    return m_directory + QLatin1Char('/') + hash.left(2) + QLatin1Char('/') + hash
        + (alpha ? QLatin1String(".png") : QLatin1String(".jpg"));
}

std::optional<QImage> ThumbnailCache::find(const Key &key)
{
    const QString hash = hashOf(key);
    {
        QMutexLocker locker(&m_mutex);
        // The copy is made under the lock because the cache owns the object and may delete it on
        // another thread's next insert.
        if (const QImage *image = m_memory.object(hash))
            return *image;
    }
    // The key does not tell whether the image had alpha, so both spellings are tried, JPEG first.
    for (const bool alpha : {false, true}) {
        const QString path = diskPath(hash, alpha);
        if (!QFileInfo::exists(path))
            continue;
        // Read as the format it was written in, never as whatever its content claims to be.
        QImageReader reader(path, alpha ? QByteArrayLiteral("png") : QByteArrayLiteral("jpeg"));
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (image.isNull()) {
            // A damaged entry is a miss; it is written again after the next decode.
            QFile::remove(path);
            continue;
        }
        QMutexLocker locker(&m_mutex);
        m_memory.insert(hash, new QImage(image), kilobytes(image));
        return image;
    }
    return std::nullopt;
}

void ThumbnailCache::insert(const Key &key, const QImage &image)
{
    if (image.isNull())
        return;
    const QString hash = hashOf(key);
    bool prune = false;
    {
        QMutexLocker locker(&m_mutex);
        m_memory.insert(hash, new QImage(image), kilobytes(image));
        // Counted under the lock, so just one of several concurrent inserts gets to prune.
        prune = ++m_insertsSincePrune >= pruneEveryInserts;
        if (prune)
            m_insertsSincePrune = 0;
    }
    // JPEG cannot store transparency, so images with an alpha channel become PNG, where -1 asks
    // for the default quality.
    const bool alpha = image.hasAlphaChannel();
    const QString path = diskPath(hash, alpha);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, alpha ? "PNG" : "JPEG", alpha ? -1 : jpegQuality))
        return;
    // Written beside its place and renamed, so a reader never sees half a file. No fsync: a
    // thumbnail lost in a crash is simply made again.
    QDir().mkpath(QFileInfo(path).path());
    // The random suffix gives each writer its own temporary file, even when two threads store the
    // same key.
    const QString temporary = path + QStringLiteral(".part-")
        + QString::number(QRandomGenerator::global()->generate64(), 16);
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(encoded) != encoded.size()) {
        file.remove();
        return;
    }
    file.close();
    // QFile::rename() does not overwrite: if the entry is already there it stays, and the new copy
    // is dropped.
    if (!QFile::rename(temporary, path))
        QFile::remove(temporary);
    if (prune)
        pruneDisk();
}

void ThumbnailCache::clearMemory()
{
    QMutexLocker locker(&m_mutex);
    m_memory.clear();
}

void ThumbnailCache::pruneDisk()
{
    struct Entry
    {
        QString path;
        qint64 size;
        QDateTime used;
    };
    QList<Entry> entries;
    qint64 total = 0;
    QDirIterator it(m_directory, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries.append({info.absoluteFilePath(), info.size(), info.lastModified()});
        total += info.size();
    }
    if (total <= m_diskBudgetBytes)
        return;
    // Oldest modification time first. find() does not touch the files, so this is the order of
    // writing, not of last use.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.used < b.used; });
    for (const Entry &entry : std::as_const(entries)) {
        // Stops at three quarters of the budget, 384 of the default 512 MB, so that the next few
        // inserts do not trigger another round of deletions.
        if (total <= m_diskBudgetBytes * 3 / 4)
            break;
        if (QFile::remove(entry.path))
            total -= entry.size;
    }
}

} // namespace tavrino
