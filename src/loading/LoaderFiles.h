// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

#include <utility>

namespace tavrino {

// The private folder of one asset loader for its exported clips and videos: mode 0700, created
// under the cache location, never a shared temporary folder. File names from the library are
// reduced to safe base names; writes land under a temporary name and are renamed into place,
// mode 0600, when complete; only files this object put in place are reused or deleted, and each
// is reused only for the asset it was written for.
//
// The folder holds a lock (flock on a file inside) for the life of this object, which a write
// still running keeps alive after its loader is gone; the kernel drops the lock when the process
// dies, so a folder whose lock can be taken is left over and goes at the next start.
class LoaderFiles
{
public:
    // `parentDirectory` empty: the application's cache location. Folders left there by loaders
    // of processes that no longer run are removed first.
    explicit LoaderFiles(const QString &parentDirectory = {});
    ~LoaderFiles();
    LoaderFiles(const LoaderFiles &) = delete;
    LoaderFiles &operator=(const LoaderFiles &) = delete;

    bool isValid() const { return !m_directory.isEmpty(); }
    QString directory() const { return m_directory; }

    // No separators or control characters, not "." or "..", no leading dot, at most `maxBytes`
    // bytes of UTF-8 with the extension kept. Empty in, empty out.
    static QString safeBaseName(const QString &name, int maxBytes = 200);
    // The identifier with every "/" replaced by "_", for file names.
    static QString flattenedIdentifier(const QString &localIdentifier);
    // A short digest of the whole identifier, so that identifiers that read alike once made safe
    // ("a/b_c" and "a_b/c") never share a file name.
    static QString identifierDigest(const QString &localIdentifier);
    // Removes the `loader-*` folders in `parentDirectory` that belong to this user and whose lock
    // nobody holds. Symbolic links, other users' folders and anything else are left alone.
    static void removeStaleFolders(const QString &parentDirectory);

    // The path of a file named `name` (made safe) in the folder.
    QString pathFor(const QString &name) const;
    // A fresh temporary path in the folder for a write that is then finished with adopt().
    QString temporaryPath() const;
    // Puts a complete write for the asset `owner` in place: mode 0600, renamed to `finalPath`
    // unless that exists already (then the temporary file is dropped, and the existing file
    // stands only when it is ours and written for the same asset). Returns false, removing the
    // temporary file, when that fails.
    bool adopt(const QString &temporaryPath, const QString &finalPath, const QString &owner);
    // A file this object put in place for the asset `owner` that still exists as a regular file.
    bool owns(const QString &path, const QString &owner) const;
    // The asset a file was put in place for; empty for any other path.
    QString ownerOf(const QString &path) const { return m_adopted.value(path); }
    // Deletes a file inside the folder; anything outside is never touched.
    void remove(const QString &path);
    // Deletes every file this object put in place.
    void removeAdopted();
    // Deletes the files `paths` holds (a list or a map's values) and empties it; true when it
    // held any.
    template <class Paths>
    bool removeEach(Paths &paths)
    {
        if (paths.isEmpty())
            return false;
        for (const QString &path : std::as_const(paths))
            remove(path);
        paths.clear();
        return true;
    }

    // The bytes of all files in the folder, writes still running included. Safe on any thread.
    qint64 bytesInUse() const;
    // The bytes free to this user on the folder's file system; -1 when unknown. Safe on any thread.
    qint64 freeBytes() const;

private:
    bool isInside(const QString &path) const;

    // Before the folder: its creation sets the lock.
    int m_lock = -1;
    QString m_directory;
    // Path to the identifier of the asset it was written for.
    QHash<QString, QString> m_adopted;
};

} // namespace tavrino
