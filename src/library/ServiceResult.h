// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/ServiceError.h"

#include <optional>
#include <utility>

namespace tavrino {

// The value of a service operation, or the error it failed with.
template <class T>
class ServiceResult
{
public:
    ServiceResult(T value) : m_value(std::move(value)) {}
    ServiceResult(ServiceError error) : m_error(std::move(error)) {}

    bool succeeded() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }
    const std::optional<ServiceError> &error() const { return m_error; }

private:
    std::optional<T> m_value;
    std::optional<ServiceError> m_error;
};

} // namespace tavrino
