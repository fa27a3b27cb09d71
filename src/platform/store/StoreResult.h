// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/store/StoreError.h"

#include <optional>

namespace tavrino {

// The outcome of a save: success, or the error with its text.
struct StoreResult
{
    std::optional<StoreError> error;

    bool succeeded() const { return !error; }
    QString errorText() const { return error ? error->message : QString(); }
};

} // namespace tavrino
