// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/mounts/MountClassifier.h"

#include <QFile>
#include <QSet>

#include <algorithm>

#include <sys/stat.h>

namespace tavrino {

namespace {

// mountinfo escapes space, tab, newline and backslash in paths as three octal digits.
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // The first digit may only be 0 to 3, so the decoded value fits one byte. Bounds are
        // checked first, and a backslash without three such digits behind it is kept as an
        // ordinary character.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3'
            && field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            // For \040 the digits give (0 << 6) | (4 << 3) | 0 = 32, a space.
            out.append(char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            i += 3;
        } else {
            out.append(field[i]);
        }
    }
    // Decoding waits until all bytes are gathered, so a multi-byte character is never split.
    return QString::fromUtf8(out);
}

} // namespace

// Keeps the mounts in table order, which mountFor relies on to tell a later mount from an earlier
// one at the same point.
MountClassifier MountClassifier::fromMountInfo(const QByteArray &text)
{
    MountClassifier classifier;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // id parent dev root mountpoint options [optional fields...] - type source superoptions
        const qsizetype separator = fields.indexOf("-", 6);
        // The search for the lone dash starts at index 6, where the optional fields begin. With
        // "40 25 0:35 / /srv/nas rw shared:1 - nfs4 box rw" it is found at 7, so the type is field
        // 8 and the source field 9. Lines too short for that, such as the empty one after the
        // final newline, are skipped.
        if (fields.size() < 7 || separator < 0 || separator + 2 >= fields.size())
            continue;
        Mount mount;
        // Unescaping comes after the split; done earlier, a space in a path would break it into
        // two fields.
        mount.mountPoint = unescapeMountField(fields[4]);
        mount.fileSystemType = unescapeMountField(fields[separator + 1]);
        mount.source = unescapeMountField(fields[separator + 2]);
        mount.remote = isRemoteFileSystem(mount.fileSystemType);
        if (!mount.mountPoint.startsWith(QLatin1Char('/')))
            continue;
        classifier.m_mounts.append(mount);
    }
    return classifier;
}

MountClassifier MountClassifier::current()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    // With an empty table no path counts as being on a remote mount, and locate goes by stat
    // alone.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A proc file reports no size; readAll reads until the end.
    return fromMountInfo(file.readAll());
}

// Compares text only, so `mountPoint` must carry no trailing slash unless it is the root itself.
bool MountClassifier::isAtOrBelow(const QString &absolutePath, const QString &mountPoint)
{
    if (mountPoint == QLatin1String("/"))
        return absolutePath.startsWith(QLatin1Char('/'));
    // The character after the prefix must be a slash: "/mnt/a" covers "/mnt/a/x" but not
    // "/mnt/ab". Equality is tested first, so at() stays within the longer path.
    return absolutePath == mountPoint
        || (absolutePath.startsWith(mountPoint) && absolutePath.at(mountPoint.size()) == QLatin1Char('/'));
}

bool MountClassifier::hasMountPoint(const QString &mountPoint) const
{
    return std::any_of(m_mounts.cbegin(), m_mounts.cend(),
                       [&](const Mount &mount) { return mount.mountPoint == mountPoint; });
}

QStringList MountClassifier::mountPointsAtOrBelow(const QString &root) const
{
    QStringList found;
    for (const Mount &mount : m_mounts) {
        // The mount point plays the path here and `root` the mount point. Stacked mounts repeat a
        // mount point in the table, hence the duplicate check.
        if (isAtOrBelow(mount.mountPoint, root) && !found.contains(mount.mountPoint))
            found.append(mount.mountPoint);
    }
    return found;
}

bool MountClassifier::isRemoteFileSystem(const QString &fileSystemType)
{
    // Names match exactly. Plain "fuse" is listed because the prefix test below needs the dot.
    static const QSet<QString> network = {
        QStringLiteral("nfs"),   QStringLiteral("nfs4"),   QStringLiteral("cifs"),      QStringLiteral("smb3"),
        QStringLiteral("smbfs"), QStringLiteral("ncpfs"),  QStringLiteral("afs"),       QStringLiteral("coda"),
        QStringLiteral("9p"),    QStringLiteral("ceph"),   QStringLiteral("glusterfs"), QStringLiteral("lustre"),
        QStringLiteral("davfs"), QStringLiteral("beegfs"), QStringLiteral("orangefs"),  QStringLiteral("gpfs"),
        QStringLiteral("sshfs"), QStringLiteral("fuse"),
    };
    if (network.contains(fileSystemType))
        return true;
    // fuseblk is a FUSE driver over a local block device (NTFS, exFAT disks): its data is here.
    return fileSystemType.startsWith(QLatin1String("fuse.")) && fileSystemType != QLatin1String("fuseblk");
}

bool MountClassifier::looksLikePlaceholder(qint64 size, qint64 allocatedBytes)
{
    // Small files may live inline in file-system metadata with no blocks of their own.
    constexpr qint64 minimumSize = 64 * 1024;
    // At 1 MiB the limit is 128 KiB: a file with less than that allocated is a placeholder, one
    // with exactly that is not.
    return size >= minimumSize && allocatedBytes < size / 8;
}

const MountClassifier::Mount *MountClassifier::mountFor(const QString &absolutePath) const
{
    const Mount *best = nullptr;
    for (const Mount &mount : m_mounts) {
        if (!isAtOrBelow(absolutePath, mount.mountPoint))
            continue;
        // Equal length means the same mount point, since both are prefixes of one path; >= then
        // lets the later mount win, as it hides the earlier one.
        if (!best || mount.mountPoint.size() >= best->mountPoint.size())
            best = &mount;
    }
    return best;
}

bool MountClassifier::isOnRemoteMount(const QString &absolutePath) const
{
    const Mount *mount = mountFor(absolutePath);
    return mount && mount->remote;
}

StorageLocation MountClassifier::locate(const QString &absolutePath) const
{
    // This must precede the stat call, which could block on a hung share.
    if (isOnRemoteMount(absolutePath))
        return StorageLocation::Remote;
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(absolutePath).constData(), &info) != 0)
        return StorageLocation::Missing;
    // st_blocks counts units of 512 bytes, whatever block size the file system uses.
    if (S_ISREG(info.st_mode) && looksLikePlaceholder(info.st_size, qint64(info.st_blocks) * 512))
        return StorageLocation::Remote;
    return StorageLocation::Local;
}

} // namespace tavrino
