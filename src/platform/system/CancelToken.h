// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <stop_token>

namespace tavrino {

// Explicit cancellation for tasks and jobs. The owner keeps a CancelSource and hands out tokens;
// work checks the token at its cancellation points and may register a callback that runs once
// when the source is cancelled (on the cancelling thread, or at once when already cancelled).
class CancelToken
{
public:
    CancelToken() = default; // a token that is never cancelled
    explicit CancelToken(std::stop_token token) : m_token(std::move(token)) {}

    bool isCancelled() const { return m_token.stop_requested(); }
    const std::stop_token &stopToken() const { return m_token; }

    // Keeps the callback registered while the returned object lives.
    using Registration = std::unique_ptr<std::stop_callback<std::function<void()>>>;
    Registration onCancel(std::function<void()> callback) const
    {
        return std::make_unique<std::stop_callback<std::function<void()>>>(m_token, std::move(callback));
    }

private:
    std::stop_token m_token;
};

class CancelSource
{
public:
    CancelToken token() const { return CancelToken(m_source.get_token()); }
    void cancel() { m_source.request_stop(); }
    bool isCancelled() const { return m_source.stop_requested(); }

private:
    std::stop_source m_source;
};

} // namespace tavrino
