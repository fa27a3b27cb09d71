// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MediaFixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>

namespace tavrino::test {

namespace {

// Builds fixture files below one root folder and digests a tree so that a test can tell whether it
// changed. The methods for single files wrap one writer call in a lambda and hand it to write(),
// which creates the parent folder, runs the lambda and reports an error through fail(); folder()
// and setModified() call fail() themselves. The `Where` default is evaluated at the test's own
// call, so it has to be passed down unchanged for the failure to name that line. treeChecksum()
// stands apart from the class and reads only the disk.
void fail(const QString &message, const std::source_location &where)
{
    QTest::qFail(qPrintable(message), where.file_name(), int(where.line()));
}

} // namespace

// mkpath() also succeeds for a folder that is already there, so a tree can be laid over an
// existing one.
FixtureTree::FixtureTree(QString root) : m_root(std::move(root))
{
    QDir().mkpath(m_root);
}

// Only joins the names, so nothing needs to exist yet. The result is absolute only if m_root is,
// and an absolute `relative` comes back unchanged, outside the root.
QString FixtureTree::path(const QString &relative) const
{
    return QDir(m_root).filePath(relative);
}

// The path is returned after a failure too, so a test that goes on may work with an absent or
// incomplete file.
QString FixtureTree::write(const QString &relative, const Where &where,
                           const std::function<media::WriteResult(const QString &)> &writer)
{
    const QString absolute = path(relative);
    if (!QDir().mkpath(QFileInfo(absolute).absolutePath())) {
        fail(QStringLiteral("cannot create the folder of ") + absolute, where);
        return absolute;
    }
    if (const media::WriteResult result = writer(absolute); !result)
        fail(QStringLiteral("fixture not written: ") + result.error, where);
    return absolute;
}

QString FixtureTree::photo(const QString &relative, const media::JpegTags &tags, QSize size, Where where)
{
    return write(relative, where, [&](const QString &absolute) { return media::writeJpeg(absolute, size, tags); });
}

QString FixtureTree::png(const QString &relative, QSize size, Where where)
{
    return write(relative, where, [&](const QString &absolute) { return media::writePng(absolute, size); });
}

QString FixtureTree::heic(const QString &relative, const media::HeicTags &tags, QSize size, Where where)
{
    return write(relative, where, [&](const QString &absolute) { return media::writeHeic(absolute, size, tags); });
}

QString FixtureTree::clip(const QString &relative, const media::ClipTags &tags, double seconds, QSize size, Where where)
{
    return write(relative, where,
                 [&](const QString &absolute) { return media::writeClip(absolute, seconds, size, tags); });
}

QString FixtureTree::motionPhoto(const QString &relative, const media::JpegTags &tags, QSize size, Where where)
{
    return write(relative, where,
                 [&](const QString &absolute) { return media::writeMotionPhoto(absolute, size, tags); });
}

QString FixtureTree::sidecar(const QString &relative, const media::SidecarTags &tags, Where where)
{
    return write(relative, where, [&](const QString &absolute) { return media::writeSidecarXmp(absolute, tags); });
}

QString FixtureTree::truncatedPhoto(const QString &relative, double fraction, const media::JpegTags &tags, Where where)
{
    return write(relative, where, [&](const QString &absolute) {
        // The whole photo is written first and then cut at the same path. If the first step fails,
        // its result is returned as it is, so write() reports that error and no cut is tried.
        const media::WriteResult written = media::writeJpeg(absolute, QSize(160, 120), tags);
        return written ? media::writeTruncated(absolute, fraction) : written;
    });
}

QString FixtureTree::garbage(const QString &relative, qint64 size, Where where)
{
    return write(relative, where, [&](const QString &absolute) { return media::writeGarbage(absolute, size); });
}

QString FixtureTree::file(const QString &relative, const QByteArray &content, Where where)
{
    return write(relative, where, [&](const QString &absolute) {
        QFile out(absolute);
        // The order matters: write() runs only on an opened file, and a count below
        // content.size(), -1 included, is a failure.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(content) != content.size())
            return media::WriteResult::failure(absolute + QStringLiteral(": ") + out.errorString());
        return media::WriteResult{};
    });
}

QString FixtureTree::folder(const QString &relative, Where where)
{
    const QString absolute = path(relative);
    if (!QDir().mkpath(absolute))
        fail(QStringLiteral("cannot create ") + absolute, where);
    return absolute;
}

void FixtureTree::setModified(const QString &relative, const QDateTime &time, Where where)
{
    QFile target(path(relative));
    // setFileTime() needs an open file. ReadWrite keeps the content, whereas WriteOnly alone would
    // empty the file.
    if (!target.open(QIODevice::ReadWrite) || !target.setFileTime(time, QFileDevice::FileModificationTime))
        fail(path(relative) + QStringLiteral(": cannot set the modification time: ") + target.errorString(), where);
}

// The root itself is not among the entries, so its own time and permissions do not count; an empty
// root gives the digest of no input.
QByteArray treeChecksum(const QString &root)
{
    QStringList entries;
    // Hidden and System bring in dot files and broken links. Without FollowSymlinks, a link to a
    // folder is listed but not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(it.next());
    // The iterator promises no order, and the digest depends on it.
    std::sort(entries.begin(), entries.end());

    const QDir base(root);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (const QString &entry : entries) {
        const QFileInfo info(entry);
        // Names relative to the root keep the tree's location out of the digest.
        digest.addData(base.relativeFilePath(entry).toUtf8());
        // A file name cannot contain a zero byte, so it marks where the name ends: "a" plus kind
        // 'f' stays distinct from a name "af". The explicit length is needed because a view of the
        // bare literal would stop at the zero and be empty.
        digest.addData(QByteArrayView("\0", 1));
        // The link test comes first because isDir() follows links and is true for a link to a
        // folder.
        const char kind = info.isSymLink() ? 'l' : info.isDir() ? 'd' : 'f';
        digest.addData(QByteArrayView(&kind, 1));
        digest.addData(QByteArray::number(qint64(info.permissions())));
        if (info.isSymLink()) {
            digest.addData(info.symLinkTarget().toUtf8());
            // Time and content would come from the link's target, which may lie outside the tree.
            continue;
        }
        // Folders are included here: a file added to a subfolder and removed again leaves the same
        // names but a newer folder time.
        digest.addData(QByteArray::number(info.lastModified().toMSecsSinceEpoch()));
        if (info.isFile()) {
            digest.addData(QByteArray::number(info.size()));
            QFile file(entry);
            if (file.open(QIODevice::ReadOnly))
                digest.addData(&file);
            else
                digest.addData(QByteArrayLiteral("unreadable"));
        }
    }
    return digest.result().toHex();
}

} // namespace tavrino::test
