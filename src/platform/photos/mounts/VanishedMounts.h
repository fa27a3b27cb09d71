// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/mounts/MountClassifier.h"

#include <QString>
#include <QStringList>

namespace tavrino {

// Mount points at or below a library root that the index was built from and that the mount table
// lacks now: a share switched off, a drive pulled out. Their mount points usually stay behind as
// empty folders, which must not read as deleted files; what lies below them is kept as it was
// and is not available until the mount returns.
class VanishedMounts
{
public:
    VanishedMounts() = default;
    // `remembered` holds absolute mount points as the index keeps them.
    VanishedMounts(const QStringList &remembered, const MountClassifier &table);

    // What the index keeps after a scan against `table`: every mount point at or below `root`,
    // and the remembered ones that are away (however long they stay away).
    static QStringList toRemember(const QStringList &remembered, const MountClassifier &table, const QString &root);

    bool isEmpty() const { return m_mountPoints.isEmpty(); }
    const QStringList &mountPoints() const { return m_mountPoints; }
    // Whether an absolute path lies on one of the vanished mounts.
    bool covers(const QString &absolutePath) const;
    // Both sets together: a mount away at either of two readings.
    VanishedMounts united(const VanishedMounts &other) const;

    friend bool operator==(const VanishedMounts &, const VanishedMounts &) = default;

private:
    QStringList m_mountPoints;
};

} // namespace tavrino
