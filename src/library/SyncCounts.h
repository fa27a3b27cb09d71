// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavrino {

// What a synchronisation changed: items added and items removed.
struct SyncCounts
{
    int added = 0;
    int removed = 0;

    friend bool operator==(const SyncCounts &, const SyncCounts &) = default;
};

} // namespace tavrino
