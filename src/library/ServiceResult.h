// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/ServiceError.h"
#include "platform/system/Result.h"

namespace tavrino {

// The value of a service operation, or the error it failed with.
template <class T>
using ServiceResult = Result<T, ServiceError>;

} // namespace tavrino
