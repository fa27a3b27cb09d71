// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/MediaAvailabilityStore.h"

#include "platform/photos/PhotoLibrary.h"

#include <QVariantMap>

namespace tavrino {

// Keeps the latest known answer per identifier and tells listeners about each one written.
// refresh() asks the service and merges what comes back, guarded by a start number per refresh, so
// that overlapping refreshes may finish in any order. startObserving() ties this to the library: a
// change that touches the observed identifiers leads through libraryDidChange() to another
// refresh() of the whole list.
MediaAvailabilityStore::MediaAvailabilityStore(PhotoLibrary &library,
                                               std::shared_ptr<MediaAvailabilityServiceProtocol> service,
                                               QObject *parent)
    : QObject(parent), m_library(&library), m_service(std::move(service))
{
}

MediaAvailabilityStore::~MediaAvailabilityStore()
{
    stopObserving();
}

QVariantMap MediaAvailabilityStore::availabilityMap() const
{
    QVariantMap map;
    for (auto it = m_availability.cbegin(); it != m_availability.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QVariant MediaAvailabilityStore::isLocal(const QString &localIdentifier) const
{
    const auto it = m_availability.constFind(localIdentifier);
    return it == m_availability.cend() ? QVariant() : QVariant(*it);
}

QCoro::Task<> MediaAvailabilityStore::refresh(QStringList localIdentifiers)
{
    if (localIdentifiers.isEmpty() || !m_service)
        co_return;
    // Taken before the await, so the numbers follow the order of starting, not of finishing.
    const quint64 sequence = m_nextRefresh++;
    QPointer<MediaAvailabilityStore> self(this);
    // This copy keeps the service alive while the check runs, even when the store goes in the
    // meantime.
    std::shared_ptr<MediaAvailabilityServiceProtocol> service = m_service;
    const QHash<QString, bool> result = co_await service->checkAvailability(localIdentifiers);
    if (!self)
        co_return;
    for (auto it = result.cbegin(); it != result.cend(); ++it) {
        // A new identifier gets 0 here, below the first number 1, so its first answer is always
        // written. Example: refresh 1 asks for A and B, refresh 2 for B and finishes first;
        // refresh 1 then writes A and skips B.
        quint64 &writtenBy = m_writtenBy[it.key()];
        if (writtenBy > sequence)
            continue;
        writtenBy = sequence;
        m_availability.insert(it.key(), it.value());
        emit availabilityChanged(it.key());
    }
}

void MediaAvailabilityStore::startObserving(const QStringList &localIdentifiers)
{
    // Drops the earlier connection first; otherwise one library change would start two refreshes.
    stopObserving();
    m_observedSet = QSet<QString>(localIdentifiers.cbegin(), localIdentifiers.cend());
    if (m_observedIdentifiers != localIdentifiers) {
        m_observedIdentifiers = localIdentifiers;
        emit observedIdentifiersChanged();
    }
    // Without a library the list is still recorded, but isObserving() stays false.
    if (!m_library)
        return;
    m_observer = connect(m_library, &PhotoLibrary::libraryDidChange, this, [this](const PhotoLibraryChange &change) {
        if (change.touchesAnyOf(m_observedSet))
            libraryDidChange(m_observedIdentifiers);
    });
}

void MediaAvailabilityStore::stopObserving()
{
    if (m_observer) {
        disconnect(m_observer);
        m_observer = {};
    }
    m_observedSet.clear();
    if (!m_observedIdentifiers.isEmpty()) {
        m_observedIdentifiers.clear();
        emit observedIdentifiersChanged();
    }
}

void MediaAvailabilityStore::libraryDidChange(const QStringList &touched)
{
    refresh(touched);
}

} // namespace tavrino
