// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sqlite/SqliteError.h"

#include <sqlite3.h>

namespace tavrino {

bool SqliteError::isCorrupt() const
{
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

} // namespace tavrino
