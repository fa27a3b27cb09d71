// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/LibraryWorker.h"
#include "platform/photos/PhotoCollection.h"

#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcAlbumBrowserService)

namespace tavrino {

class PhotoLibrary;
class Scheduler;

// A non-empty album or smart album as it was when the tree was loaded.
struct AlbumInfo
{
    QString id;
    PhotoCollection collection;
    QString title;
    int assetCount = 0;

    friend bool operator==(const AlbumInfo &, const AlbumInfo &) = default;
};

// A folder (with at least one kept child) or an album (with albumInfo, no children; its id and
// title are those of the album).
struct AlbumNode
{
    QString id;
    QString title;
    std::optional<AlbumInfo> albumInfo;
    QList<AlbumNode> children;

    friend bool operator==(const AlbumNode &, const AlbumNode &) = default;
};

// The user's albums and smart albums, read from the library (on a worker thread) and kept: the
// quick playlist menu lists them and the album sync finds linked albums in them. Once loaded they
// are read again whenever the library's albums change (a scan, another library folder).
class AlbumBrowserService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    using AlbumInfo = tavrino::AlbumInfo;
    using AlbumNode = tavrino::AlbumNode;

    AlbumBrowserService(const PhotoLibrary &library, Scheduler &scheduler, QObject *parent = nullptr);

    // Also the syncs' scheduler, for the work they spread over turns of the event loop.
    Scheduler &scheduler() const { return m_scheduler; }

    const QList<AlbumNode> &albumTree() const { return m_albumTree; }
    void setAlbumTree(const QList<AlbumNode> &tree);
    const QList<AlbumInfo> &smartAlbums() const { return m_smartAlbums; }
    void setSmartAlbums(const QList<AlbumInfo> &albums);
    bool isLoading() const { return m_isLoading; }

    // Loads the tree unless something is loaded (and `force` is false) or a load is running;
    // does not wait for a running load.
    QCoro::Task<> loadAlbums(bool force = false);
    // Loads as above, then waits for a load that is still running.
    QCoro::Task<> loadedAlbums();
    // The album with that identifier: from the loaded tree and smart albums, else (an album made
    // or first filled after the load) from the library. None when the library has no such album.
    QCoro::Task<std::optional<AlbumInfo>> findAlbum(QString identifier);

    // Every album of the tree once, depth first, a folder's albums in the folder's place.
    static QList<AlbumInfo> flattenAlbums(const QList<AlbumNode> &tree);
    static std::optional<AlbumNode> makeNode(const PhotoCollection &collection);
    static AlbumInfo makeInfo(const PhotoCollection &collection);

signals:
    void albumTreeChanged();
    void smartAlbumsChanged();
    void isLoadingChanged();

private:
    void setLoading(bool loading);
    void collectionsChanged();
    std::optional<AlbumInfo> loadedAlbum(const QString &identifier) const;

    const PhotoLibrary &m_library;
    Scheduler &m_scheduler;
    QList<AlbumNode> m_albumTree;
    QList<AlbumInfo> m_smartAlbums;
    bool m_isLoading = false;
    bool m_loaded = false;
    // The library's albums changed while a load was reading them.
    bool m_stale = false;
    LibraryWorker m_worker;
};

} // namespace tavrino
