// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavrino {

// Awaits a result that arrives through a callback, resuming the coroutine exactly once: the
// first call of the resume function wins and later calls do nothing. `start` gets the resume
// function and may call it at once. Resume on the thread the coroutine waits on.
template <class T>
class CallbackAwaiter
{
public:
    using Resume = std::function<void(T)>;

    explicit CallbackAwaiter(std::function<void(Resume)> start) : m_start(std::move(start)) {}

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> handle)
    {
        std::shared_ptr<State> state = m_state;
        state->handle = handle;
        m_start([state](T value) {
            if (state->done)
                return;
            state->done = true;
            state->value.emplace(std::move(value));
            if (state->suspended)
                state->handle.resume();
        });
        if (state->done)
            return false;
        state->suspended = true;
        return true;
    }

    T await_resume() { return std::move(*m_state->value); }

private:
    struct State
    {
        std::coroutine_handle<> handle;
        bool done = false;
        bool suspended = false;
        std::optional<T> value;
    };

    std::function<void(Resume)> m_start;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace tavrino
