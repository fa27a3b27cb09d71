// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/requests/ResourceWriter.h"

#include "platform/photos/FileDescriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <vector>

// Copies a file, or a range of it, to a new path in such a way that the target name appears only
// once the data is complete. write() checks the target, the source range and the free space,
// copies in chunks to a hidden temporary file beside the target, flushes it and renames it into
// place without replacing anything. The CopyControl passed in carries the total, the progress and
// the stop request between the copy loop and its caller. Failures after the temporary file is
// created remove it again.
Q_LOGGING_CATEGORY(lcResourceWriter, "ResourceWriter", QtWarningMsg)

namespace tavrino {

namespace {

// Also sets how often progress is reported and a stop is noticed: at least once per mebibyte.
constexpr qint64 chunkSize = 1024 * 1024;
// Room left for everything else on the disk after a copy.
constexpr qint64 freeSpaceReserve = 64 * 1024 * 1024;

PhotoError writeFailed(const QString &message = QStringLiteral("Die Datei konnte nicht geschrieben werden."))
{
    return {PhotoError::writeFailed, message};
}

PhotoError unreadableSource()
{
    return {PhotoError::unreadable, QStringLiteral("Die Quelldatei konnte nicht gelesen werden.")};
}

PhotoError errorForWriteErrno(int error)
{
    // An exhausted quota is reported like a full disk, as both mean that there is no room for the
    // file.
    if (error == ENOSPC || error == EDQUOT)
        return {PhotoError::noSpace, QStringLiteral("Nicht genug freier Speicherplatz.")};
    return writeFailed();
}

// Compares text only, so both paths must already be canonical. The added slash keeps "/a/Photos2"
// from counting as inside "/a/Photos".
bool isInside(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

} // namespace

ResourceWriter::ResourceWriter(QString libraryRoot) : m_libraryRoot(std::move(libraryRoot)) {}

// Returns 0 or an errno value, with EEXIST when the target is already there.
int ResourceWriter::renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two codes can mean that the flag or the call is unsupported; others are real
    // failures and are returned as they are.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without RENAME_NOREPLACE: link() refuses an existing target as well.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

bool ResourceWriter::isSafeFileName(const QString &name)
{
    // The limit counts UTF-8 bytes, not characters: 128 times "ü" makes 256 bytes and is refused.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.toUtf8().size() > 255)
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

std::optional<PhotoError> ResourceWriter::checkTarget(const QString &targetPath) const
{
    const PhotoError invalid = writeFailed(QStringLiteral("Ungültiger Zielpfad."));
    // Only paths already in clean form pass. "/tmp/a/../b.mov" cleans to "/tmp/b.mov", differs
    // from the input and is refused.
    if (!QDir::isAbsolutePath(targetPath) || QDir::cleanPath(targetPath) != targetPath)
        return invalid;
    const QFileInfo target(targetPath);
    if (!isSafeFileName(target.fileName()))
        return invalid;
    // Resolves symbolic links, so a link that leads into the library is recognised below. The
    // result is empty when the directory does not exist.
    const QString parent = QFileInfo(target.path()).canonicalFilePath();
    if (parent.isEmpty() || !QFileInfo(parent).isDir())
        return invalid;
    if (!m_libraryRoot.isEmpty()) {
        const QString root = QFileInfo(m_libraryRoot).canonicalFilePath();
        if (isInside(parent, root.isEmpty() ? QDir::cleanPath(m_libraryRoot) : root))
            return writeFailed(QStringLiteral("In die Mediathek wird nicht geschrieben."));
    }
    struct stat existing
    {
    };
    // lstat() does not follow links, so even a dangling symbolic link counts as an existing
    // target.
    if (::lstat(QFile::encodeName(targetPath).constData(), &existing) == 0)
        return PhotoError{PhotoError::fileExists, QStringLiteral("Die Zieldatei existiert bereits.")};
    return std::nullopt;
}

std::optional<PhotoError> ResourceWriter::write(const Source &source, const QString &targetPath,
                                                CopyControl &control) const
{
    if (std::optional<PhotoError> error = checkTarget(targetPath))
        return error;

    FileDescriptor input(::open(QFile::encodeName(source.filePath).constData(), O_RDONLY | O_CLOEXEC));
    if (input.get() < 0) {
        if (errno == ENOENT)
            return PhotoError{PhotoError::notFound, QStringLiteral("Die Datei wurde nicht gefunden.")};
        return unreadableSource();
    }
    struct stat info
    {
    };
    // Asks the open descriptor rather than the path, so the answer describes the very file that
    // will be read.
    if (::fstat(input.get(), &info) != 0 || S_ISDIR(info.st_mode))
        return unreadableSource();
    qint64 length = source.length;
    if (S_ISREG(info.st_mode)) {
        if (source.offset < 0 || source.offset > info.st_size)
            return unreadableSource();
        // A negative length means up to the end: offset 200 in a 1000-byte file gives 800.
        if (length < 0)
            length = info.st_size - source.offset;
        if (source.offset + length > info.st_size)
            return PhotoError{PhotoError::unreadable, QStringLiteral("Die Quelldatei ist kürzer als erwartet.")};
    } else if (length < 0 || source.offset != 0) {
        // A pipe or similar source has no usable size and cannot be read at an offset, so it needs
        // an explicit length and offset 0.
        return unreadableSource();
    }
    control.total = length;

    const QFileInfo target(targetPath);
    const QByteArray directory = QFile::encodeName(target.path());
    struct statvfs space
    {
    };
    // A 10 MiB copy needs 74 MiB available. If statvfs() itself fails, the copy goes ahead and a
    // full disk shows up as a write error.
    if (::statvfs(directory.constData(), &space) == 0
        && qint64(space.f_bavail) * qint64(space.f_frsize) < length + freeSpaceReserve)
        return errorForWriteErrno(ENOSPC);

    // The temporary file sits in the target's directory because a rename cannot cross file
    // systems.
    const QByteArray temporary = directory + "/." + QFile::encodeName(target.fileName()) + ".part-"
        + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    // O_EXCL makes a name collision fail instead of writing into a foreign file, and mode 0600
    // keeps the copy private to its owner.
    FileDescriptor output(::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (output.get() < 0)
        return errorForWriteErrno(errno);

    // For failures once the temporary file exists. release() gives up the descriptor, so the
    // destructor does not close it a second time.
    auto fail = [&](PhotoError error) -> std::optional<PhotoError> {
        ::close(output.release());
        ::unlink(temporary.constData());
        return error;
    };

    // Short files get a buffer of their own size, with at least one byte; for length 0 the loop is
    // skipped and an empty file results.
    std::vector<char> buffer(size_t(std::min(chunkSize, std::max<qint64>(length, 1))));
    qint64 done = 0;
    while (done < length) {
        const size_t want = size_t(std::min<qint64>(qint64(buffer.size()), length - done));
        // Regular files are read at an explicit position, so a short read simply continues at
        // offset plus done.
        const ssize_t got = S_ISREG(info.st_mode) ? ::pread(input.get(), buffer.data(), want, source.offset + done)
                                                  : ::read(input.get(), buffer.data(), want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(unreadableSource());
        if (got == 0)
            break;
        // write() may accept fewer bytes than offered, so the rest of the chunk is offered again.
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(output.get(), buffer.data() + written, size_t(got - written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return fail(errorForWriteErrno(errno));
            written += put;
        }
        done += got;
        control.copied = done;
        // The progress handler is not called once a stop is set. The flag is loaded again
        // afterwards to catch a stop that arrived while the handler ran.
        bool stop = control.stop.load();
        if (control.progress && !stop)
            control.progress(done, length, stop);
        if (stop || control.stop.load()) {
            control.stop = true;
            return fail({PhotoError::cancelled, QStringLiteral("Abgebrochen.")});
        }
    }
    // Reached when the source ended early, for example because it was truncated after the size
    // check.
    if (done != length) {
        qCWarning(lcResourceWriter).noquote()
            << QString::asprintf("copy of %lld bytes ended after %lld", length, done) << source.filePath;
        return fail({PhotoError::unreadable, QStringLiteral("Die Quelldatei ist kürzer als erwartet.")});
    }
    // A stop that came with the last chunk spares the flush, which can take seconds on a busy disk.
    if (control.stop.load())
        return fail({PhotoError::cancelled, QStringLiteral("Abgebrochen.")});
    // Flushing before the rename keeps the final name from pointing at data that never reached the
    // disk. close() is checked too, as some file systems report write errors only there.
    if (::fsync(output.get()) != 0 || ::close(output.release()) != 0)
        return fail(errorForWriteErrno(errno));
    // The target may have appeared since checkTarget(), so the rename has the final say and
    // reports EEXIST.
    if (const int error = renameNoReplace(temporary, QFile::encodeName(targetPath))) {
        ::unlink(temporary.constData());
        if (error == EEXIST)
            return PhotoError{PhotoError::fileExists, QStringLiteral("Die Zieldatei existiert bereits.")};
        return errorForWriteErrno(error);
    }
    return std::nullopt;
}

} // namespace tavrino
