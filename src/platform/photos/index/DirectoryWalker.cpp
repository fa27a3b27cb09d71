// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/index/DirectoryWalker.h"

#include "platform/photos/PhotosLogging.h"

#include <QFile>
#include <QStringDecoder>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavrino {

namespace {

// Walks a directory tree through open descriptors and collects its regular files and the
// directories it entered. Each visit first reads one directory to its end, recording files and
// noting subdirectories, and then opens and visits those one after the other. Lookups are made
// relative to the open directory with the raw name bytes, while the decoded names go into the
// result. Cancelling ends the walk early with a partial result, so callers must check the token
// before they take a missing file for a deleted one.
std::optional<QString> decodedName(const char *name)
{
    // Stateless, so a sequence cut off at the end of the name counts as an error instead of
    // waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(QByteArrayView(name, qsizetype(std::strlen(name))));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString joined(const QString &dir, const QString &name)
{
    // The root is the empty string, so paths in it get no leading slash.
    return dir.isEmpty() ? name : dir + QLatin1Char('/') + name;
}

struct Walk
{
    DirectoryWalker::Result &result;
    const CancelToken &token;

    // Takes ownership of `fd`, a directory opened with O_DIRECTORY | O_NOFOLLOW.
    void visit(int fd, const QString &dir, int depth)
    {
        DIR *stream = fdopendir(fd);
        if (!stream) {
            // fdopendir() takes over the descriptor only when it succeeds; after a failure it must
            // be closed here.
            close(fd);
            qCInfo(lcPhotoScanner) << "Skipping unreadable folder" << dir << std::strerror(errno);
            return;
        }
        result.directories.append(dir);
        // Opened only after the listing, one at a time, so open descriptors stay bounded by depth.
        QList<QPair<QByteArray, QString>> subdirectories;
        while (dirent *entry = readdir(stream)) {
            // Leaves the loop instead of returning, so that closedir() below still runs.
            if (token.isCancelled())
                break;
            const char *rawName = entry->d_name;
            if (std::strcmp(rawName, ".") == 0 || std::strcmp(rawName, "..") == 0)
                continue;
            const std::optional<QString> name = decodedName(rawName);
            if (!name) {
                qCInfo(lcPhotoScanner) << "Skipping a file name that is not UTF-8 in" << dir
                                       << QByteArray(rawName).toPercentEncoding("/ ");
                continue;
            }
            struct stat info
            {
            };
            // Describes a link itself and not its target, which is what lets the test below
            // recognise links.
            if (fstatat(dirfd(stream), rawName, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since it was listed
            const QString relative = joined(dir, *name);
            if (S_ISLNK(info.st_mode)) {
                qCDebug(lcPhotoScanner) << "Not following symbolic link" << relative;
            } else if (S_ISDIR(info.st_mode)) {
                // The root has depth 0, so folders at depth 32 are still entered and those at 33
                // are skipped.
                if (depth + 1 > DirectoryWalker::maximumDepth) {
                    qCInfo(lcPhotoScanner) << "Folder nesting too deep, skipping" << relative;
                    continue;
                }
                // The name is copied because the next readdir() may overwrite the entry it points
                // into.
                subdirectories.append({QByteArray(rawName), relative});
            } else if (S_ISREG(info.st_mode)) {
                // Times are joined into nanoseconds, so 1 second and 5 nanoseconds become
                // 1000000005. st_blocks counts units of 512 bytes, whatever the file system's
                // block size.
                result.files.append(
                    {relative, dir, *name, qint64(info.st_size),
                     qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, qint64(info.st_blocks) * 512,
                     qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec, qint64(info.st_ino)});
            } else {
                qCInfo(lcPhotoScanner).noquote() << "Skipping" << relative + QLatin1Char(':') << "not a regular file";
            }
        }
        for (const auto &[rawName, relative] : subdirectories) {
            if (token.isCancelled())
                break;
            // The entry may have been replaced since it was listed. If it is now a link or a file,
            // these flags make the open fail instead of leading elsewhere.
            const int child = openat(dirfd(stream), rawName.constData(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                qCInfo(lcPhotoScanner) << "Skipping unreadable folder" << relative << std::strerror(errno);
                continue;
            }
            // The child visit closes this descriptor. The parent's stream stays open meanwhile,
            // because its next subdirectories are opened relative to it.
            visit(child, relative, depth + 1);
        }
        closedir(stream);
    }
};

} // namespace

DirectoryWalker::Result DirectoryWalker::walk(const QString &root, const CancelToken &token)
{
    Result result;
    // O_NOFOLLOW is left out for the root alone, so a library folder that is itself a symbolic
    // link can be used.
    const int fd = open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        qCInfo(lcPhotoScanner) << "Library folder cannot be opened:" << root << std::strerror(errno);
        return result;
    }
    // Tells an empty library from one that could not be opened; both have no files.
    result.rootReadable = true;
    Walk{result, token}.visit(fd, QString(), 0);
    return result;
}

} // namespace tavrino
