// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/AddCounts.h"
#include "library/AssetEntry.h"
#include "library/QuickPlaylistFilters.h"
#include "model/SeasonalRule.h"
#include "platform/photos/AssetFilter.h"
#include "platform/photos/PhotoAsset.h"
#include "platform/photos/PhotoCollection.h"

#include <QList>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <qcorotask.h>

#include <optional>

namespace tavrino {

class Clock;
class ModelContext;
class PhotoLibrary;
class Playlist;
class Scheduler;

// Fills playlists from date ranges, albums and seasonal rules without picking single assets.
// Date ranges are half-open and built from calendar days in `zone`, so a day across a clock
// change lasts 23 or 25 hours.
class QuickPlaylistService
{
public:
    QuickPlaylistService(const PhotoLibrary &library, const Clock &clock, QTimeZone zone = QTimeZone::systemTimeZone(),
                         QLocale locale = QLocale());

    DateRange todayInterval() const;
    DateRange yesterdayInterval() const;
    // Today and the `days` days before it.
    DateRange lastDaysInterval(int days) const;
    DateRange lastSevenDaysInterval() const { return lastDaysInterval(7); }
    DateRange lastThirtyDaysInterval() const { return lastDaysInterval(30); }

    static std::optional<AssetFilter> makeFilterPredicate(const QuickPlaylistFilters &filters);
    // Oldest first.
    QList<PhotoAsset> fetchAssetsInInterval(const DateRange &interval, const QuickPlaylistFilters &filters) const;
    // The medium date of the first day, or of the first and the last day joined by " – ".
    QString playlistNameForInterval(const DateRange &interval) const;

    // Appends the assets the playlist does not hold yet after its last item. Inserts the new
    // items; does not touch updatedAt and does not save.
    static AddCounts addAssetsToPlaylist(const QList<PhotoAsset> &assets, Playlist &playlist, ModelContext &context);
    static AddCounts addEntriesToPlaylist(const QList<AssetEntry> &entries, Playlist &playlist, ModelContext &context);
    // The most items one turn of the event loop creates and inserts: under 1 ms of GUI thread.
    static constexpr qsizetype entriesPerTurn = 256;
    // addEntriesToPlaylist in slices of entriesPerTurn, yielding to the event loop through the
    // scheduler after each of them. Of more than one slice the last one yields too, so that
    // what the caller does with the result has a turn of its own; a single slice is done in the
    // caller's turn. Items added or removed by others between two slices are respected. None,
    // and no further item, once the playlist is deleted or gone.
    static QCoro::Task<std::optional<AddCounts>> addEntriesInTurns(QList<AssetEntry> entries,
                                                                   QPointer<Playlist> playlist,
                                                                   QPointer<ModelContext> context,
                                                                   Scheduler &scheduler);
    // A new playlist with one item per asset, inserted, not saved.
    Playlist *createPlaylistFromAssets(const QString &name, const QList<PhotoAsset> &assets,
                                       ModelContext &context) const;
    Playlist *createPlaylistFromEntries(const QString &name, const QList<AssetEntry> &entries,
                                        ModelContext &context) const;

    // The album's assets that pass the filter, oldest first; empty when the album is gone.
    QList<PhotoAsset> fetchAlbumAssets(const PhotoCollection &album, const QuickPlaylistFilters &filters) const;
    // Adds the album's assets, links the playlist to the album (clearing any rule), sets
    // updatedAt and saves; a failed save is left to the autosave.
    AddCounts addAlbumToPlaylist(const PhotoCollection &album, const QuickPlaylistFilters &filters, Playlist &playlist,
                                 ModelContext &context) const;
    Playlist *createPlaylistFromAlbum(const PhotoCollection &album, const QuickPlaylistFilters &filters,
                                      ModelContext &context) const;

    // The album's title, "Album" when it has none.
    static QString albumTitle(const PhotoCollection &album);
    // Links the playlist to the album and clears any rule; nothing else.
    static void linkAlbum(const PhotoCollection &album, Playlist &playlist);
    // Stores the rule and clears the album link; nothing else.
    static void storeSeasonalRule(const SeasonalRule &rule, Playlist &playlist);
    Playlist *createSeasonalPlaylist(const SeasonalRule &rule, const QuickPlaylistFilters &filters,
                                     ModelContext &context) const;

private:
    [[nodiscard]] static QSet<QString> identifiersIn(const Playlist &playlist);
    // Appends the entries whose identifiers are not in `present`, and adds theirs to it.
    static AddCounts addEntriesAbsentFrom(QSet<QString> &present, const QList<AssetEntry> &entries, Playlist &playlist,
                                          ModelContext &context);

    QDateTime startOfDay(int daysFromToday) const;
    QString mediumDate(const QDate &date) const;
    QTime timeOfDay(const QDateTime &local) const;

    const PhotoLibrary &m_library;
    const Clock &m_clock;
    QTimeZone m_zone;
    QLocale m_locale;
};

} // namespace tavrino
