// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlists/rows/MediaItemRowModel.h"

#include "loading/AssetLoader.h"
#include "loading/MediaAvailabilityStore.h"
#include "model/MediaItem.h"
#include "player/LocationNameService.h"
#include "playlists/LibraryServices.h"
#include "playlists/rows/MediaKindPresentation.h"
#include "playlists/rows/RowMetadataReader.h"

#include <QStringList>

#include <qcorofuture.h>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace tavrino {

namespace {

// Twice the larger side of the row's 80 x 60 thumbnail.
constexpr int thumbnailSide = 160;

// A hostile store may hold any order; the position saturates rather than wrapping round.
qint64 oneBased(qint64 order)
{
    // Order 0 becomes 1. The largest qint64 is returned as it is, since adding one to it would be
    // signed overflow.
    return order < std::numeric_limits<qint64>::max() ? order + 1 : order;
}

} // namespace

MediaItemRowModel::MediaItemRowModel(QObject *parent) : QObject(parent)
{
    // Gives the text a value before any item is set: "Foto, Position 0".
    updateAccessibleText();
}

MediaItemRowModel::~MediaItemRowModel()
{
    cancel();
}

MediaItem *MediaItemRowModel::item() const
{
    return m_item;
}

MediaAvailabilityStore *MediaItemRowModel::availabilityStore() const
{
    return m_store;
}

LibraryServices *MediaItemRowModel::services() const
{
    return m_services;
}

void MediaItemRowModel::setItem(MediaItem *item)
{
    if (m_item == item)
        return;
    // Cuts the connections to the former item, whose later changes would otherwise still update
    // this row.
    if (m_item)
        m_item->disconnect(this);
    m_item = item;
    if (item) {
        connect(item, &MediaItem::kindRawValueChanged, this, [this] {
            emit kindChanged();
            updateAccessibleText();
        });
        connect(item, &MediaItem::orderChanged, this, [this] {
            emit positionChanged();
            updateAccessibleText();
        });
        connect(item, &MediaItem::localIdentifierChanged, this, &MediaItemRowModel::identifierDidChange);
    }
    emit itemChanged();
    emit kindChanged();
    emit positionChanged();
    updateAccessibleText();
    // Comes after the new item is stored, because it reads the availability and starts the reload
    // from m_item.
    identifierDidChange();
}

void MediaItemRowModel::setAvailabilityStore(MediaAvailabilityStore *store)
{
    if (m_store == store)
        return;
    // Only the stored connection is cut; on the first call the handle is empty and this does
    // nothing.
    disconnect(m_availabilityConnection);
    m_store = store;
    if (store) {
        m_availabilityConnection = connect(store, &MediaAvailabilityStore::availabilityChanged, this,
                                           [this](const QString &localIdentifier) {
                                               if (m_item && localIdentifier == m_item->localIdentifier())
                                                   updateAvailability();
                                           });
    }
    emit availabilityStoreChanged();
    // The new store may already know the asset, and it will not signal that by itself.
    updateAvailability();
}

void MediaItemRowModel::setServices(LibraryServices *services)
{
    if (m_services == services)
        return;
    // Must happen before m_services is replaced, because cancel() withdraws the place lookup from
    // the services that were asked.
    cancel();
    m_services = services;
    emit servicesChanged();
    // Until the row is complete the services are only stored; componentComplete() then starts the
    // first load with whatever properties QML has set.
    if (m_complete)
        load();
}

MediaKind MediaItemRowModel::kind() const
{
    return m_item ? m_item->kind() : MediaKind::photo;
}

QString MediaItemRowModel::kindName() const
{
    return MediaKindPresentation::of(kind()).name;
}

QString MediaItemRowModel::placeholderSymbol() const
{
    return MediaKindPresentation::of(kind()).placeholderSymbol;
}

QString MediaItemRowModel::kindBadgeSymbol() const
{
    return MediaKindPresentation::of(kind()).badgeSymbol;
}

QString MediaItemRowModel::dateText() const
{
    if (!m_metadata || !m_metadata->creationDate)
        return {};
    return MediaItemMetadata::dateTimeText(*m_metadata->creationDate);
}

QString MediaItemRowModel::durationText() const
{
    return m_metadata ? m_metadata->formattedDuration().value_or(QString()) : QString();
}

