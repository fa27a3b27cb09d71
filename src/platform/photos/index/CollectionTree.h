// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoCollection.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrino {

// The album and folder tree of a library folder, made from how many assets each directory holds
// directly. A directory with assets is an album; one with subdirectories that hold assets is a
// folder, whose first child is an album of its own files when it has any; files in the root form
// one top-level album named after the root. Directories without assets anywhere below are left
// out. Siblings come in natural name order (numbers by value, case ignored).
class CollectionTree
{
public:
    struct DirectoryCount
    {
        QString dir; // relative, "" for the root
        int count = 0;
    };

    static QList<PhotoCollection> build(const QList<DirectoryCount> &counts, const QString &rootTitle);

    static QString albumIdentifier(const QString &dir);
    static QString folderIdentifier(const QString &dir);
    // The directory an album or folder identifier names; none for other identifiers.
    [[nodiscard]] static std::optional<QString> albumDirectory(const QString &collectionIdentifier);
    [[nodiscard]] static std::optional<QString> folderDirectory(const QString &collectionIdentifier);

    // Natural order of names: "2" before "10", case ignored, ties by exact text.
    static bool naturalLess(const QString &a, const QString &b);

    // The identifier of the album of files directly in the root.
    static QString rootAlbumIdentifier() { return albumIdentifier(QString()); }
};

} // namespace tavrino
