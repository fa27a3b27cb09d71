// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/LoaderFiles.h"

#include "loading/AssetLoaderLog.h"
#include "platform/photos/requests/ResourceWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tavrino {

namespace {

// Adds characters while their UTF-8 size still fits, because file name limits count bytes, not
// characters. With a limit of 2, "aéb" gives "a": the "é" takes two bytes and would make three.
QString truncatedToBytes(const QString &text, int maxBytes)
{
    QString result;
    int bytes = 0;
    for (const QChar character : text) {
        const int size = int(QString(character).toUtf8().size());
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        result.append(character);
    }
    return result;
}

const char lockName[] = ".lock";
// This has to stay an array: removeStaleFolders() takes the length of the prefix from sizeof minus
// the final zero, which is 7 here, and a pointer would give the size of the pointer instead.
const char folderPrefix[] = "loader-";

// Deletes everything in the folder but folders, which a loader never makes.
void emptyFolder(int folder)
{
    // closedir() closes the descriptor it was given, so the listing gets a duplicate and the
    // caller's stays open. Both share one read position, so a second listing through the same
    // descriptor would start where this one ended.
    DIR *listing = ::fdopendir(::dup(folder));
    if (!listing)
        return;
    // The names are gathered before anything is deleted, since what readdir() returns is not well
    // defined for entries removed during the listing.
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(listing);
    for (const QByteArray &name : std::as_const(names)) {
        struct stat status
        {
        };
        // A symbolic link is examined and removed as itself, so its target stays untouched.
        if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(status.st_mode))
            ::unlinkat(folder, name.constData(), 0);
    }
}

// Adds up the sizes of the regular files directly in the folder, without descending into others. A
// folder that can't be opened counts as 0 bytes.
qint64 bytesOfFiles(const QString &directory)
{
    const int folder = ::open(QFile::encodeName(directory).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return 0;
    DIR *listing = ::fdopendir(folder);
    // Once fdopendir() succeeds the listing owns the descriptor and closedir() closes it; only on
    // failure is it closed by hand.
    if (!listing) {
        ::close(folder);
        return 0;
    }
    qint64 bytes = 0;
    while (const dirent *entry = ::readdir(listing)) {
        struct stat status
        {
        };
        if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
            bytes += status.st_size;
    }
    ::closedir(listing);
    return bytes;
}

// Returns the clean absolute path of a new folder, or an empty string on failure. The lock
// descriptor is handed out only on success and must stay open as long as the folder is in use,
// because closing it gives up the lock.
QString createPrivateDirectory(QString parent, int &lock)
{
    if (parent.isEmpty())
        parent = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (parent.isEmpty() || !QDir().mkpath(parent))
        return {};
    LoaderFiles::removeStaleFolders(parent);
    const QByteArray parentPath = QFile::encodeName(QDir(parent).absolutePath());
    // mkdtemp creates the folder with mode 0700 under a name nobody can predict. It is made under
    // a name the sweep of other loaders ignores and gets its own name only once its lock is held,
    // so a live folder is never seen without a lock.
    QByteArray staging = parentPath + "/.loader-new-XXXXXX";
    if (!::mkdtemp(staging.data())) {
        qCCritical(lcAssetLoader).noquote()
            << QString::asprintf("Could not create the loader folder: %s", std::strerror(errno));
        return {};
    }
    const QByteArray stagingLock = staging + '/' + lockName;
    // The lock belongs to the open file, not to its path, so it stays held when the staging folder
    // is renamed below.
    const int fd = ::open(stagingLock.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // The first try reuses the random part made by mkdtemp(): ".loader-new-a1B2c3" becomes
        // "loader-a1B2c3". If that name is taken, a random 64-bit number written in base 36
        // replaces it.
        QByteArray suffix = staging.mid(staging.lastIndexOf('-') + 1);
        for (int attempt = 0; attempt < 8; ++attempt) {
            const QByteArray target = parentPath + '/' + folderPrefix + suffix;
            // rename() replaces an existing folder only when it is empty, and every live loader
            // folder holds its lock file, so no live folder is ever replaced.
            if (::rename(staging.constData(), target.constData()) == 0) {
                lock = fd;
                return QDir::cleanPath(QFile::decodeName(target));
            }
            // Only a taken name is worth another attempt; any other error would meet the next name
            // as well.
            if (errno != EEXIST && errno != ENOTEMPTY)
                break;
            suffix = QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        }
    }
    // Failures of the lock and of the rename both end here. The lock file has to go before the
    // folder, since rmdir() removes only an empty one.
    qCCritical(lcAssetLoader).noquote() << QString::asprintf("Could not create the loader folder: %s",
                                                             std::strerror(errno));
    ::unlink(stagingLock.constData());
    if (fd >= 0)
        ::close(fd);
    ::rmdir(staging.constData());
    return {};
}

} // namespace

