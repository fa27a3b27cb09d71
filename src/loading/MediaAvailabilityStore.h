// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loading/MediaAvailabilityServiceProtocol.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace tavrino {

class PhotoLibrary;

// Which of a playlist's assets are stored locally, for the editor's badges. Refreshes merge their
// answers into the map and never remove entries; while observing, every library change that
// touches the observed assets refreshes them all. A refresh that started earlier never overwrites
// what a later one already wrote, whichever finishes first.
class MediaAvailabilityStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap availability READ availabilityMap NOTIFY availabilityChanged)

public:
    MediaAvailabilityStore(PhotoLibrary &library, std::shared_ptr<MediaAvailabilityServiceProtocol> service,
                           QObject *parent = nullptr);
    ~MediaAvailabilityStore() override;

    const QHash<QString, bool> &availability() const { return m_availability; }
    QVariantMap availabilityMap() const;
    // None: no answer has arrived for the identifier yet.
    Q_INVOKABLE QVariant isLocal(const QString &localIdentifier) const;

    QCoro::Task<> refresh(QStringList localIdentifiers);
    void startObserving(const QStringList &localIdentifiers);
    void stopObserving();

    bool isObserving() const { return bool(m_observer); }
    QStringList observedIdentifiers() const { return m_observedIdentifiers; }

signals:
    // Once per assignment, also when the value stayed.
    void availabilityChanged(const QString &localIdentifier);
    void observedIdentifiersChanged();

private:
    void libraryDidChange(const QStringList &touched);

    QPointer<PhotoLibrary> m_library;
    std::shared_ptr<MediaAvailabilityServiceProtocol> m_service;
    QHash<QString, bool> m_availability;
    QHash<QString, quint64> m_writtenBy;
    quint64 m_nextRefresh = 1;
    QMetaObject::Connection m_observer;
    QStringList m_observedIdentifiers;
    // Built once per observed list, so matching a change costs its size, not that times ours.
    QSet<QString> m_observedSet;
};

} // namespace tavrino
