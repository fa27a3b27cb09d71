// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tavrino {

// A failed SQLite call: the extended result code and SQLite's message.
struct SqliteError
{
    int code = 0;
    QString message;

    // The file is not a database, or a damaged one: what callers that keep files recover from.
    [[nodiscard]] bool isCorrupt() const;
};

} // namespace tavrino