// The call writes m_lock while m_directory is being initialised. If m_lock has an initialiser of
// its own, it must be declared before m_directory, or that initialiser would run afterwards and
// overwrite the descriptor.
LoaderFiles::LoaderFiles(const QString &parentDirectory) : m_directory(createPrivateDirectory(parentDirectory, m_lock))
{
}

LoaderFiles::~LoaderFiles()
{
    if (m_directory.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(m_directory);
    // Writes still running keep this object alive, so whatever is left in the folder now is
    // nobody's: the partial files of writes whose completion was dropped, and the lock.
    if (const int folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); folder >= 0) {
        emptyFolder(folder);
        ::close(folder);
    }
    if (m_lock >= 0)
        ::close(m_lock);
    ::rmdir(path.constData());
}

// Removes the folders that loaders which ended without their destructor left in the parent. A
// folder is left over when its lock can be taken or its lock file is missing.
void LoaderFiles::removeStaleFolders(const QString &parentDirectory)
{
    const int parent = ::open(QFile::encodeName(parentDirectory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    QList<QByteArray> names;
    if (DIR *listing = ::fdopendir(::dup(parent))) {
        while (const dirent *entry = ::readdir(listing)) {
            if (std::strncmp(entry->d_name, folderPrefix, sizeof(folderPrefix) - 1) == 0)
                names.append(QByteArray(entry->d_name));
        }
        ::closedir(listing);
    }
    for (const QByteArray &name : std::as_const(names)) {
        // O_NOFOLLOW: a symbolic link named like a loader folder is never followed.
        const int folder = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            continue;
        struct stat status
        {
        };
        // Folders of other users are left alone, even when their names match.
        if (::fstat(folder, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
            ::close(folder);
            continue;
        }
        // A folder without a lock file is left over too: live folders get their name with the lock.
        const int lock = ::openat(folder, lockName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // The attempt doesn't block: a live loader holds the lock, so it fails at once, even for a
        // loader in this same process, since each open() has a lock of its own. Failing to open
        // the lock file for a reason other than its absence leaves the folder alone.
        const bool unlocked = lock >= 0 ? ::flock(lock, LOCK_EX | LOCK_NB) == 0 : errno == ENOENT;
        if (unlocked) {
            emptyFolder(folder);
            ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
        }
        if (lock >= 0)
            ::close(lock);
        ::close(folder);
    }
    ::close(parent);
}

// Different identifiers can end up equal: "A/B" and "A_B" both give "A_B". Where that matters,
// identifierDigest() has to be added to the name.
QString LoaderFiles::flattenedIdentifier(const QString &localIdentifier)
{
    QString name = localIdentifier;
    return name.replace(QLatin1Char('/'), QLatin1Char('_'));
}

QString LoaderFiles::identifierDigest(const QString &localIdentifier)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(localIdentifier.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

// Turns a name from outside into a single path component of limited size, or an empty string when
// nothing usable is left. For example, "../a" first becomes ".._a" and then, without its leading
// dots, "_a".
QString LoaderFiles::safeBaseName(const QString &name, int maxBytes)
{
    QString cleaned;
    cleaned.reserve(name.size());
    for (const QChar character : name) {
        if (character == QLatin1Char('/') || character == QLatin1Char('\\'))
            cleaned.append(QLatin1Char('_'));
        else if (character.category() == QChar::Other_Control || character.category() == QChar::Other_Format
                 || character == QChar(0x7f))
            continue;
        else
            cleaned.append(character);
    }
    while (cleaned.startsWith(QLatin1Char('.')))
        cleaned.remove(0, 1);
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty())
        return {};
    if (cleaned.toUtf8().size() <= maxBytes)
        return cleaned;

    // Too long: keep the start and the extension, and a digest of the whole name so that two long
    // names never meet in one file.
    const qsizetype dot = cleaned.lastIndexOf(QLatin1Char('.'));
    // What follows the last dot counts as an extension only up to 16 characters, dot included, so
    // that a dot early in a long name doesn't claim most of the room.
    QString extension = dot > 0 && cleaned.size() - dot <= 16 ? cleaned.mid(dot) : QString();
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(cleaned.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    // The last 1 is the hyphen before the digest. With a limit of 100 and the extension ".mov",
    // 100 - 4 - 12 - 1 leaves 83 bytes for the start of the name.
    const int room = maxBytes - int(extension.toUtf8().size()) - int(digest.size()) - 1;
    return truncatedToBytes(cleaned, std::max(0, room)) + QLatin1Char('-') + digest + extension;
}

QString LoaderFiles::pathFor(const QString &name) const
{
    const QString safe = safeBaseName(name);
    if (m_directory.isEmpty() || safe.isEmpty())
        return {};
    return m_directory + QLatin1Char('/') + safe;
}

// The partial file lies in the same folder as its final path, so adopt() can move it with a rename
// instead of a copy. The UUID keeps parallel writes apart.
QString LoaderFiles::temporaryPath() const
{
    if (m_directory.isEmpty())
        return {};
    return m_directory + QStringLiteral("/.part-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool LoaderFiles::isInside(const QString &path) const
{
    if (m_directory.isEmpty() || path.isEmpty())
        return false;
    const QFileInfo info(path);
    // Only direct children of the folder pass. The names "." and ".." need their own test, because
    // the path before them can be the folder itself while they lead to the folder or its parent.
    return QDir::cleanPath(info.absolutePath()) == m_directory && info.fileName() != QStringLiteral("..")
        && info.fileName() != QStringLiteral(".");
}

// Moves a finished partial file to its final path and records its owner. Once both paths are known
// to lie inside the folder, the partial file is gone on return, whether the move worked or not.
bool LoaderFiles::adopt(const QString &temporaryPath, const QString &finalPath, const QString &owner)
{
    if (!isInside(temporaryPath) || !isInside(finalPath))
        return false;
    const QByteArray from = QFile::encodeName(temporaryPath);
    const QByteArray to = QFile::encodeName(finalPath);
    struct stat status
    {
    };
    // lstat() doesn't follow links, so a symbolic link fails the regular file test instead of
    // passing for its target.
    if (::lstat(from.constData(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        ::unlink(from.constData());
        return false;
    }
    ::chmod(from.constData(), S_IRUSR | S_IWUSR);
    if (const int error = ResourceWriter::renameNoReplace(from, to); error != 0) {
        ::unlink(from.constData());
        // An occupied final path still counts as success when the same owner adopted it before: of
        // two writes for one asset the second drops its own copy and uses the first one's file.
        return error == EEXIST && owns(finalPath, owner);
    }
    m_adopted.insert(finalPath, owner);
    return true;
}

// Needs both the record made by adopt() and a regular file of this user on disk, so a file deleted
// behind the loader's back is no longer owned.
bool LoaderFiles::owns(const QString &path, const QString &owner) const
{
    const auto it = m_adopted.constFind(path);
    if (it == m_adopted.cend() || *it != owner)
        return false;
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode)
        && status.st_uid == ::geteuid();
}

void LoaderFiles::remove(const QString &path)
{
    if (!isInside(path))
        return;
    ::unlink(QFile::encodeName(path).constData());
    m_adopted.remove(path);
}

void LoaderFiles::removeAdopted()
{
    // remove() takes entries out of m_adopted, so the loop runs over a copy of the keys.
    const QStringList adopted = m_adopted.keys();
    for (const QString &path : adopted)
        remove(path);
}

// Reads the folder afresh on each call, so partial files of running writes count too, not only
// adopted ones.
qint64 LoaderFiles::bytesInUse() const
{
    return m_directory.isEmpty() ? 0 : bytesOfFiles(m_directory);
}

// Returns -1 when the space can't be determined, which callers must tell apart from a full disk at
// 0. The available blocks are counted in units of f_frsize: 1000 blocks of 4096 bytes make
// 4096000.
qint64 LoaderFiles::freeBytes() const
{
    struct statvfs space
    {
    };
    if (m_directory.isEmpty() || ::statvfs(QFile::encodeName(m_directory).constData(), &space) != 0)
        return -1;
    return qint64(space.f_bavail) * qint64(space.f_frsize);
}

} // namespace tavrino
