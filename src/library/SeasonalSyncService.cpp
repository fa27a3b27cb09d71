// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/SeasonalSyncService.h"

#include "library/PlaylistSnapshot.h"
#include "model/Playlist.h"
#include "platform/store/ModelContext.h"
#include "platform/system/Clock.h"

namespace tavrino {

SeasonalSyncService::SeasonalSyncService(const PhotoLibrary &library, AlbumBrowserService &albumBrowser,
                                         const Clock &clock, QTimeZone zone)
    : m_library(library),
      m_clock(clock),
      m_pickerService(library, clock, std::move(zone)),
      m_albumSyncService(library, albumBrowser, clock)
{
}

ServiceError SeasonalSyncService::error(ErrorCode code)
{
    if (code == libraryUnavailable)
        return AlbumSyncService::libraryUnavailableError(errorDomain, code);
    return {errorDomain, code, QStringLiteral("Keine saisonale Regel gesetzt")};
}

QCoro::Task<ServiceResult<SyncCounts>> SeasonalSyncService::syncSeasonalPlaylist(Playlist *playlist,
                                                                                 ModelContext &context)
{
    const std::optional<SeasonalRule> rule = playlist ? playlist->seasonalRule() : std::nullopt;
    if (!rule)
        co_return error(noRule);
    if (!AlbumSyncService::libraryIsReady(m_library))
        co_return error(libraryUnavailable);

    const SeasonalPickerService::YearRange years = m_pickerService.yearRange();
    const QList<QDateTime> days = m_pickerService.dayStartsForRule(rule->type, rule->fixedDays, rule->holidayKeys,
                                                                   years.from, years.to);
    // A rule that names no day (only unknown holiday keys, or days no year has) would otherwise
    // empty the playlist.
    if (days.isEmpty())
        co_return error(noRule);
    const QList<AssetEntry> entries = m_pickerService.fetchEntriesForDays(days, {true, true, false});

    const PlaylistSnapshot before(*playlist);
    const SyncCounts counts = AlbumSyncService::syncItems(*playlist, entries, context);
    if (const std::optional<ServiceError> failed = AlbumSyncService::saveChange(*playlist, before, m_clock, context))
        co_return *failed;
    co_return counts;
}

} // namespace tavrino
