// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/store/StoreError.h"
#include "platform/system/Result.h"

namespace tavrino {

// The outcome of a save: success, or the error with its text.
using StoreResult = Result<void, StoreError>;

} // namespace tavrino
