// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/index/CollectionTree.h"

#include "platform/photos/index/PathNames.h"

#include <QCollator>
#include <QHash>
#include <QMap>

#include <algorithm>

namespace tavrino {

namespace {

// Turns a flat list of per-directory counts into nested albums and folders, and converts between
// directories and collection identifiers. build() links each counted directory to its ancestors in
// a hash keyed by relative path, sorts the children, and lets makeNode() descend from the root's
// children. The two prefixes keep the album and the folder of one directory apart.
const QString albumPrefix = QStringLiteral("album:");
const QString folderPrefix = QStringLiteral("folder:");
// The root directory is spelled "." in identifiers, so that no identifier ends at its colon.
const QString rootSpelling = QStringLiteral(".");

// "a/b/c" gives "a/b", and "a" gives the empty string, which is the root.
QString parentOf(const QString &dir)
{
    const qsizetype slash = dir.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : dir.left(slash);
}

// A linked directory has all its ancestors linked too, which lets build() stop climbing as soon as
// it meets one.
struct Node
{
    int ownCount = 0;
    bool linked = false;  // already listed among its parent's children
    QStringList children; // relative dirs
};

PhotoCollection makeAlbum(const QString &dir, const QString &title, int count)
{
    return {CollectionTree::albumIdentifier(dir), title, CollectionKind::album, count, {}};
}

PhotoCollection makeNode(const QHash<QString, Node> &nodes, const QString &dir)
{
    const Node &node = nodes[dir];
    const QString title = PathNames::fileName(dir);
    // A node without children was created by a positive count of its own, so this album is not
    // empty.
    if (node.children.isEmpty())
        return makeAlbum(dir, title, node.ownCount);
    // The folder carries a count of 0; its own files are counted in the album of the same title
    // that comes first among its children.
    PhotoCollection folder{CollectionTree::folderIdentifier(dir), title, CollectionKind::folder, 0, {}};
    if (node.ownCount > 0)
        folder.children.append(makeAlbum(dir, title, node.ownCount));
    for (const QString &child : node.children)
        folder.children.append(makeNode(nodes, child));
    return folder;
}

} // namespace

bool CollectionTree::naturalLess(const QString &a, const QString &b)
{
    // One collator per thread, set up on first use, because a QCollator must not be shared between
    // threads without locking.
    thread_local QCollator collator = [] {
        QCollator made;
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    const int order = collator.compare(a, b);
    // "a" and "A" compare as equal here, so the exact text decides and the order stays the same
    // from run to run.
    return order != 0 ? order < 0 : a < b;
}

QString CollectionTree::albumIdentifier(const QString &dir)
{
    // The root gives "album:." and "2023/Berlin" gives "album:2023/Berlin".
    return albumPrefix + (dir.isEmpty() ? rootSpelling : dir);
}

QString CollectionTree::folderIdentifier(const QString &dir)
{
    // The root needs no spelling here, since build() makes no folder for it, and folderDirectory()
    // rejects a bare prefix.
    return folderPrefix + dir;
}

std::optional<QString> CollectionTree::albumDirectory(const QString &collectionIdentifier)
{
    if (!collectionIdentifier.startsWith(albumPrefix))
        return std::nullopt;
    const QString dir = collectionIdentifier.mid(albumPrefix.size());
    if (dir.isEmpty())
        return std::nullopt;
    // An empty string is a valid answer and means the root; std::nullopt means that the identifier
    // names no album.
    return dir == rootSpelling ? QString() : dir;
}

std::optional<QString> CollectionTree::folderDirectory(const QString &collectionIdentifier)
{
    if (!collectionIdentifier.startsWith(folderPrefix))
        return std::nullopt;
    const QString dir = collectionIdentifier.mid(folderPrefix.size());
    if (dir.isEmpty())
        return std::nullopt;
    return dir;
}

QList<PhotoCollection> CollectionTree::build(const QList<DirectoryCount> &counts, const QString &rootTitle)
{
    // Every directory on the way from an album up to the root is kept; the rest is pruned by
    // never being created.
    QHash<QString, Node> nodes;
    nodes.insert(QString(), Node{});
    for (const DirectoryCount &count : counts) {
        if (count.count <= 0)
            continue;
        // Should a directory be listed twice, the later count replaces the earlier one.
        nodes[count.dir].ownCount = count.count;
        QString dir = count.dir;
        // After "2023/Berlin" has linked itself and "2023", "2023/Rom" links itself and stops at
        // "2023". Without the check, "2023" would appear twice under the root.
        while (!dir.isEmpty() && !nodes[dir].linked) {
            nodes[dir].linked = true;
            const QString parent = parentOf(dir);
            nodes[parent].children.append(dir);
            dir = parent;
        }
    }
    for (Node &node : nodes) {
        // Siblings share their parent, so comparing the last path component is enough.
        std::sort(node.children.begin(), node.children.end(), [](const QString &a, const QString &b) {
            return naturalLess(PathNames::fileName(a), PathNames::fileName(b));
        });
    }
    QList<PhotoCollection> topLevel;
    const Node &root = nodes[QString()];
    if (root.ownCount > 0)
        topLevel.append(makeAlbum(QString(), rootTitle, root.ownCount));
    // The root's children go straight to the top level, beside the root album and not below it.
    for (const QString &child : root.children)
        topLevel.append(makeNode(nodes, child));
    return topLevel;
}

} // namespace tavrino
