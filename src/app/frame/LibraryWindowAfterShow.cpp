// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frame/LibraryWindowAfterShow.h"

#include "app/playerwindow/PlayerWindows.h"

#include <QCoreApplication>
#include <QEvent>

namespace tavrino {

LibraryWindowAfterShow::LibraryWindowAfterShow(PlayerWindows &players, Actions actions, QObject *parent)
    : QObject(parent), m_actions(std::move(actions))
{
    QCoreApplication::instance()->installEventFilter(this);
    connect(&players, &PlayerWindows::closed, this, &LibraryWindowAfterShow::showEnded, Qt::SingleShotConnection);
}

bool LibraryWindowAfterShow::eventFilter(QObject *watched, QEvent *event)
{
    // The application hears of quitting before it closes its windows.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
        m_quitting = true;
    return QObject::eventFilter(watched, event);
}

void LibraryWindowAfterShow::showEnded()
{
    QCoreApplication::instance()->removeEventFilter(this);
    // Opened while the player hides, so that the application never finds itself without a
    // window and quits.
    if (!m_quitting && !m_actions.libraryWindowOpen())
        m_actions.openLibraryWindow();
}

} // namespace tavrino
