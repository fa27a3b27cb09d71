// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tavrino {

// A failure a user sees: the service's name as domain, a code that tells failures apart, and the
// German text shown in the status toast.
struct ServiceError
{
    QString domain;
    int code = 0;
    QString message;

    friend bool operator==(const ServiceError &, const ServiceError &) = default;
};

} // namespace tavrino
