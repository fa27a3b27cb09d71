// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/AwaitedAnswers.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>
#include <qcorotask.h>

#include <type_traits>
#include <utility>

namespace tavrino {

// Runs index queries off the GUI thread, one at a time per owner, and hands their answers back to
// the coroutine that asked, on the GUI thread. Destroying the worker waits for the query still
// running: an owner goes before the library it queries, so no query outlives its library.
class LibraryWorker
{
public:
    LibraryWorker() { m_pool.setMaxThreadCount(1); }
    ~LibraryWorker() { m_pool.waitForDone(); }
    LibraryWorker(const LibraryWorker &) = delete;
    LibraryWorker &operator=(const LibraryWorker &) = delete;

    // `work` must only read the index (and values it captured by copy).
    template <class Work>
    QCoro::Task<std::invoke_result_t<Work>> run(Work work)
    {
        QFuture<std::invoke_result_t<Work>> future = QtConcurrent::run(&m_pool, std::move(work));
        ++AwaitedAnswers::s_count;
        co_await future;
        --AwaitedAnswers::s_count;
        co_return future.result();
    }

private:
    QThreadPool m_pool;
};

} // namespace tavrino
