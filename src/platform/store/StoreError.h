// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/sqlite/SqliteError.h"

#include <QString>

namespace tavrino {

// A failure of the store. `code` is SQLite's extended result code, or 0 for failures found by the
// store itself (a file that belongs to another program, a newer schema, a failed move); `kind`
// says whether the store file itself is unusable, which is what recovery acts on.
struct StoreError
{
    enum class Kind {
        Other,       // locked, permission, I/O, disk full: nothing is moved
        Corrupt,     // not a database, or a damaged one
        Foreign,     // a database, but not one of ours
        NewerSchema, // ours, written by a newer version
    };

    StoreError() = default;
    StoreError(Kind kind_, int code_, QString message_) : kind(kind_), code(code_), message(std::move(message_)) {}
    // Implicit, so that the store hands the SQLite layer's errors on as its own.
    StoreError(const SqliteError &error) // NOLINT(google-explicit-constructor)
        : kind(error.isCorrupt() ? Kind::Corrupt : Kind::Other), code(error.code), message(error.message)
    {
    }

    Kind kind = Kind::Other;
    int code = 0;
    QString message;

    [[nodiscard]] bool isUnusableStore() const { return kind != Kind::Other; }
};

} // namespace tavrino
