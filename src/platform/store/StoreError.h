// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/sqlite/SqliteError.h"

#include <QMetaType>
#include <QString>

namespace tavrino {

// A failure of the store. `code` is SQLite's extended result code, or 0 for failures found by the
// store itself (a file that belongs to another program, a newer schema, a failed move);
// `systemCode` the system's error number where the file system failed; `kind` says whether the
// store file itself is unusable, which is what recovery acts on.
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
        : kind(error.isCorrupt() ? Kind::Corrupt : Kind::Other),
          code(error.code),
          message(error.message),
          systemCode(error.systemCode)
    {
    }

    Kind kind = Kind::Other;
    int code = 0;
    QString message;
    int systemCode = 0;

    [[nodiscard]] bool isUnusableStore() const { return kind != Kind::Other; }
    // Why the store could not be written, in German for the user; empty where neither the
    // system nor SQLite gave a reason (see SqliteError::reasonFor).
    [[nodiscard]] QString reason() const { return SqliteError::reasonFor(code, systemCode); }
};

} // namespace tavrino

Q_DECLARE_METATYPE(tavrino::StoreError)
