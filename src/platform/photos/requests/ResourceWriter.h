// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoError.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace tavrino {

// Shared between the thread that copies and those that watch it.
struct CopyControl
{
    std::atomic<qint64> copied{0};
    // Bytes the copy will write, once known; -1 before.
    std::atomic<qint64> total{-1};
    std::atomic<bool> stop{false};
    // Called on the copying thread after every chunk; setting `stop` ends the copy as cancelled.
    std::function<void(qint64 copied, qint64 total, bool &stop)> progress;
};

// Writes a file's bytes, or a byte range of it (a clip embedded in a photo), into a new file
// without ever leaving a partial or foreign file behind: the target is created exclusively with
// mode 0600 under a temporary name beside it, the byte count is checked, and only a complete
// copy is renamed into place, never over an existing file. It refuses targets inside the
// library. Blocking; runs on worker threads.
class ResourceWriter
{
public:
    struct Source
    {
        QString filePath;
        qint64 offset = 0;
        // Bytes from offset; -1 for the rest of the file.
        qint64 length = -1;
    };

    // Nothing is ever written below `libraryRoot` (empty: no library to protect).
    explicit ResourceWriter(QString libraryRoot = {});

    [[nodiscard]] std::optional<PhotoError> write(const Source &source, const QString &targetPath,
                                                  CopyControl &control) const;

    // A plain file name: no separators, no control characters, not "." or "..", at most 255 bytes.
    static bool isSafeFileName(const QString &name);
    // Renames without replacing what may have appeared at the target meanwhile. Returns 0 or the
    // errno (EEXIST when the target exists).
    static int renameNoReplace(const QByteArray &from, const QByteArray &to);

private:
    [[nodiscard]] std::optional<PhotoError> checkTarget(const QString &targetPath) const;

    QString m_libraryRoot;
};

} // namespace tavrino
