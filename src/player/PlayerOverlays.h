// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/geo/GeoCoordinate.h"
#include "platform/system/CancelToken.h"
#include "player/LocationNameService.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace tavrino {

class MediaItem;
class PhotoLibrary;
class Scheduler;

// The two texts a player window lays over the item with travel information on: the date when the
// item starts a new calendar day, for 2.5 s, and the name of the place where it was taken. Each
// shown item first clears both; only the place lookup started for the item shown last may set
// its name. Properties notify only on change.
class PlayerOverlays : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString dateOverlayText READ dateOverlayTextValue NOTIFY dateOverlayTextChanged)
    Q_PROPERTY(bool showDateOverlay READ showDateOverlay NOTIFY showDateOverlayChanged)
    Q_PROPERTY(QDateTime lastKnownDate READ lastKnownDateValue NOTIFY lastKnownDateChanged)
    Q_PROPERTY(QString locationOverlayText READ locationOverlayTextValue NOTIFY locationOverlayTextChanged)

public:
    static constexpr int placeNamePrefetchCount = 5;

    // `owner` names this window's questions to the place-name service.
    PlayerOverlays(PhotoLibrary &library, Scheduler &scheduler, LocationNameService &placeNames,
                   LocationNameService::Owner owner, QObject *parent = nullptr);

    const std::optional<QString> &dateOverlayText() const { return m_dateOverlayText; }
    QString dateOverlayTextValue() const { return m_dateOverlayText.value_or(QString()); }
    bool showDateOverlay() const { return m_showDateOverlay; }
    const std::optional<QDateTime> &lastKnownDate() const { return m_lastKnownDate; }
    QDateTime lastKnownDateValue() const { return m_lastKnownDate.value_or(QDateTime()); }
    const std::optional<QString> &locationOverlayText() const { return m_locationOverlayText; }
    QString locationOverlayTextValue() const { return m_locationOverlayText.value_or(QString()); }
    [[nodiscard]] bool isLookingUpPlace() const { return m_locationTask && !m_locationTask->isCancelled(); }

    // The overlays of a newly shown item: both cleared; with travel information on, the date when
    // the item's day differs from the last dated item's, and the place name once it is found.
    // `upcoming` are the items after it, whose place names are looked up ahead.
    void showItem(const MediaItem &item, const QList<MediaItem *> &upcoming, bool travelInfoEnabled);
    // Withdraws this window's place lookups and clears the place name; the service's cache stays.
    void cleanup();

    // The full date style of the user's locale, in the system time zone.
    static QString formatDate(const QDateTime &date);

signals:
    void dateOverlayTextChanged();
    void showDateOverlayChanged();
    void lastKnownDateChanged();
    void locationOverlayTextChanged();

private:
    void showDateIfNewDay(const MediaItem &item);
    void updateLocationOverlay(const MediaItem &item, const QList<MediaItem *> &upcoming, bool travelInfoEnabled);
    static QCoro::Task<> lookUpPlace(QPointer<PlayerOverlays> self, LocationNameService *placeNames,
                                     LocationNameService::Owner owner, GeoCoordinate coordinate,
                                     std::shared_ptr<CancelSource> cancel);
    void setDateOverlayText(std::optional<QString> text);
    void setShowDateOverlay(bool show);
    void setLocationOverlayText(std::optional<QString> text);

    PhotoLibrary &m_library;
    Scheduler &m_scheduler;
    LocationNameService &m_placeNames;
    LocationNameService::Owner m_owner;

    std::optional<QString> m_dateOverlayText;
    bool m_showDateOverlay = false;
    std::optional<QDateTime> m_lastKnownDate;
    std::optional<QString> m_locationOverlayText;
    std::shared_ptr<CancelSource> m_locationTask;
};

} // namespace tavrino
