// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/AlbumSyncService.h"
#include "library/SeasonalPickerService.h"
#include "library/ServiceResult.h"
#include "library/SyncCounts.h"

#include <QString>

#include <qcorotask.h>

namespace tavrino {

class ModelContext;
class Playlist;

// Applies a playlist's stored seasonal rule again to the whole library: photos and videos of its
// days in every year, no favourites filter, in creation-date order. One transaction, like the
// album sync: the rule's assets are read on a worker thread, the playlist changes in one turn of the
// GUI thread.
class SeasonalSyncService
{
public:
    static inline const QString errorDomain = QStringLiteral("SeasonalSyncService");
    enum ErrorCode { noRule = 1, libraryUnavailable = 2 };

    SeasonalSyncService(const PhotoLibrary &library, AlbumBrowserService &albumBrowser, const Clock &clock,
                        QTimeZone zone = QTimeZone::systemTimeZone());

    const SeasonalPickerService &pickerService() const { return m_pickerService; }
    const AlbumSyncService &albumSyncService() const { return m_albumSyncService; }

    QCoro::Task<ServiceResult<SyncCounts>> syncSeasonalPlaylist(Playlist *playlist, ModelContext &context);

private:
    static ServiceError error(ErrorCode code);

    const PhotoLibrary &m_library;
    const Clock &m_clock;
    SeasonalPickerService m_pickerService;
    AlbumSyncService m_albumSyncService;
    LibraryWorker m_worker;
};

} // namespace tavrino
