// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSet>
#include <QString>

namespace tavrino {

// Puts `key` into the set or takes it out; true when that changed the set, so a caller emits
// only on a change.
[[nodiscard]] inline bool setMembership(QSet<QString> &set, const QString &key, bool member)
{
    if (member == set.contains(key))
        return false;
    if (member)
        set.insert(key);
    else
        set.remove(key);
    return true;
}

} // namespace tavrino
