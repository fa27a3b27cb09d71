// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loading/CallbackAwaiter.h"
#include "loading/RequestIDBox.h"
#include "platform/photos/ImageRequest.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/system/CancelToken.h"

#include <QCoreApplication>
#include <QPointer>

#include <qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavrino {

// Resumes a waiting coroutine on a later turn of the event loop, never inside a library
// callback, so that the library is never re-entered from its own delivery.
template <class T>
CallbackAwaiter<T> awaitCallback(std::function<void(std::function<void(T)>)> start)
{
    return CallbackAwaiter<T>([start = std::move(start)](typename CallbackAwaiter<T>::Resume resume) {
        auto deliver = [resume](T value) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [resume, value = std::move(value)]() mutable { resume(std::move(value)); }, Qt::QueuedConnection);
        };
        start(deliver);
    });
}

// Runs `handler` on the first call only: the library may report more than once, and on any
// thread, so the test and the set are one step.
template <class... Args>
std::function<void(Args...)> firstCallOnly(std::function<void(Args...)> handler)
{
    auto called = std::make_shared<std::atomic<bool>>(false);
    return [called, handler = std::move(handler)](Args... args) {
        if (!called->exchange(true))
            handler(std::forward<Args>(args)...);
    };
}

// The final report of one library request, and the request's id for a later cancel.
template <class Result>
struct LibraryOutcome
{
    Result result{};
    ImageResultInfo info;
    std::optional<ImageRequestID> requestID;
};

template <class Result>
using LibraryResultHandler = std::function<void(const Result &result, const ImageResultInfo &info)>;

// Issues one library request and waits for its final report: `issue` hands the handler it gets to
// the library call and returns that call's request id. Interim (degraded) reports are skipped, and
// of the final ones only the first counts. Cancelling the token while the wait lasts cancels the
// request at the library, which then reports it cancelled; the cancel runs on the GUI thread
// after the cancelling call has returned. Without a library the outcome is empty at once.
template <class Result>
[[nodiscard]] QCoro::Task<LibraryOutcome<Result>> awaitLibraryRequest(
    QPointer<PhotoLibrary> library, CancelToken token,
    std::function<ImageRequestID(LibraryResultHandler<Result> handler)> issue)
{
    LibraryOutcome<Result> outcome;
    if (!library)
        co_return outcome;
    auto box = std::make_shared<RequestIDBox>();
    const CancelToken::Registration registration = token.onCancel([library, box] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [library, box] {
                if (const auto id = box->id(); id && library)
                    library->cancelImageRequest(*id);
            },
            Qt::QueuedConnection);
    });
    using Report = std::pair<Result, ImageResultInfo>;
    Report report = co_await awaitCallback<Report>([&](std::function<void(Report)> resume) {
        const LibraryResultHandler<Result> final = firstCallOnly(
            LibraryResultHandler<Result>([resume](const Result &result, const ImageResultInfo &info) {
                resume({result, info});
            }));
        box->set(issue([final](const Result &result, const ImageResultInfo &info) {
            if (!info.degraded)
                final(result, info);
        }));
    });
    outcome.result = std::move(report.first);
    outcome.info = std::move(report.second);
    outcome.requestID = box->id();
    co_return outcome;
}

} // namespace tavrino
