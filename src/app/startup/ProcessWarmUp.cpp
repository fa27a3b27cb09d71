// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/ProcessWarmUp.h"

#include "app/startup/GraphicsDriverWarmUp.h"

#include <QDBusConnection>
#include <QFontDatabase>
#include <QThreadPool>

#include <tuple>

namespace tavrino {

// Queues slow first lookups as separate pool jobs and returns without waiting. Their answers are
// discarded, since only the process-wide state they fill matters.
void ProcessWarmUp::start()
{
    GraphicsDriverWarmUp::start();
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->start([] { std::ignore = QFontDatabase::families(); });
    pool->start([] { std::ignore = QDBusConnection::sessionBus().isConnected(); });
}

} // namespace tavrino
