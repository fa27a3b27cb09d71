// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/QuickPlaylistService.h"

#include "library/SeasonalPickerService.h"
#include "model/MediaItem.h"
#include "model/MediaItemMetadata.h"
#include "model/Playlist.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/store/ModelContext.h"
#include "platform/store/RandomUuid.h"
#include "platform/system/CalendarDay.h"
#include "platform/system/Clock.h"
#include "platform/system/Scheduler.h"

#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <tuple>

namespace tavrino {

// Builds day ranges on the calendar of one time zone, fetches the matching assets and turns them
// into items of an existing or a new playlist. Additions all end in addEntriesAbsentFrom, which
// skips identifiers already present, while new playlists are built by createPlaylistFromEntries.
// The album and seasonal methods then record their source on the playlist, each clearing the other
// kind. Only addAlbumToPlaylist saves; after the others the caller decides when to save. The
// library and the clock are held by reference and must outlive the service.
QuickPlaylistService::QuickPlaylistService(const PhotoLibrary &library, const Clock &clock, QTimeZone zone,
                                           QLocale locale)
    : m_library(library), m_clock(clock), m_zone(std::move(zone)), m_locale(std::move(locale))
{
}

// Moves by calendar date and only then looks up the instant, so the result is a day's start even
// when a clock change lies in between. Subtracting 24 hours per day would miss it by the size of
// the change.
QDateTime QuickPlaylistService::startOfDay(int daysFromToday) const
{
    const QDate today = m_clock.now().toTimeZone(m_zone).date();
    return CalendarDay::firstInstantFrom(today.addDays(daysFromToday), m_zone);
}

DateRange QuickPlaylistService::todayInterval() const
{
    return {startOfDay(0), startOfDay(1)};
}

DateRange QuickPlaylistService::yesterdayInterval() const
{
    return {startOfDay(-1), startOfDay(0)};
}

// The end is the start of tomorrow, so today counts in full. With 7 on 10 May the range runs from
// 3 May up to, but not including, 11 May: eight calendar days.
DateRange QuickPlaylistService::lastDaysInterval(int days) const
{
    return {startOfDay(-days), startOfDay(1)};
}

std::optional<AssetFilter> QuickPlaylistService::makeFilterPredicate(const QuickPlaylistFilters &filters)
{
    return filters.predicate();
}

QList<PhotoAsset> QuickPlaylistService::fetchAssetsInInterval(const DateRange &interval,
                                                              const QuickPlaylistFilters &filters) const
{
    return m_library.fetchAssetsInDateRanges({interval}, filters.filter());
}

QString QuickPlaylistService::mediumDate(const QDate &date) const
{
    // Noon in UTC names the date itself, also a date the zone skips or starts late.
    return MediaItemMetadata::formatDate(QDateTime(date, QTime(12, 0), Qt::UTC), MediaItemMetadata::DateStyle::medium,
                                         MediaItemMetadata::DateStyle::none, m_locale, QTimeZone::utc());
}

// Lets playlistNameForInterval compare day starts as equal. Without it, a day that starts at 01:00
// and ends at the next midnight would count as 0 whole days instead of 1.
QTime QuickPlaylistService::timeOfDay(const QDateTime &local) const
{
    // A day that begins after a skipped midnight, or at the first of two, still begins at 00:00.
    return CalendarDay::isStart(local, m_zone) ? QTime(0, 0) : local.time();
}

QString QuickPlaylistService::playlistNameForInterval(const DateRange &interval) const
{
    const QDateTime start = interval.start.toTimeZone(m_zone);
    const QDateTime end = interval.end.toTimeZone(m_zone);
    // Whole calendar days from start to end, counted on the local calendar.
    qint64 wholeDays = start.date().daysTo(end.date());
    // The dates alone count one day too many when the end falls earlier in its day than the start.
    // From 3 May 18:00 to 5 May 09:00 they differ by 2, but one whole day fits, so the name is 3
    // May alone.
    if (wholeDays > 0 && timeOfDay(end) < timeOfDay(start))
        --wholeDays;
    if (start.date() == end.date() || wholeDays == 1)
        return mediumDate(start.date());
    // The end is exclusive, so a range from 3 May to the start of 11 May is named 3 May to 10 May.
    return mediumDate(start.date()) + QStringLiteral(" – ") + mediumDate(end.date().addDays(-1));
}

AddCounts QuickPlaylistService::addAssetsToPlaylist(const QList<PhotoAsset> &assets, Playlist &playlist,
                                                    ModelContext &context)
{
    return addEntriesToPlaylist(AssetEntry::fromAssets(assets), playlist, context);
}

AddCounts QuickPlaylistService::addEntriesToPlaylist(const QList<AssetEntry> &entries, Playlist &playlist,
                                                     ModelContext &context)
{
    QSet<QString> present = identifiersIn(playlist);
    return addEntriesAbsentFrom(present, entries, playlist, context);
}

QSet<QString> QuickPlaylistService::identifiersIn(const Playlist &playlist)
{
    const QList<MediaItem *> items = playlist.items();
    QSet<QString> present;
    present.reserve(items.size());
    for (const MediaItem *item : items)
        present.insert(item->localIdentifier());
    return present;
}

AddCounts QuickPlaylistService::addEntriesAbsentFrom(QSet<QString> &present, const QList<AssetEntry> &entries,
                                                     Playlist &playlist, ModelContext &context)
{
    const QList<MediaItem *> items = playlist.items();
    // New items go after the last one, whatever orders the old items carry.
    qint64 base = items.size();
    // The item count is the lower bound: three items all at order 0 put the first new one at 3,
    // while orders 0, 1 and 7 put it at 8.
    for (const MediaItem *item : items)
        base = std::max(base, item->order() + 1);
    AddCounts counts;
    for (const AssetEntry &entry : entries) {
        if (present.contains(entry.localIdentifier)) {
            ++counts.skipped;
            continue;
        }
        // Recorded at once, so an identifier that occurs twice among the entries is added the
        // first time and counted as skipped the second.
        present.insert(entry.localIdentifier);
        // The order follows the number added, not the position among the entries, so skipped
        // entries leave no gaps.
        auto *item = new MediaItem(randomUuid(), entry.localIdentifier, entry.kind, base + counts.added);
        item->setPlaylist(&playlist);
        context.insert(item);
        ++counts.added;
    }
    return counts;
}

// The playlist and context come as QPointers because either may be destroyed while the coroutine
// sleeps. The scheduler is a plain reference and must outlive the coroutine. With 600 entries the
// slices hold 256, 256 and 88, and a last yield precedes the result.
QCoro::Task<std::optional<AddCounts>> QuickPlaylistService::addEntriesInTurns(QList<AssetEntry> entries,
                                                                              QPointer<Playlist> playlist,
                                                                              QPointer<ModelContext> context,
                                                                              Scheduler &scheduler)
{
    // The identifiers already in the playlist are gathered once and kept up to date by the
    // slices themselves; hashing all of them again in every turn would make the last turns of a
    // big addition the longest. Only a change made by someone else between two turns makes
    // them gather afresh.
    QSet<QString> present;
    // Starts as true so that the first turn gathers the identifiers.
    bool othersChanged = true;
    bool ownSlice = false;
    QMetaObject::Connection watch;
    if (playlist)
        watch = QObject::connect(playlist, &Playlist::itemsStorageChanged, playlist, [&othersChanged, &ownSlice] {
            if (!ownSlice)
                othersChanged = true;
        });
    // The handler refers to the two flags in this coroutine's frame. Declared after them, the
    // guard disconnects before they are destroyed, on each way out.
    const auto unwatch = qScopeGuard([&watch] { QObject::disconnect(watch); });
    AddCounts total;
    // Taken beforehand because `entries` is emptied after the last slice, while the end test still
    // needs the length.
    const qsizetype count = entries.size();
    for (qsizetype first = 0;; first += entriesPerTurn) {
        // Tested again after each sleep and before the end test, so a playlist deleted during the
        // final yield gives none rather than the total.
        if (!playlist || playlist->isDeleted() || !context)
            co_return std::nullopt;
        if (first >= count)
            co_return total;
        if (othersChanged) {
            present = identifiersIn(*playlist);
            othersChanged = false;
        }
        // Marks list changes made by the slice itself, which already keeps `present` up to date.
        // Nothing suspends before the flag is cleared, so changes made in other turns are still
        // noticed.
        ownSlice = true;
        const AddCounts counts = addEntriesAbsentFrom(present, entries.mid(first, entriesPerTurn), *playlist, *context);
        ownSlice = false;
        total.added += counts.added;
        total.skipped += counts.skipped;
        if (first + entriesPerTurn >= count) {
            if (first == 0)
                co_return total;
            // The entries and identifiers are freed with the last slice rather than in the
            // caller's turn, which hands the whole addition to the store's writer.
            entries = {};
            present = {};
        }
        co_await scheduler.sleep(Duration::zero());
    }
}

Playlist *QuickPlaylistService::createPlaylistFromAssets(const QString &name, const QList<PhotoAsset> &assets,
                                                         ModelContext &context) const
{
    return createPlaylistFromEntries(name, AssetEntry::fromAssets(assets), context);
}

// Identifiers are not compared here: each entry becomes an item, repeated or not, and its order is
// its position, starting at 0.
Playlist *QuickPlaylistService::createPlaylistFromEntries(const QString &name, const QList<AssetEntry> &entries,
                                                          ModelContext &context) const
{
    QList<MediaItem *> items;
    items.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        items.append(new MediaItem(randomUuid(), entries[i].localIdentifier, entries[i].kind, i));
    auto *playlist = new Playlist(name, items, m_clock);
    context.insert(playlist);
    return playlist;
}

// A missing album becomes an empty list here, so callers cannot tell it from an album where
// nothing passes the filter.
QList<PhotoAsset> QuickPlaylistService::fetchAlbumAssets(const PhotoCollection &album,
                                                         const QuickPlaylistFilters &filters) const
{
    return m_library.fetchCollectionAssets(album.localIdentifier, filters.filter(), AssetSort::creationDate)
        .value_or(QList<PhotoAsset>());
}

AddCounts QuickPlaylistService::addAlbumToPlaylist(const PhotoCollection &album, const QuickPlaylistFilters &filters,
                                                   Playlist &playlist, ModelContext &context) const
{
    const AddCounts counts = addAssetsToPlaylist(fetchAlbumAssets(album, filters), playlist, context);
    linkAlbum(album, playlist);
    // Set before the save so that the time stamp is written together with the new items and the
    // link. The stamp and the link change even when no item was added.
    playlist.setUpdatedAt(m_clock.now());
    // A failed save is dropped without a message: the changes stay in the context, whose
    // automatic saving writes them later.
    std::ignore = context.save();
    return counts;
}

Playlist *QuickPlaylistService::createPlaylistFromAlbum(const PhotoCollection &album,
                                                        const QuickPlaylistFilters &filters,
                                                        ModelContext &context) const
{
    const QString name = albumTitle(album);
    Playlist *playlist = createPlaylistFromAssets(name, fetchAlbumAssets(album, filters), context);
    linkAlbum(album, *playlist);
    playlist->setUpdatedAt(m_clock.now());
    return playlist;
}

QString QuickPlaylistService::albumTitle(const PhotoCollection &album)
{
    return album.localizedTitle.isEmpty() ? QStringLiteral("Album") : album.localizedTitle;
}

// Together with storeSeasonalRule this keeps a playlist tied to one source at most: setting the
// album clears both rule fields, and storing a rule clears both album fields.
void QuickPlaylistService::linkAlbum(const PhotoCollection &album, Playlist &playlist)
{
    playlist.setReferencedAlbumLocalIdentifier(album.localIdentifier);
    playlist.setReferencedAlbumTitle(albumTitle(album));
    playlist.setSeasonalRuleJSON(std::nullopt);
    playlist.setSeasonalRuleDisplayName(std::nullopt);
}

void QuickPlaylistService::storeSeasonalRule(const SeasonalRule &rule, Playlist &playlist)
{
    playlist.setSeasonalRule(rule);
    playlist.setReferencedAlbumLocalIdentifier(std::nullopt);
    playlist.setReferencedAlbumTitle(std::nullopt);
}

Playlist *QuickPlaylistService::createSeasonalPlaylist(const SeasonalRule &rule, const QuickPlaylistFilters &filters,
                                                       ModelContext &context) const
{
    // The picker shares this service's library, clock and zone, so both work on the same calendar.
    // It turns the rule into day starts over its range of years, then fetches the entries of those
    // days.
    const SeasonalPickerService picker(m_library, m_clock, m_zone);
    const SeasonalPickerService::YearRange years = picker.yearRange();
    const QList<QDateTime> days = picker.dayStartsForRule(rule.type, rule.fixedDays, rule.holidayKeys, years.from,
                                                          years.to);
    Playlist *playlist = createPlaylistFromEntries(rule.displayName, picker.fetchEntriesForDays(days, filters),
                                                   context);
    storeSeasonalRule(rule, *playlist);
    playlist->setUpdatedAt(m_clock.now());
    return playlist;
}

} // namespace tavrino
