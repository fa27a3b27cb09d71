// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/AlbumSyncService.h"

#include "library/AlbumBrowserService.h"
#include "library/PlaylistItemSync.h"
#include "library/PlaylistSnapshot.h"
#include "model/MediaItem.h"
#include "model/Playlist.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/store/ModelContext.h"
#include "platform/store/WriteHold.h"
#include "platform/system/Clock.h"
#include "platform/system/Scheduler.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace tavrino {

namespace {

// Brings playlists in line with their linked album, either by syncing the items or by taking over
// the album's order. Both ways first resolve the album reference and read the entries on a worker,
// then take a snapshot, change the playlist and save; a failed save restores the snapshot.
// Playlist and context can disappear at any suspension, so they are held in QPointers and checked
// again before use. Expected failures come back as ServiceError values.
QStringList identifiersByOrder(const Playlist &playlist)
{
    QList<MediaItem *> items = playlist.items();
    // Stable, so items with equal order keep the sequence in which items() gave them.
    std::stable_sort(items.begin(), items.end(),
                     [](const MediaItem *a, const MediaItem *b) { return a->order() < b->order(); });
    QStringList identifiers;
    identifiers.reserve(items.size());
    for (const MediaItem *item : std::as_const(items))
        identifiers.append(item->localIdentifier());
    return identifiers;
}

} // namespace

// Library, album browser and clock are kept as references and must outlive the service.
AlbumSyncService::AlbumSyncService(const PhotoLibrary &library, AlbumBrowserService &albumBrowser, const Clock &clock)
    : m_library(library), m_albumBrowser(albumBrowser), m_clock(clock), m_pickerService(library)
{
}

ServiceError AlbumSyncService::error(ErrorCode code)
{
    switch (code) {
    case noAlbumReference:
        return {errorDomain, code, QStringLiteral("Keine Album-Referenz gesetzt")};
    case albumNotFound:
        return {errorDomain, code, QStringLiteral("Album nicht gefunden")};
    case libraryUnavailable:
        return libraryUnavailableError(errorDomain, code);
    }
    return {errorDomain, code, QString()};
}

// Domain and code come from the caller, so that other services can report the same condition as
// their own error.
ServiceError AlbumSyncService::libraryUnavailableError(const QString &domain, int code)
{
    return {domain, code, QStringLiteral("Mediathek nicht verfügbar")};
}

ServiceError AlbumSyncService::saveError(const StoreError &error)
{
    return {QStringLiteral("ModelContext"), error.code, error.message};
}

// Playlist and context must be alive on entry, as both are used before the first suspension
// without a check.
QCoro::Task<std::optional<ServiceError>> AlbumSyncService::saveChange(QPointer<Playlist> playlist,
                                                                      std::shared_ptr<const PlaylistSnapshot> before,
                                                                      const Clock &clock,
                                                                      QPointer<ModelContext> context)
{
    // Stamped before the save, so that the new time is written together with the change.
    playlist->setUpdatedAt(clock.now());
    const StoreResult saved = co_await context->saveInBackground();
    if (saved.succeeded())
        co_return std::nullopt;
    // The save ran while the event loop kept turning, so both objects may be gone by now. The
    // error is returned even when nothing is left to restore.
    if (playlist && !playlist->isDeleted() && context)
        before->restore(*playlist, *context);
    co_return saveError(*saved.error());
}

// Clock and scheduler are plain references and must outlive the whole run; only the playlist and
// the context are watched.
QCoro::Task<ServiceResult<SyncCounts>> AlbumSyncService::syncItemsInTurns(QPointer<Playlist> playlist,
                                                                          QList<AssetEntry> entries,
                                                                          QPointer<ModelContext> context,
                                                                          const Clock &clock, Scheduler &scheduler,
                                                                          ServiceError gone)
{
    if (!playlist || playlist->isDeleted() || !context)
        co_return gone;
    // Has to be taken before the first step, because it is the state that a failed save goes back
    // to.
    const auto before = std::make_shared<const PlaylistSnapshot>(*playlist);
    const auto sync = std::make_shared<PlaylistItemSync>(*playlist, std::move(entries), *context);
    {
        // The callback shares ownership of the sync and completes the remaining steps at once. The
        // enclosing block releases the hold before saveChange() below needs to write.
        const WriteHold hold(*context, [sync] { sync->finish(); });
        // The snapshot of a long playlist takes a turn of its own, as does each step.
        do {
            co_await scheduler.sleep(Duration::zero());
        } while (sync->step());
    }
    // Checked before saveChange(), which uses the playlist without a check of its own.
    if (sync->stopped())
        co_return gone;
    if (const std::optional<ServiceError> failed = co_await saveChange(playlist, before, clock, context))
        co_return *failed;
    co_return sync->counts();
}

bool AlbumSyncService::libraryIsReady(const PhotoLibrary &library)
{
    // While the first index is still being built, or the folder cannot be read, the library
    // would answer "empty" for albums that are full.
    return library.state() == LibraryState::ready;
}

