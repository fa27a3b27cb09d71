// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media-writer/MediaWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <source_location>

namespace tavrino::test {

// Builds a tree of real media files under `root` in a few lines:
//     FixtureTree tree(dir.path());
//     tree.photo("Urlaub/IMG_0001.jpg", {.dateTimeOriginal = taken, .rating = 5});
// Folders are created on the way. Each call returns the absolute path; a file that cannot be
// written fails the running test at the caller's line.
class FixtureTree
{
public:
    using Where = std::source_location;

    explicit FixtureTree(QString root);

    const QString &root() const { return m_root; }
    QString path(const QString &relative) const;

    QString photo(const QString &relative, const media::JpegTags &tags = {}, QSize size = QSize(160, 120),
                  Where where = Where::current());
    QString png(const QString &relative, QSize size = QSize(160, 120), Where where = Where::current());
    QString heic(const QString &relative, const media::HeicTags &tags = {}, QSize size = QSize(160, 120),
                 Where where = Where::current());
    QString clip(const QString &relative, const media::ClipTags &tags = {}, double seconds = 1.0,
                 QSize size = QSize(160, 120), Where where = Where::current());
    QString motionPhoto(const QString &relative, const media::JpegTags &tags = {}, QSize size = QSize(160, 120),
                        Where where = Where::current());
    QString sidecar(const QString &relative, const media::SidecarTags &tags, Where where = Where::current());
    // A photo cut off after `fraction` of its bytes.
    QString truncatedPhoto(const QString &relative, double fraction = 0.5, const media::JpegTags &tags = {},
                           Where where = Where::current());
    QString garbage(const QString &relative, qint64 size = 4096, Where where = Where::current());
    QString file(const QString &relative, const QByteArray &content, Where where = Where::current());
    QString folder(const QString &relative, Where where = Where::current());
    void setModified(const QString &relative, const QDateTime &time, Where where = Where::current());

private:
    QString write(const QString &relative, const Where &where,
                  const std::function<media::WriteResult(const QString &)> &writer);

    QString m_root;
};

// A digest of everything under `root`: names, kinds, sizes, permissions, modification times
// and contents (symbolic links by their target, not followed). Equal digests before and after
// a run show that nothing in the tree was written, touched, added or removed.
QByteArray treeChecksum(const QString &root);

} // namespace tavrino::test
