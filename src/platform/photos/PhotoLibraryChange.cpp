// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/PhotoLibraryChange.h"

#include <algorithm>

namespace tavrino {

// Decides whether an index update concerns given identifiers. The list form builds a set and hands
// it to the set form, which probes it with changed identifiers until one matches.
bool PhotoLibraryChange::touchesAnyOf(const QSet<QString> &localIdentifiers) const
{
    if (localIdentifiers.isEmpty())
        return false;
    if (libraryReplaced)
        return true;
    // A change with only collectionsChanged set matches nothing here and gives false.
    const auto observed = [&](const QString &identifier) { return localIdentifiers.contains(identifier); };
    return std::any_of(added.cbegin(), added.cend(), observed)
        || std::any_of(removed.cbegin(), removed.cend(), observed)
        || std::any_of(modified.cbegin(), modified.cend(), observed)
        || std::any_of(availabilityChanged.cbegin(), availabilityChanged.cend(), observed);
}

bool PhotoLibraryChange::touches(const QStringList &localIdentifiers) const
{
    // An empty change returns before the set is built.
    if (localIdentifiers.isEmpty() || isEmpty())
        return false;
    return touchesAnyOf(QSet<QString>(localIdentifiers.cbegin(), localIdentifiers.cend()));
}

} // namespace tavrino
