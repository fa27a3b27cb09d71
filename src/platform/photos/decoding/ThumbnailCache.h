// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoEnums.h"

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>

#include <optional>

namespace tavrino {

// Small renditions of library images, kept in memory (bounded by bytes) and on disk under the
// cache location, so that a list of thumbnails appears without decoding a single photo twice.
// An entry belongs to one version of one file: the key holds the file's size and modification
// time, so an edited photo never shows its old thumbnail. Thread-safe.
class ThumbnailCache
{
public:
    struct Key
    {
        QString localIdentifier;
        QSize size;
        ContentMode contentMode = ContentMode::aspectFit;
        qint64 fileSize = 0;
        qint64 modifiedNanoseconds = 0;
    };

    ThumbnailCache(QString directory, qint64 memoryBudgetBytes = 64LL * 1024 * 1024,
                   qint64 diskBudgetBytes = 512LL * 1024 * 1024);

    // Only thumbnail-sized targets are kept; full-size images would crowd everything out.
    static bool isCacheable(QSize target);

    std::optional<QImage> find(const Key &key);
    void insert(const Key &key, const QImage &image);
    void clearMemory();
    QString directory() const { return m_directory; }

private:
    QString hashOf(const Key &key) const;
    QString diskPath(const QString &hash, bool alpha) const;
    void pruneDisk();

    QString m_directory;
    qint64 m_diskBudgetBytes;
    QMutex m_mutex;
    QCache<QString, QImage> m_memory;
    int m_insertsSincePrune = 0;
};

} // namespace tavrino
