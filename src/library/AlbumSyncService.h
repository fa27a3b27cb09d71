// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/AssetEntry.h"
#include "library/LibraryWorker.h"
#include "library/PhotosPickerService.h"
#include "library/ServiceResult.h"
#include "library/SyncCounts.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace tavrino {

class AlbumBrowserService;
class Clock;
class ModelContext;
class PhotoLibrary;
class Playlist;
class PlaylistSnapshot;
class Scheduler;
struct AlbumInfo;
struct StoreError;

// Brings a playlist linked to an album back in step with the album, or gives it the album's
// order. Each run is one transaction: it fails before any change, or its save fails and the
// playlist is put back as it was. The album is read on a worker thread; the playlist changes over
// several turns of the GUI thread with the context's writes held, and is written on the store's
// writer.
class AlbumSyncService
{
public:
    static inline const QString errorDomain = QStringLiteral("AlbumSyncService");
    enum ErrorCode { noAlbumReference = 1, albumNotFound = 2, libraryUnavailable = 3 };

    AlbumSyncService(const PhotoLibrary &library, AlbumBrowserService &albumBrowser, const Clock &clock);

    const PhotosPickerService &pickerService() const { return m_pickerService; }
    AlbumBrowserService &albumBrowser() const { return m_albumBrowser; }

    QCoro::Task<ServiceResult<SyncCounts>> syncWithAlbum(Playlist *playlist, ModelContext &context);
    // The number of positions whose item changed; the playlist's items are kept, those no longer
    // in the album after the album's.
    QCoro::Task<ServiceResult<int>> applyAlbumOrder(Playlist *playlist, ModelContext &context);

    // One item per distinct identifier of the entries, in their order, orders 0, 1, 2...; kept
    // items keep their id and take the entry's kind. Does not save.
    static SyncCounts syncItems(Playlist &playlist, const QList<AssetEntry> &entries, ModelContext &context);
    static int reorderToAlbumOrder(Playlist &playlist, const QStringList &albumIdentifiers);
    // syncItems over several turns of the event loop, holding the context's writes meanwhile so
    // that no save stores half of it (a save that cannot wait completes it first), then
    // saveChange. `gone` is the error when the playlist is removed meanwhile; it then takes
    // nothing.
    static QCoro::Task<ServiceResult<SyncCounts>> syncItemsInTurns(QPointer<Playlist> playlist,
                                                                   QList<AssetEntry> entries,
                                                                   QPointer<ModelContext> context, const Clock &clock,
                                                                   Scheduler &scheduler, ServiceError gone);

    // A failed save as the services report it.
    static ServiceError saveError(const StoreError &error);
    // Stamps `playlist`, changed since `before`, and saves the context without holding up the
    // GUI thread. A failed save puts the playlist back as it was and is returned.
    static QCoro::Task<std::optional<ServiceError>> saveChange(QPointer<Playlist> playlist,
                                                               std::shared_ptr<const PlaylistSnapshot> before,
                                                               const Clock &clock, QPointer<ModelContext> context);
    static ServiceError libraryUnavailableError(const QString &domain, int code);
    // Whether the library can answer for its whole contents.
    static bool libraryIsReady(const PhotoLibrary &library);

private:
    QCoro::Task<ServiceResult<QList<AssetEntry>>> linkedAlbumEntries(QPointer<Playlist> playlist);
    static ServiceError error(ErrorCode code);

    const PhotoLibrary &m_library;
    AlbumBrowserService &m_albumBrowser;
    const Clock &m_clock;
    PhotosPickerService m_pickerService;
    LibraryWorker m_worker;
};

} // namespace tavrino
