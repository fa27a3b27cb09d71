// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/PhotoLibraryChange.h"

namespace tavrino {

bool PhotoLibraryChange::touches(const QStringList &localIdentifiers) const
{
    for (const QString &identifier : localIdentifiers) {
        if (added.contains(identifier) || removed.contains(identifier) || modified.contains(identifier)
            || availabilityChanged.contains(identifier)) {
            return true;
        }
    }
    return false;
}

} // namespace tavrino
