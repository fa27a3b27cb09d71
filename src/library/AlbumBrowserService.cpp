// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/AlbumBrowserService.h"

#include "platform/photos/PhotoLibrary.h"
#include "platform/system/Scheduler.h"

#include <QPointer>

#include <utility>

#include <qcorosignal.h>

// Reads the user's albums and smart albums through a worker and keeps them as a folder tree and a
// flat list. The loading flag lets one load run at a time, and a change reported meanwhile makes
// that load read again before it publishes anything. Lookups wait for a running load, search the
// kept lists and then ask the library directly. The coroutines resume on an object that may be
// gone, so they watch it through a QPointer and check it after a wait.
Q_LOGGING_CATEGORY(lcAlbumBrowserService, "AlbumBrowserService", QtWarningMsg)

namespace tavrino {

AlbumBrowserService::AlbumBrowserService(const PhotoLibrary &library, Scheduler &scheduler, QObject *parent)
    : QObject(parent), m_library(library), m_scheduler(scheduler)
{
    connect(&library, &PhotoLibrary::libraryDidChange, this, [this](const PhotoLibraryChange &change) {
        if (change.collectionsChanged)
            collectionsChanged();
    });
}

// The loading check has to come first: during the first load m_loaded is still false, and the
// change would be dropped instead of marking the read as stale.
void AlbumBrowserService::collectionsChanged()
{
    if (m_isLoading) {
        // What the running load has read may be from before the change.
        m_stale = true;
        return;
    }
    // Never loaded: the first load reads the library as it is then.
    if (!m_loaded)
        return;
    // Forced, because the filled lists would otherwise end the load at its first check.
    QCoro::connect(loadAlbums(true), this, [] {});
}

void AlbumBrowserService::setAlbumTree(const QList<AlbumNode> &tree)
{
    m_albumTree = tree;
    emit albumTreeChanged();
}

void AlbumBrowserService::setSmartAlbums(const QList<AlbumInfo> &albums)
{
    m_smartAlbums = albums;
    emit smartAlbumsChanged();
}

// Signals real changes only; loadedAlbums() sleeps on this signal.
void AlbumBrowserService::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

QCoro::Task<> AlbumBrowserService::loadAlbums(bool force)
{
    // Looks at the lists, not at m_loaded: when a load found no albums at all, the next unforced
    // call reads the library again.
    if (!force && (!m_albumTree.isEmpty() || !m_smartAlbums.isEmpty()))
        co_return;
    if (m_isLoading)
        co_return;
    // Set before the first suspension, so that a second call made meanwhile turns back above.
    setLoading(true);
    QPointer<AlbumBrowserService> self(this);
    co_await m_scheduler.sleep(Duration::zero());
    if (!self)
        co_return;

    const PhotoLibrary *library = &m_library;
    // Captures the library and not this, so a query still running when the service is destroyed
    // does not touch it; the library must outlive the query.
    const auto query = [library] { return std::pair(library->topLevelUserCollections(), library->smartAlbums()); };
    std::pair<QList<PhotoCollection>, QList<PhotoCollection>> collections;
    do {
        // Cleared before each read, never after it: a change that arrives during the await sets it
        // again and causes another round.
        m_stale = false;
        collections = co_await m_worker.run(query);
        if (!self)
            co_return;
    } while (m_stale);
    const QList<PhotoCollection> &topLevel = collections.first;
    const QList<PhotoCollection> &smart = collections.second;
    qCDebug(lcAlbumBrowserService).noquote()
        << QString::asprintf("Found %ld top-level user collections", long(topLevel.size()));
    QList<AlbumNode> tree;
    for (const PhotoCollection &collection : topLevel) {
        if (std::optional<AlbumNode> node = makeNode(collection))
            tree.append(*node);
    }

    qCDebug(lcAlbumBrowserService).noquote()
        << QString::asprintf("Found %ld smart album collections", long(smart.size()));
    QList<AlbumInfo> smartAlbums;
    for (const PhotoCollection &collection : smart) {
        if (collection.estimatedAssetCount > 0)
            smartAlbums.append(makeInfo(collection));
    }

    // With debug output off for this category, the arguments are not evaluated and the tree is not
    // flattened.
    qCDebug(lcAlbumBrowserService).noquote()
        << QString::asprintf("Total albums with content: %ld", long(flattenAlbums(tree).size() + smartAlbums.size()));
    m_loaded = true;
    setAlbumTree(tree);
    setSmartAlbums(smartAlbums);
    // Comes last because waiters wake on this signal and then search both lists.
    setLoading(false);
}

QCoro::Task<> AlbumBrowserService::loadedAlbums()
{
    QPointer<AlbumBrowserService> self(this);
    co_await loadAlbums(false);
    // A loop, since another load may have started by the time the waiter resumes.
    while (self && self->m_isLoading)
        co_await qCoro(self.data(), &AlbumBrowserService::isLoadingChanged);
}

QCoro::Task<std::optional<AlbumInfo>> AlbumBrowserService::findAlbum(QString identifier)
{
    QPointer<AlbumBrowserService> self(this);
    co_await loadedAlbums();
    if (!self)
        co_return std::nullopt;
    if (std::optional<AlbumInfo> loaded = loadedAlbum(identifier))
        co_return loaded;
    const std::optional<PhotoCollection> collection = m_library.fetchCollection(identifier);
    // Unlike the kept lists, this also finds an empty album, so a linked album that was emptied
    // does not count as missing.
    if (!collection || collection->kind == CollectionKind::folder)
        co_return std::nullopt;
    co_return makeInfo(*collection);
}

std::optional<AlbumInfo> AlbumBrowserService::loadedAlbum(const QString &identifier) const
{
    for (const AlbumInfo &album : flattenAlbums(m_albumTree)) {
        if (album.id == identifier)
            return album;
    }
    for (const AlbumInfo &album : m_smartAlbums) {
        if (album.id == identifier)
            return album;
    }
    return std::nullopt;
}

QList<AlbumInfo> AlbumBrowserService::flattenAlbums(const QList<AlbumNode> &tree)
{
    QList<AlbumInfo> albums;
    for (const AlbumNode &node : tree) {
        if (node.albumInfo)
            albums.append(*node.albumInfo);
        // Folders carry no albumInfo and add only their content: A, folder(B, C), D gives A, B, C,
        // D.
        albums.append(flattenAlbums(node.children));
    }
    return albums;
}

std::optional<AlbumNode> AlbumBrowserService::makeNode(const PhotoCollection &collection)
{
    switch (collection.kind) {
    case CollectionKind::folder: {
        AlbumNode folder;
        folder.id = collection.localIdentifier;
        folder.title = collection.localizedTitle.isEmpty() ? QStringLiteral("Ordner") : collection.localizedTitle;
        for (const PhotoCollection &child : collection.children) {
            if (std::optional<AlbumNode> node = makeNode(child))
                folder.children.append(*node);
        }
        // Children are built first, so emptiness spreads upwards: a folder holding only an empty
        // album vanishes, and so does a parent that held nothing else.
        if (folder.children.isEmpty())
            return std::nullopt;
        return folder;
    }
    case CollectionKind::album: {
        if (collection.estimatedAssetCount <= 0)
            return std::nullopt;
        const AlbumInfo info = makeInfo(collection);
        return AlbumNode{info.id, info.title, info, {}};
    }
    case CollectionKind::smartAlbum:
        return std::nullopt;
    }
    return std::nullopt;
}

AlbumInfo AlbumBrowserService::makeInfo(const PhotoCollection &collection)
{
    // Copied to drop the children. The copy keeps an empty localizedTitle; the substitute goes
    // into the title alone.
    PhotoCollection album = collection;
    album.children.clear();
    const QString title = collection.localizedTitle.isEmpty() ? QStringLiteral("Unbenannt") : collection.localizedTitle;
    return {collection.localIdentifier, album, title, collection.estimatedAssetCount};
}

} // namespace tavrino
