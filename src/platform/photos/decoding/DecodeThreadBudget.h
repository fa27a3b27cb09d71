// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QThreadPool>

#include <functional>
#include <mutex>

namespace tavrino {

// The extra threads that decodes splitting one picture's work over several cores may use, shared
// by all of them, so that thumbnails decoded at the same time do not each spread over every core.
// A decode takes what is free when it starts and never waits for more; the thread it runs on is
// its own and not counted, so a decode granted nothing still runs, on that thread alone.
class DecodeThreadBudget
{
public:
    explicit DecodeThreadBudget(int threads);

    // One thread fewer than the machine has cores: the decoding thread itself takes the last.
    static DecodeThreadBudget &shared();

    // Threads taken from a budget, given back when it goes.
    class Grant
    {
    public:
        // No thread beyond the calling one, from no budget.
        Grant() = default;
        Grant(Grant &&other) noexcept;
        Grant &operator=(Grant &&) = delete;
        Grant(const Grant &) = delete;
        Grant &operator=(const Grant &) = delete;
        ~Grant();

        [[nodiscard]] int threads() const { return m_threads; }

        // Runs work(0) on the calling thread and work(1) to work(threads()) on the budget's
        // threads, and returns when all of them have.
        void run(const std::function<void(int)> &work) const;

    private:
        friend class DecodeThreadBudget;
        Grant(DecodeThreadBudget *budget, int threads) : m_budget(budget), m_threads(threads) {}

        DecodeThreadBudget *m_budget = nullptr;
        int m_threads = 0;
    };

    // Up to `wanted` threads, as many as are free now.
    [[nodiscard]] Grant acquire(int wanted);
    [[nodiscard]] int available() const;
    [[nodiscard]] int capacity() const { return m_capacity; }

private:
    void release(int threads);

    const int m_capacity;
    mutable std::mutex m_mutex;
    int m_available;
    // Never holds more tasks than threads were granted, so a granted thread starts at once.
    QThreadPool m_pool;
};

} // namespace tavrino
