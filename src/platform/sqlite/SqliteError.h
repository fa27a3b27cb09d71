// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

struct sqlite3;

namespace tavrino {

// A failed SQLite call: the extended result code, SQLite's message and, for a failure of the file
// system, the system's error number (0 otherwise).
struct SqliteError
{
    int code = 0;
    QString message;
    int systemCode = 0;

    // The file is not a database, or a damaged one: what callers that keep files recover from.
    [[nodiscard]] bool isCorrupt() const;

    // The system's error number behind the failure of the call to SQLite just made on `handle`,
    // for an I/O error or a file that cannot be opened; 0 otherwise, where the number would be
    // left from an earlier failure. Read it on the failing call's thread, before any other call.
    [[nodiscard]] static int systemCodeOf(sqlite3 *handle, int code);
    // Why a write failed, in German for the user, where the system's number or SQLite's code
    // gives a reason one can act on (a full disk, a missing permission); empty otherwise.
    [[nodiscard]] static QString reasonFor(int code, int systemCode);
};

} // namespace tavrino
