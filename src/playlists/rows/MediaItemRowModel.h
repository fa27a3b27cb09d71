// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/MediaItemMetadata.h"
#include "model/MediaKind.h"
#include "platform/system/CancelToken.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

Q_MOC_INCLUDE("loading/MediaAvailabilityStore.h")
Q_MOC_INCLUDE("model/MediaItem.h")
Q_MOC_INCLUDE("playlists/LibraryServices.h")

namespace tavrino {

class LibraryServices;
class MediaAvailabilityStore;
class MediaItem;

// What the editor's row of one item shows: the kind's name and symbols, the thumbnail, the
// creation date, duration, favourite and location marks, the place name, whether the asset is
// stored locally, the position and the text a screen reader speaks. Made by the row in QML, it
// loads once the row is complete, in one task: the thumbnail through the shared row loader, the
// metadata through the shared reader off the GUI thread, then the place name of a located asset.
// Destroying it (the row leaving the screen) cancels what is still running. The
// kind, the position and the availability follow the item and the store without a reload.
class MediaItemRowModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(tavrino::MediaItem *item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(tavrino::MediaAvailabilityStore *availabilityStore READ availabilityStore WRITE setAvailabilityStore
                   NOTIFY availabilityStoreChanged)
    Q_PROPERTY(tavrino::LibraryServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QString kindName READ kindName NOTIFY kindChanged)
    Q_PROPERTY(QString placeholderSymbol READ placeholderSymbol NOTIFY kindChanged)
    // Empty for kinds without a corner badge.
    Q_PROPERTY(QString kindBadgeSymbol READ kindBadgeSymbol NOTIFY kindChanged)
    Q_PROPERTY(bool hasThumbnail READ hasThumbnail NOTIFY thumbnailChanged)
    Q_PROPERTY(bool hasMetadata READ hasMetadata NOTIFY metadataChanged)
    // Empty without a dated asset.
    Q_PROPERTY(QString dateText READ dateText NOTIFY metadataChanged)
    // Empty without a duration worth showing.
    Q_PROPERTY(QString durationText READ durationText NOTIFY metadataChanged)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY metadataChanged)
    Q_PROPERTY(bool hasLocation READ hasLocation NOTIFY metadataChanged)
    // Empty until a name is found.
    Q_PROPERTY(QString locationName READ locationNameText NOTIFY locationNameChanged)
    Q_PROPERTY(bool isLocallyAvailable READ isLocallyAvailable NOTIFY isLocallyAvailableChanged)
    Q_PROPERTY(int position READ position NOTIFY positionChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged)
    Q_PROPERTY(QString accessibleText READ accessibleText NOTIFY accessibleTextChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    explicit MediaItemRowModel(QObject *parent = nullptr);
    ~MediaItemRowModel() override;

    MediaItem *item() const;
    void setItem(MediaItem *item);
    MediaAvailabilityStore *availabilityStore() const;
    void setAvailabilityStore(MediaAvailabilityStore *store);
    LibraryServices *services() const;
    void setServices(LibraryServices *services);

    MediaKind kind() const;
    QString kindName() const;
    QString placeholderSymbol() const;
    QString kindBadgeSymbol() const;
    // Null until loaded, and when the asset has none.
    const QImage &thumbnail() const { return m_thumbnail; }
    bool hasThumbnail() const { return !m_thumbnail.isNull(); }
    const std::optional<MediaItemMetadata> &metadata() const { return m_metadata; }
    bool hasMetadata() const { return m_metadata.has_value(); }
    QString dateText() const;
    QString durationText() const;
    bool isFavorite() const { return m_metadata && m_metadata->isFavorite; }
    bool hasLocation() const { return m_metadata && m_metadata->hasLocation; }
    const std::optional<QString> &locationName() const { return m_locationName; }
    QString locationNameText() const { return m_locationName.value_or(QString()); }
    bool isLocallyAvailable() const { return m_isLocallyAvailable; }
    // order + 1.
    int position() const;
    QString positionText() const;
    QString accessibleText() const { return m_accessibleText; }
    bool isLoading() const { return m_loading; }

    // Starts the loading task again, cancelling one still running; does nothing until the item
    // and the services are set.
    void load();
    // Withdraws the running task; what it already stored stays.
    void cancel();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void itemChanged();
    void availabilityStoreChanged();
    void servicesChanged();
    void kindChanged();
    void thumbnailChanged();
    void metadataChanged();
    void locationNameChanged();
    void isLocallyAvailableChanged();
    void positionChanged();
    void accessibleTextChanged();
    void isLoadingChanged();

private:
    static QCoro::Task<> run(QPointer<MediaItemRowModel> self, std::shared_ptr<CancelSource> cancel);

    void identifierDidChange();
    void updateAvailability();
    void updateAccessibleText();
    void setThumbnail(QImage thumbnail);
    void setMetadata(std::optional<MediaItemMetadata> metadata);
    void setLocationName(std::optional<QString> name);
    void setLoading(bool loading);

    QPointer<MediaItem> m_item;
    QPointer<MediaAvailabilityStore> m_store;
    QPointer<LibraryServices> m_services;
    QMetaObject::Connection m_availabilityConnection;
    QImage m_thumbnail;
    std::optional<MediaItemMetadata> m_metadata;
    std::optional<QString> m_locationName;
    bool m_isLocallyAvailable = false;
    QString m_accessibleText;
    bool m_loading = false;
    bool m_complete = false;
    std::shared_ptr<CancelSource> m_task;
};

} // namespace tavrino