QCoro::Task<ServiceResult<QList<AssetEntry>>> AlbumSyncService::linkedAlbumEntries(QPointer<Playlist> playlist)
{
    const std::optional<QString> reference = playlist ? playlist->referencedAlbumLocalIdentifier() : std::nullopt;
    if (!reference)
        co_return error(noAlbumReference);
    // Identifiers are exact: a folder may be named "Urlaub " beside "Urlaub". Only a reference
    // that holds nothing but blanks counts as none.
    const QString identifier = *reference;
    if (identifier.trimmed().isEmpty())
        co_return error(noAlbumReference);
    if (!libraryIsReady(m_library))
        co_return error(libraryUnavailable);

    const std::optional<AlbumInfo> album = co_await m_albumBrowser.findAlbum(identifier);
    if (!playlist)
        co_return error(noAlbumReference);
    // Asked again because the state may have changed during the wait, and before the album is
    // judged: an album missing from a library that is not ready must not be reported as not found.
    if (!libraryIsReady(m_library))
        co_return error(libraryUnavailable);
    if (!album)
        co_return error(albumNotFound);
    // The query works on its own copy of the picker and does not reach into this service from the
    // worker.
    const PhotosPickerService picker = m_pickerService;
    const auto query = [picker, id = album->id] { return picker.assetEntries(id); };
    std::optional<QList<AssetEntry>> entries = co_await m_worker.run(query);
    if (!playlist)
        co_return error(noAlbumReference);
    // No list means the album could not be read, while an empty list is a valid answer and leads
    // to an empty playlist after a sync.
    if (!entries)
        co_return error(albumNotFound);
    co_return std::move(*entries);
}

QCoro::Task<ServiceResult<SyncCounts>> AlbumSyncService::syncWithAlbum(Playlist *playlist, ModelContext &context)
{
    // Clock and scheduler are fetched before the first wait, so the code after it reads no
    // members.
    const Clock &clock = m_clock;
    QPointer<Playlist> guard(playlist);
    const QPointer<ModelContext> savedContext(&context);
    Scheduler &scheduler = m_albumBrowser.scheduler();
    const ServiceResult<QList<AssetEntry>> album = co_await linkedAlbumEntries(guard);
    if (!album.succeeded())
        co_return *album.error();
    // A playlist deleted meanwhile takes no items.
    if (!guard || guard->isDeleted())
        co_return error(noAlbumReference);

    const ServiceError gone = error(noAlbumReference);
    co_return co_await syncItemsInTurns(guard, album.value(), savedContext, clock, scheduler, gone);
}

QCoro::Task<ServiceResult<int>> AlbumSyncService::applyAlbumOrder(Playlist *playlist, ModelContext &context)
{
    const Clock &clock = m_clock;
    QPointer<Playlist> guard(playlist);
    const QPointer<ModelContext> savedContext(&context);
    const ServiceResult<QList<AssetEntry>> album = co_await linkedAlbumEntries(guard);
    if (!album.succeeded())
        co_return *album.error();
    // A playlist deleted meanwhile takes no items.
    if (!guard || guard->isDeleted())
        co_return error(noAlbumReference);

    // Keeps the first occurrence of each identifier, so each has a single rank: a, b, a becomes a,
    // b.
    QStringList identifiers;
    QSet<QString> seen;
    for (const AssetEntry &entry : album.value()) {
        if (!seen.contains(entry.localIdentifier)) {
            seen.insert(entry.localIdentifier);
            identifiers.append(entry.localIdentifier);
        }
    }
    if (!savedContext)
        co_return error(noAlbumReference);
    // From here to the save nothing suspends, so no other save can store a half-made order and no
    // write hold is needed.
    const auto before = std::make_shared<const PlaylistSnapshot>(*guard);
    const int changed = reorderToAlbumOrder(*guard, identifiers);
    // Runs even when no position changed, so the playlist is stamped and saved in that case too.
    if (const std::optional<ServiceError> failed = co_await saveChange(guard, before, clock, savedContext))
        co_return *failed;
    co_return changed;
}

SyncCounts AlbumSyncService::syncItems(Playlist &playlist, const QList<AssetEntry> &entries, ModelContext &context)
{
    PlaylistItemSync sync(playlist, entries, context);
    sync.finish();
    return sync.counts();
}

int AlbumSyncService::reorderToAlbumOrder(Playlist &playlist, const QStringList &albumIdentifiers)
{
    const QStringList before = identifiersByOrder(playlist);
    PlaylistItemSync::assignOrderByRank(playlist, albumIdentifiers);
    const QStringList after = identifiersByOrder(playlist);
    int changed = 0;
    for (int i = 0; i < before.size() && i < after.size(); ++i) {
        // Counts positions, not moves: a, b, c put in the order c, a, b gives 3, although only c
        // was moved.
        if (before[i] != after[i])
            ++changed;
    }
    return changed;
}

} // namespace tavrino
