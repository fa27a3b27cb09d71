// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/mounts/VanishedMounts.h"

#include <algorithm>

namespace tavrino {

// Subtracts the current mount table from the remembered mount points and keeps the difference
// sorted and without duplicates, so that the list comparison works as a set comparison. toRemember
// joins that difference with what is mounted under the root now, and covers tests paths against it
// by text alone, without touching the disk.
VanishedMounts::VanishedMounts(const QStringList &remembered, const MountClassifier &table)
{
    for (const QString &mountPoint : remembered) {
        if (!table.hasMountPoint(mountPoint) && !m_mountPoints.contains(mountPoint))
            m_mountPoints.append(mountPoint);
    }
    m_mountPoints.sort();
}

QStringList VanishedMounts::toRemember(const QStringList &remembered, const MountClassifier &table, const QString &root)
{
    QStringList kept = table.mountPointsAtOrBelow(root);
    // Mounts that are away are carried over as remembered, without a test against `root`.
    const VanishedMounts away(remembered, table);
    for (const QString &mountPoint : away.mountPoints()) {
        if (!kept.contains(mountPoint))
            kept.append(mountPoint);
    }
    kept.sort();
    return kept;
}

bool VanishedMounts::covers(const QString &absolutePath) const
{
    return std::any_of(m_mountPoints.cbegin(), m_mountPoints.cend(), [&](const QString &mountPoint) {
        return MountClassifier::isAtOrBelow(absolutePath, mountPoint);
    });
}

VanishedMounts VanishedMounts::united(const VanishedMounts &other) const
{
    VanishedMounts both = *this;
    for (const QString &mountPoint : other.m_mountPoints) {
        if (!both.m_mountPoints.contains(mountPoint))
            both.m_mountPoints.append(mountPoint);
    }
    both.m_mountPoints.sort();
    return both;
}

} // namespace tavrino
