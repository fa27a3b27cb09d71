// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tavrino {

// A failure of the store. `code` is SQLite's extended result code, or 0 for failures found by the
// store itself (a file that belongs to another program, a newer schema, a failed move); `kind`
// says whether the store file itself is unusable, which is what recovery acts on.
struct StoreError
{
    enum class Kind {
        Other,        // locked, permission, I/O, disk full: nothing is moved
        Corrupt,      // not a database, or a damaged one
        Foreign,      // a database, but not one of ours
        NewerSchema,  // ours, written by a newer version
    };

    Kind kind = Kind::Other;
    int code = 0;
    QString message;

    bool isUnusableStore() const { return kind != Kind::Other; }
};

} // namespace tavrino
