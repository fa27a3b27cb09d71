// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaType>
#include <QStringList>

namespace tavrino {

// What one update of the index changed, by local identifier.
struct PhotoLibraryChange
{
    QStringList added;
    QStringList removed;
    QStringList modified;
    QStringList availabilityChanged;
    // Albums, folders or smart albums appeared, vanished or changed their members or titles.
    bool collectionsChanged = false;

    bool isEmpty() const
    {
        return added.isEmpty() && removed.isEmpty() && modified.isEmpty() && availabilityChanged.isEmpty()
            && !collectionsChanged;
    }

    // The details an observer of these identifiers asks for: does the change touch any of them?
    bool touches(const QStringList &localIdentifiers) const;
};

} // namespace tavrino

Q_DECLARE_METATYPE(tavrino::PhotoLibraryChange)
