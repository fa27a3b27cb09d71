// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QVarLengthArray>
#include <QVariant>

#include <utility>
#include <vector>

namespace tavrino {

// The pending changes of a context as plain values, taken on the GUI thread and written on the
// writer's: nothing in it points back at the objects, so they may change meanwhile.
struct StoreChanges
{
    struct Row
    {
        int entity = 0; // position in the schema
        qint64 id = 0;
        // One bit per stored column after the key, in the schema's column order: the columns an
        // update writes. An insert writes them all.
        quint64 columns = 0;
        // The object's record, shared with it until it changes again.
        QList<QVariant> attributes;
        // Per inverse: the owner's key (0 for none) and the position in the owner's list.
        QVarLengthArray<qint64, 4> links;
    };

    std::vector<std::pair<int, qint64>> deleted; // entity and key
    std::vector<Row> inserted;
    std::vector<Row> updated;

    [[nodiscard]] bool isEmpty() const { return deleted.empty() && inserted.empty() && updated.empty(); }
};

} // namespace tavrino
