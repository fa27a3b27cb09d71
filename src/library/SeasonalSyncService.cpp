// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/SeasonalSyncService.h"

#include "library/AlbumBrowserService.h"
#include "model/Playlist.h"
#include "platform/store/ModelContext.h"
#include "platform/system/Clock.h"
#include "platform/system/Scheduler.h"

#include <QPointer>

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

    // The service may go while the worker reads; what the rest needs is taken first.
    const PhotoLibrary &library = m_library;
    const Clock &clock = m_clock;
    QPointer<Playlist> guard(playlist);
    const QPointer<ModelContext> savedContext(&context);
    Scheduler &scheduler = m_albumSyncService.albumBrowser().scheduler();
    const SeasonalPickerService picker = m_pickerService;
    const auto query = [picker, rule = *rule, now = clock.now()] {
        return picker.matchRule(rule, {true, true, false}, now);
    };
    const SeasonalPickerService::RuleMatch match = co_await m_worker.run(query);
    // A rule that names no day (only unknown holiday keys, or days no year has) would otherwise
    // empty the playlist; a playlist deleted meanwhile takes no items.
    if (!match.namesDays || !guard || guard->isDeleted())
        co_return error(noRule);
    if (!AlbumSyncService::libraryIsReady(library))
        co_return error(libraryUnavailable);

    const ServiceError gone = error(noRule);
    co_return co_await AlbumSyncService::syncItemsInTurns(guard, match.entries, savedContext, clock, scheduler, gone);
}

} // namespace tavrino
