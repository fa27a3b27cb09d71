// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frame/UpdateService.h"

#include "platform/system/Updater.h"

namespace tavrino {

// Starts the updater, then copies its automatic-check setting into the mirror and follows its
// can-check state through queued calls. The syncing flag tells that first copy from a later
// choice, so only the latter is written back.
UpdateService::UpdateService(Updater &updater, QObject *parent) : QObject(parent), m_updater(&updater)
{
    updater.start();

    m_isSyncing = true;
    setAutomaticallyChecksForUpdates(updater.automaticallyChecksForUpdates());
    m_isSyncing = false;

    connect(&updater, &Updater::canCheckForUpdatesChanged, this, &UpdateService::setCanCheckForUpdates,
            Qt::QueuedConnection);
    // The signal reports changes only, so the present value is fetched once too; the updater may
    // be gone by then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_updater)
                setCanCheckForUpdates(m_updater->canCheckForUpdates());
        },
        Qt::QueuedConnection);
}

void UpdateService::setAutomaticallyChecksForUpdates(bool enabled)
{
    m_automaticallyChecksForUpdates = enabled;
    emit automaticallyChecksForUpdatesChanged();
    if (!m_isSyncing && m_updater)
        m_updater->setAutomaticallyChecksForUpdates(enabled);
}

void UpdateService::checkForUpdates()
{
    if (m_updater && m_canCheckForUpdates)
        m_updater->checkForUpdates();
}

void UpdateService::setCanCheckForUpdates(bool canCheck)
{
    m_canCheckForUpdates = canCheck;
    emit canCheckForUpdatesChanged();
}

} // namespace tavrino
