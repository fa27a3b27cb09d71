// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <utility>

namespace tavrino {

// The value of an operation, or the error it failed with. The type is [[nodiscard]], so no caller
// drops a failure by accident; one that means to says so with std::ignore.
template <class T, class E>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(E error) : m_error(std::move(error)) {}

    bool succeeded() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }
    const std::optional<E> &error() const { return m_error; }

private:
    std::optional<T> m_value;
    std::optional<E> m_error;
};

// The outcome of an operation that gives nothing back but can fail.
template <class E>
class [[nodiscard]] Result<void, E>
{
public:
    Result() = default;
    Result(E error) : m_error(std::move(error)) {}

    bool succeeded() const { return !m_error; }
    const std::optional<E> &error() const { return m_error; }

private:
    std::optional<E> m_error;
};

} // namespace tavrino
