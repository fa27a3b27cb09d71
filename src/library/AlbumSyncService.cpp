// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/AlbumSyncService.h"

#include "library/AlbumBrowserService.h"
#include "library/PlaylistSnapshot.h"
#include "model/MediaItem.h"
#include "model/Playlist.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/store/ModelContext.h"
#include "platform/system/Clock.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <limits>

namespace tavrino {

namespace {

QStringList identifiersByOrder(const Playlist &playlist)
{
    QList<MediaItem *> items = playlist.items();
    std::stable_sort(items.begin(), items.end(),
                     [](const MediaItem *a, const MediaItem *b) { return a->order() < b->order(); });
    QStringList identifiers;
    identifiers.reserve(items.size());
    for (const MediaItem *item : std::as_const(items))
        identifiers.append(item->localIdentifier());
    return identifiers;
}

} // namespace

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

ServiceError AlbumSyncService::libraryUnavailableError(const QString &domain, int code)
{
    return {domain, code, QStringLiteral("Mediathek nicht verfügbar")};
}

ServiceError AlbumSyncService::saveError(const StoreError &error)
{
    return {QStringLiteral("ModelContext"), error.code, error.message};
}

std::optional<ServiceError> AlbumSyncService::saveChange(Playlist &playlist, const PlaylistSnapshot &before,
                                                         const Clock &clock, ModelContext &context)
{
    playlist.setUpdatedAt(clock.now());
    const StoreResult saved = context.save();
    if (saved.succeeded())
        return std::nullopt;
    before.restore(playlist, context);
    return saveError(*saved.error());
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
    if (!libraryIsReady(m_library))
        co_return error(libraryUnavailable);
    if (!album)
        co_return error(albumNotFound);
    const PhotosPickerService picker = m_pickerService;
    const auto query = [picker, id = album->id] { return picker.assetEntries(id); };
    std::optional<QList<AssetEntry>> entries = co_await m_worker.run(query);
    if (!playlist)
        co_return error(noAlbumReference);
    if (!entries)
        co_return error(albumNotFound);
    co_return std::move(*entries);
}

QCoro::Task<ServiceResult<SyncCounts>> AlbumSyncService::syncWithAlbum(Playlist *playlist, ModelContext &context)
{
    const Clock &clock = m_clock;
    QPointer<Playlist> guard(playlist);
    const ServiceResult<QList<AssetEntry>> album = co_await linkedAlbumEntries(guard);
    if (!album.succeeded())
        co_return *album.error();
    // A playlist deleted meanwhile takes no items.
    if (!guard || guard->isDeleted())
        co_return error(noAlbumReference);

    const PlaylistSnapshot before(*guard);
    const SyncCounts counts = syncItems(*guard, album.value(), context);
    if (const std::optional<ServiceError> failed = saveChange(*guard, before, clock, context))
        co_return *failed;
    co_return counts;
}

QCoro::Task<ServiceResult<int>> AlbumSyncService::applyAlbumOrder(Playlist *playlist, ModelContext &context)
{
    const Clock &clock = m_clock;
    QPointer<Playlist> guard(playlist);
    const ServiceResult<QList<AssetEntry>> album = co_await linkedAlbumEntries(guard);
    if (!album.succeeded())
        co_return *album.error();
    // A playlist deleted meanwhile takes no items.
    if (!guard || guard->isDeleted())
        co_return error(noAlbumReference);

    QStringList identifiers;
    QSet<QString> seen;
    for (const AssetEntry &entry : album.value()) {
        if (!seen.contains(entry.localIdentifier)) {
            seen.insert(entry.localIdentifier);
            identifiers.append(entry.localIdentifier);
        }
    }
    const PlaylistSnapshot before(*guard);
    const int changed = reorderToAlbumOrder(*guard, identifiers);
    if (const std::optional<ServiceError> failed = saveChange(*guard, before, clock, context))
        co_return *failed;
    co_return changed;
}

SyncCounts AlbumSyncService::syncItems(Playlist &playlist, const QList<AssetEntry> &entries, ModelContext &context)
{
    QList<AssetEntry> unique;
    QStringList albumIdentifiers;
    QSet<QString> wanted;
    for (const AssetEntry &entry : entries) {
        if (wanted.contains(entry.localIdentifier))
            continue;
        wanted.insert(entry.localIdentifier);
        unique.append(entry);
        albumIdentifiers.append(entry.localIdentifier);
    }

    SyncCounts counts;
    const QList<MediaItem *> items = playlist.items();
    QList<MediaItem *> kept;
    QList<MediaItem *> dropped;
    QHash<QString, MediaItem *> keeperById;
    for (MediaItem *item : items) {
        const QString identifier = item->localIdentifier();
        if (!wanted.contains(identifier)) {
            dropped.append(item);
            continue;
        }
        // The keeper of a duplicate group has the lowest order, the first in the list on a tie.
        MediaItem *&keeper = keeperById[identifier];
        if (!keeper) {
            keeper = item;
        } else if (item->order() < keeper->order()) {
            dropped.append(keeper);
            keeper = item;
        } else {
            dropped.append(item);
        }
    }
    for (MediaItem *item : items) {
        if (keeperById.value(item->localIdentifier()) == item)
            kept.append(item);
    }
    counts.removed = int(dropped.size());
    if (!dropped.isEmpty()) {
        playlist.setItemsStorage(kept);
        for (MediaItem *item : std::as_const(dropped))
            context.remove(item);
    }

    for (const AssetEntry &entry : std::as_const(unique)) {
        if (MediaItem *item = keeperById.value(entry.localIdentifier)) {
            item->setKindRawValue(toRawValue(entry.kind));
            continue;
        }
        auto *item = new MediaItem(QUuid::createUuid(), entry.localIdentifier, entry.kind, 0);
        item->setPlaylist(&playlist);
        context.insert(item);
        keeperById.insert(entry.localIdentifier, item);
        ++counts.added;
    }

    reorderToAlbumOrder(playlist, albumIdentifiers);
    return counts;
}

int AlbumSyncService::reorderToAlbumOrder(Playlist &playlist, const QStringList &albumIdentifiers)
{
    const QStringList before = identifiersByOrder(playlist);
    assignOrderByAlbumRank(playlist, albumIdentifiers);
    const QStringList after = identifiersByOrder(playlist);
    int changed = 0;
    for (int i = 0; i < before.size() && i < after.size(); ++i) {
        if (before[i] != after[i])
            ++changed;
    }
    return changed;
}

void AlbumSyncService::assignOrderByAlbumRank(Playlist &playlist, const QStringList &albumIdentifiers)
{
    QHash<QString, qsizetype> rank;
    rank.reserve(albumIdentifiers.size());
    for (qsizetype i = 0; i < albumIdentifiers.size(); ++i)
        rank.insert(albumIdentifiers[i], i);
    constexpr qsizetype unranked = std::numeric_limits<qsizetype>::max();
    QList<MediaItem *> sorted = playlist.items();
    if (sorted.isEmpty())
        return;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const MediaItem *a, const MediaItem *b) {
        const qsizetype rankA = rank.value(a->localIdentifier(), unranked);
        const qsizetype rankB = rank.value(b->localIdentifier(), unranked);
        if (rankA != rankB)
            return rankA < rankB;
        return a->order() < b->order();
    });
    // Every assignment is a change to save: a re-sync of an album that did not change writes nothing.
    if (sorted != playlist.items())
        playlist.setItemsStorage(sorted);
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        if (sorted[i]->order() != i)
            sorted[i]->setOrder(i);
    }
}

} // namespace tavrino