int MediaItemRowModel::position() const
{
    if (!m_item)
        return 0;
    // The property is an int while the order is 64 bits wide. An order of 2147483647 becomes
    // 2147483648 and is clamped back to 2147483647; positionText() shows the full number.
    return int(std::clamp<qint64>(oneBased(m_item->order()), std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

QString MediaItemRowModel::positionText() const
{
    return u"#"_s + QString::number(m_item ? oneBased(m_item->order()) : 0);
}

void MediaItemRowModel::load()
{
    // Calling load() directly also marks the row as complete, so later changes of the services or
    // the identifier reload it.
    m_complete = true;
    // Runs before the check below, so a row that has lost its item or services still stops its old
    // task.
    cancel();
    if (!m_item || !m_services)
        return;
    // A new source for each run: an older coroutine keeps its own cancelled one and cannot take
    // itself for the current task.
    m_task = std::make_shared<CancelSource>();
    setLoading(true);
    // The coroutine starts running at once, up to its first real suspension, and may even finish
    // here. The task and the loading flag are therefore set beforehand, as it clears both at its
    // end.
    run(QPointer(this), m_task);
}

void MediaItemRowModel::cancel()
{
    if (!m_task)
        return;
    // The token first: withdrawing the place lookup resumes the task at once, and it must find
    // itself cancelled, also while this object is being destroyed.
    m_task->cancel();
    m_task.reset();
    if (m_services)
        m_services->placeNames().cancel(this);
    setLoading(false);
}

void MediaItemRowModel::componentComplete()
{
    load();
}

// Static and given a QPointer because the coroutine can outlive the row. Everything needed from
// the row and its item is read before the first co_await, while load() has just made sure that
// both exist.
QCoro::Task<> MediaItemRowModel::run(QPointer<MediaItemRowModel> self, std::shared_ptr<CancelSource> cancel)
{
    // The services outlive every row: the application destroys them after the windows.
    LocationNameService *placeNames = &self->m_services->placeNames();
    AssetLoader *loader = &self->m_services->rowLoader();
    const MediaRef item = MediaRef::of(*self->m_item);
    const QString identifier = item.localIdentifier;
    // Asked for before the thumbnail, so that the rows made in one turn share one query.
    QFuture<RowMetadataReader::Batch> details = self->m_services->rowMetadata().read(identifier);
    QImage thumbnail = co_await loader->loadThumbnail(item, QSize(thumbnailSide, thumbnailSide), cancel->token());
    // Repeated after every co_await. Cancelled means that a newer task may own the row, and a null
    // self that the row is gone; in both cases the row's state must not be touched.
    if (cancel->isCancelled() || !self)
        co_return;
    self->setThumbnail(std::move(thumbnail));
    // The query has been running alongside the thumbnail, so its result may already be there.
    const RowMetadataReader::Batch batch = co_await details;
    if (cancel->isCancelled() || !self)
        co_return;
    // An identifier missing from the batch gives a default-constructed Found.
    const RowMetadataReader::Found found = batch.value(identifier);
    self->setMetadata(found.metadata);
    if (found.coordinate) {
        // The row is passed as the requester, the same pointer that cancel() uses to withdraw the
        // lookup.
        std::optional<QString> name = co_await placeNames->placeName(found.coordinate->latitude,
                                                                     found.coordinate->longitude, self.data());
        if (cancel->isCancelled() || !self)
            co_return;
        self->setLocationName(std::move(name));
    }
    // Only a task that was not cancelled gets here, so m_task is still its own. Clearing it lets a
    // later cancel() return early.
    self->m_task.reset();
    self->setLoading(false);
}

void MediaItemRowModel::identifierDidChange()
{
    updateAvailability();
    if (!m_complete)
        return;
    // Empties the row first, so the former asset's picture and details are not shown while the new
    // ones load.
    setThumbnail({});
    setMetadata(std::nullopt);
    setLocationName(std::nullopt);
    load();
}

void MediaItemRowModel::updateAvailability()
{
    // Without an item, a store or an entry for the identifier, the asset counts as not stored
    // locally.
    const bool local = m_item && m_store && m_store->availability().value(m_item->localIdentifier(), false);
    if (local == m_isLocallyAvailable)
        return;
    m_isLocallyAvailable = local;
    emit isLocallyAvailableChanged();
    updateAccessibleText();
}

void MediaItemRowModel::updateAccessibleText()
{
    // Joins only the parts that apply. An undated favourite photo with a location but no place
    // name, at order 2, reads "Foto, Favorit, Mit Standort, Position 3".
    QStringList parts{kindName()};
    if (const QString date = dateText(); !date.isEmpty())
        parts << date;
    if (const QString duration = durationText(); !duration.isEmpty())
        parts << duration;
    if (isFavorite())
        parts << u"Favorit"_s;
    // A known place name replaces the general location mark, so the two are never spoken together.
    if (m_locationName)
        parts << u"Aufnahmeort: "_s + *m_locationName;
    else if (hasLocation())
        parts << u"Mit Standort"_s;
    if (m_isLocallyAvailable)
        parts << u"Lokal verfügbar"_s;
    parts << u"Position "_s + QString::number(m_item ? oneBased(m_item->order()) : 0);
    const QString text = parts.join(u", "_s);
    // Several setters may call this in a row; the comparison keeps listeners from hearing the same
    // text again.
    if (text == m_accessibleText)
        return;
    m_accessibleText = text;
    emit accessibleTextChanged();
}

void MediaItemRowModel::setThumbnail(QImage thumbnail)
{
    // Only clearing an empty thumbnail is skipped. Two images are not compared, so a new one is
    // announced even if it looks the same.
    if (thumbnail.isNull() && m_thumbnail.isNull())
        return;
    m_thumbnail = std::move(thumbnail);
    emit thumbnailChanged();
}

void MediaItemRowModel::setMetadata(std::optional<MediaItemMetadata> metadata)
{
    if (!metadata && !m_metadata)
        return;
    m_metadata = std::move(metadata);
    emit metadataChanged();
    updateAccessibleText();
}

void MediaItemRowModel::setLocationName(std::optional<QString> name)
{
    // A found place with no text is no place to show.
    if (name && name->isEmpty())
        name.reset();
    // Compared after the reset above, so an empty name following no name counts as no change.
    if (name == m_locationName)
        return;
    m_locationName = std::move(name);
    emit locationNameChanged();
    updateAccessibleText();
}

void MediaItemRowModel::setLoading(bool loading)
{
    // Restarting a running load passes through false, since load() cancels before it sets true;
    // listeners then get two signals.
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit isLoadingChanged();
}

} // namespace tavrino
