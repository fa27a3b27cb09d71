// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavrino {

// What adding to a playlist did: new items, and assets left out because the playlist (or the
// same call) already held their identifier.
struct AddCounts
{
    int added = 0;
    int skipped = 0;

    friend bool operator==(const AddCounts &, const AddCounts &) = default;
};

} // namespace tavrino
