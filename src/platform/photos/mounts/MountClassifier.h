// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tavrino {

// Where a file's bytes are: on this machine's disk, behind a network or FUSE file system or a
// cloud-sync placeholder, or nowhere (the volume or the file is gone).
enum class StorageLocation { Local, Remote, Missing };

// Decides local against remote per mount from the kernel's mount table, so that a file on a hung
// network share is classified without touching it. Only files on local mounts are stat'ed, to
// find sparse placeholders and missing files.
class MountClassifier
{
public:
    struct Mount
    {
        QString mountPoint;
        QString fileSystemType;
        QString source;
        bool remote = false;
    };

    MountClassifier() = default;

    static MountClassifier fromMountInfo(const QByteArray &text);
    // The mount table of this process; empty when it cannot be read.
    static MountClassifier current();

    static bool isRemoteFileSystem(const QString &fileSystemType);
    // Cloud-sync clients leave files whose size is announced but whose blocks were never written.
    static bool looksLikePlaceholder(qint64 size, qint64 allocatedBytes);

    // Whether `absolutePath` is `mountPoint` or lies below it.
    static bool isAtOrBelow(const QString &absolutePath, const QString &mountPoint);

    const QList<Mount> &mounts() const { return m_mounts; }
    bool hasMountPoint(const QString &mountPoint) const;
    // Every mount point at `root` or below it, each once.
    QStringList mountPointsAtOrBelow(const QString &root) const;
    // The mount an absolute path lives on: the last-mounted one with the longest matching mount
    // point. Null when the table is empty.
    const Mount *mountFor(const QString &absolutePath) const;
    bool isOnRemoteMount(const QString &absolutePath) const;
    StorageLocation locate(const QString &absolutePath) const;

private:
    QList<Mount> m_mounts;
};

// Reads a mount table; MountClassifier::current in the application. Called from the scan thread
// as well as the GUI thread.
using MountTableProvider = std::function<MountClassifier()>;

} // namespace tavrino
