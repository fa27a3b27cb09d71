// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaType>
#include <QSet>
#include <QString>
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
    // Another folder became the library: any identifier may now name another asset or none.
    bool libraryReplaced = false;

    bool isEmpty() const
    {
        return added.isEmpty() && removed.isEmpty() && modified.isEmpty() && availabilityChanged.isEmpty()
            && !collectionsChanged && !libraryReplaced;
    }

    // The details an observer of these identifiers asks for: does the change touch any of them?
    // Linear in both sizes: the list becomes a set once.
    [[nodiscard]] bool touches(const QStringList &localIdentifiers) const;
    // Linear in the size of the change, for an observer that keeps its identifiers as a set.
    [[nodiscard]] bool touchesAnyOf(const QSet<QString> &localIdentifiers) const;
};

} // namespace tavrino

Q_DECLARE_METATYPE(tavrino::PhotoLibraryChange)
