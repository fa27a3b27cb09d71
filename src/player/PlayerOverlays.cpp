// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PlayerOverlays.h"

#include "model/MediaItem.h"
#include "model/MediaItemMetadata.h"
#include "platform/system/Observable.h"
#include "platform/system/Scheduler.h"
#include "player/GeoDistanceService.h"

#include <QLocale>
#include <QTimeZone>

namespace tavrino {

namespace {

// Fills the date and place texts laid over the shown item. showItem() settles the date at once by
// comparing calendar days, while the place name comes later from a coroutine waiting on the
// place-name service. Each lookup has its own cancel source, shared between the coroutine and
// m_locationTask; the next item or cleanup() cancels it, so a late answer cannot label the wrong
// item.
constexpr double dateOverlaySeconds = 2.5;

} // namespace

PlayerOverlays::PlayerOverlays(PhotoLibrary &library, Scheduler &scheduler, LocationNameService &placeNames,
                               LocationNameService::Owner owner, QObject *parent)
    : QObject(parent), m_library(library), m_scheduler(scheduler), m_placeNames(placeNames), m_owner(owner)
{
}

void PlayerOverlays::showItem(const MediaItem &item, const QList<MediaItem *> &upcoming, bool travelInfoEnabled)
{
    setShowDateOverlay(false);
    setDateOverlayText(std::nullopt);
    // With travel information off the last known date stays untouched, so the next comparison is
    // with the last item dated while it was on.
    if (travelInfoEnabled)
        showDateIfNewDay(item);
    updateLocationOverlay(item, upcoming, travelInfoEnabled);
}

void PlayerOverlays::cleanup()
{
    // Cancelled before the service withdraws the questions below, because that resumes the waiting
    // coroutine at once and it must find its source cancelled.
    if (m_locationTask)
        m_locationTask->cancel();
    m_locationTask.reset();
    setLocationOverlayText(std::nullopt);
    m_placeNames.cancel(m_owner);
}

QString PlayerOverlays::formatDate(const QDateTime &date)
{
    using Style = MediaItemMetadata::DateStyle;
    return MediaItemMetadata::formatDate(date, Style::full, Style::none, QLocale(), QTimeZone::systemTimeZone());
}

void PlayerOverlays::showDateIfNewDay(const MediaItem &item)
{
    const std::optional<QDateTime> date = GeoDistanceService::creationDate(m_library, item);
    // An undated item leaves the last known date alone and is skipped in the comparison.
    if (!date)
        return;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // Days are compared in the system time zone and in either direction: 23:30 and 00:30 the next
    // day differ, though only an hour apart. The first dated item has nothing to compare with and
    // shows no date.
    if (m_lastKnownDate && m_lastKnownDate->toTimeZone(zone).date() != date->toTimeZone(zone).date()) {
        setDateOverlayText(formatDate(*date));
        setShowDateOverlay(true);
        // Not tied to the item: it hides whatever date shows when it fires.
        m_scheduler.singleShot(seconds(dateOverlaySeconds), this, [this] { setShowDateOverlay(false); });
    }
    // Stored after the comparison, which would otherwise set the item against itself.
    setIfChanged(this, m_lastKnownDate, date, &PlayerOverlays::lastKnownDateChanged);
}

void PlayerOverlays::updateLocationOverlay(const MediaItem &item, const QList<MediaItem *> &upcoming,
                                           bool travelInfoEnabled)
{
    // Only the answer is dropped; the question stays with the service, whose cache can still gain
    // the name.
    if (m_locationTask)
        m_locationTask->cancel();
    setLocationOverlayText(std::nullopt);
    if (!travelInfoEnabled)
        return;

    QList<GeoCoordinate> ahead;
    // The limit counts items, not places: null entries and items without a location use up their
    // share. The minimum is needed because first() must not be asked for more than the list holds.
    for (const MediaItem *next : upcoming.first(std::min<qsizetype>(upcoming.size(), placeNamePrefetchCount))) {
        if (!next)
            continue;
        if (const std::optional<GeoCoordinate> location = GeoDistanceService::coordinate(m_library, *next))
            ahead << *location;
    }
    if (!ahead.isEmpty())
        m_placeNames.prefetchPlaceNames(ahead, m_owner);

    const std::optional<GeoCoordinate> location = GeoDistanceService::coordinate(m_library, item);
    if (!location)
        return;
    // A fresh source for each lookup, as the old one stays cancelled for its own coroutine. It is
    // stored before the call because a name already known may be delivered within it.
    m_locationTask = std::make_shared<CancelSource>();
    lookUpPlace(QPointer(this), &m_placeNames, m_owner, *location, m_locationTask);
}

QCoro::Task<> PlayerOverlays::lookUpPlace(QPointer<PlayerOverlays> self, LocationNameService *placeNames,
                                          LocationNameService::Owner owner, GeoCoordinate coordinate,
                                          std::shared_ptr<CancelSource> cancel)
{
    const std::optional<QString> name = co_await placeNames->placeName(coordinate.latitude, coordinate.longitude,
                                                                       owner);
    // Checked before m_locationTask is touched: after a cancellation that field may already belong
    // to a newer lookup.
    if (!self || cancel->isCancelled())
        co_return;
    // Cleared even when no name was found, which ends isLookingUpPlace().
    self->m_locationTask.reset();
    if (name)
        self->setLocationOverlayText(name);
}

void PlayerOverlays::setDateOverlayText(std::optional<QString> text)
{
    setIfChanged(this, m_dateOverlayText, std::move(text), &PlayerOverlays::dateOverlayTextChanged);
}

void PlayerOverlays::setShowDateOverlay(bool show)
{
    setIfChanged(this, m_showDateOverlay, show, &PlayerOverlays::showDateOverlayChanged);
}

void PlayerOverlays::setLocationOverlayText(std::optional<QString> text)
{
    setIfChanged(this, m_locationOverlayText, std::move(text), &PlayerOverlays::locationOverlayTextChanged);
}

} // namespace tavrino
