// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSet>
#include <QString>

namespace tavrino {

// The private folder of one asset loader for its exported clips and videos: mode 0700, created
// under the cache location, never a shared temporary folder. File names from the library are
// reduced to safe base names; writes land under a temporary name and are renamed into place,
// mode 0600, when complete; only files this object put in place are reused or deleted.
class LoaderFiles
{
public:
    // `parentDirectory` empty: the application's cache location.
    explicit LoaderFiles(const QString &parentDirectory = {});
    ~LoaderFiles();
    LoaderFiles(const LoaderFiles &) = delete;
    LoaderFiles &operator=(const LoaderFiles &) = delete;

    bool isValid() const { return !m_directory.isEmpty(); }
    QString directory() const { return m_directory; }

    // No separators or control characters, not "." or "..", no leading dot, at most `maxBytes`
    // bytes of UTF-8 with the extension kept. Empty in, empty out.
    static QString safeBaseName(const QString &name, int maxBytes = 200);

    // The path of a file named `name` (made safe) in the folder.
    QString pathFor(const QString &name) const;
    // A fresh temporary path in the folder for a write that is then finished with adopt().
    QString temporaryPath() const;
    // Puts a complete write in place: mode 0600, renamed to `finalPath` unless that exists
    // already (then the temporary file is dropped and the existing file, ours, stands). Returns
    // false, removing the temporary file, when that fails.
    bool adopt(const QString &temporaryPath, const QString &finalPath);
    // A file this object put in place and that still exists as a regular file.
    bool owns(const QString &path) const;
    // Deletes a file inside the folder; anything outside is never touched.
    void remove(const QString &path);
    // Deletes every file this object put in place.
    void removeAdopted();

private:
    bool isInside(const QString &path) const;

    QString m_directory;
    QSet<QString> m_adopted;
};

} // namespace tavrino
