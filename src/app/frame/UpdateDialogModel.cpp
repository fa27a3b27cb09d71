// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frame/UpdateDialogModel.h"

#include "platform/system/Updater.h"

#include <QDesktopServices>

namespace tavrino {

// Turns the updater's start and finish signals into the state one dialog binds to, announced
// through a single changed signal once the fields are set. Visibility doubles as memory: closing
// during a user's check makes checkFinished drop that check's outcome. The updater is only
// listened to here, so closing does not stop a running check.
UpdateDialogModel::UpdateDialogModel(Updater &updater, QObject *parent) : QObject(parent)
{
    connect(&updater, &Updater::checkStarted, this, &UpdateDialogModel::checkStarted);
    connect(&updater, &Updater::checkFinished, this, &UpdateDialogModel::checkFinished);
}

void UpdateDialogModel::openDownloadPage()
{
    if (m_downloadPage.isValid())
        QDesktopServices::openUrl(m_downloadPage);
    close();
}

void UpdateDialogModel::close()
{
    if (!m_visible)
        return;
    m_visible = false;
    m_busy = false;
    emit changed();
}

void UpdateDialogModel::checkStarted(bool userInitiated)
{
    if (!userInitiated)
        return;
    m_visible = true;
    m_busy = true;
    m_title = QStringLiteral("Nach Updates suchen");
    m_message = QStringLiteral("Suche nach einer neueren Version …");
    // A page left from an earlier offer would keep offersDownload true during the new search.
    m_downloadPage.clear();
    emit changed();
}

void UpdateDialogModel::checkFinished(const UpdateCheckReport &report, bool userInitiated)
{
    const bool offer = report.outcome == UpdateCheckReport::Outcome::updateAvailable;
    if (!userInitiated && !offer)
        return;
    // A user who closed the busy dialog asked not to see the outcome of that check again.
    if (userInitiated && !m_visible)
        return;
    m_visible = true;
    m_busy = false;
    switch (report.outcome) {
    case UpdateCheckReport::Outcome::updateAvailable:
        m_title = QStringLiteral("Neue Version verfügbar");
        break;
    case UpdateCheckReport::Outcome::upToDate:
        m_title = QStringLiteral("Tavrino ist aktuell");
        break;
    case UpdateCheckReport::Outcome::failed:
        m_title = QStringLiteral("Update-Prüfung fehlgeschlagen");
        break;
    }
    m_message = report.message;
    // Without an offer the page is emptied, so offersDownload is false for upToDate and failed
    // even if the report carries a page.
    m_downloadPage = offer ? report.downloadPage : QUrl();
    emit changed();
}

} // namespace tavrino
