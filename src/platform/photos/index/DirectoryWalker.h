// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/CancelToken.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tavrino {

// Lists the regular files below a library root without following symbolic links, so a link
// loop or a link out of the library is never entered. Names that are not valid UTF-8, special
// files (FIFOs, sockets, devices) and unreadable directories are skipped and logged once per walk.
class DirectoryWalker
{
public:
    struct Entry
    {
        QString id;  // relative path with "/" separators
        QString dir; // relative directory, empty for the root
        QString name;
        qint64 size = 0;
        qint64 mtimeNs = 0;
        qint64 allocatedBytes = 0;
        qint64 ctimeNs = 0;
        qint64 inode = 0;
    };

    struct [[nodiscard]] Result
    {
        bool rootReadable = false;
        QList<Entry> files;
        // Every directory entered, relative, the root as "".
        QStringList directories;
    };

    static constexpr int maximumDepth = 32;

    static Result walk(const QString &root, const CancelToken &token = {});
};

} // namespace tavrino
