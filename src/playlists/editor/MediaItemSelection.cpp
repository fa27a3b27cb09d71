// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlists/editor/MediaItemSelection.h"

#include <algorithm>

namespace tavrino {

// Works out which ids are selected after a click, an arrow key, select all or a deletion, and
// turns ids back into rows. Arrow keys end in click on the target row, so both share the rules for
// anchor and current item. Positions are looked up in the row list passed to each call, so nothing
// stored depends on the list's sequence.
QList<int> MediaItemSelection::rowsIn(const QList<QUuid> &rows) const
{
    QList<int> selected;
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (m_ids.contains(rows[row]))
            selected.append(int(row));
    }
    return selected;
}

QUuid MediaItemSelection::lead(const QList<QUuid> &rows) const
{
    if (m_ids.contains(m_current))
        return m_current;
    const auto first = std::find_if(rows.cbegin(), rows.cend(), [this](const QUuid &id) { return m_ids.contains(id); });
    return first == rows.cend() ? QUuid() : *first;
}

void MediaItemSelection::selectOnly(const QUuid &id)
{
    m_ids.clear();
    if (!id.isNull())
        m_ids.insert(id);
    m_anchor = id;
    m_current = id;
}

void MediaItemSelection::click(const QList<QUuid> &rows, int row, Click kind)
{
    if (row < 0 || row >= rows.size())
        return;
    const QUuid id = rows[row];
    const qsizetype anchorRow = m_anchor.isNull() ? -1 : rows.indexOf(m_anchor);
    // A range without an anchor in the list ends in selectOnly. The range itself leaves the anchor
    // alone: with the anchor at row 2, Shift on row 5 selects 2 to 5, and Shift on row 0 then
    // selects 0 to 2.
    if (kind == Click::range && anchorRow >= 0) {
        const qsizetype from = std::min<qsizetype>(anchorRow, row);
        const qsizetype to = std::max<qsizetype>(anchorRow, row);
        m_ids = QSet<QUuid>(rows.cbegin() + from, rows.cbegin() + to + 1);
        m_current = id;
    } else if (kind == Click::toggle) {
        if (!m_ids.remove(id))
            m_ids.insert(id);
        // The row becomes anchor and current item even when it was just deselected; lead then
        // falls back on the topmost selected row.
        m_anchor = id;
        m_current = id;
    } else {
        selectOnly(id);
    }
}

void MediaItemSelection::step(const QList<QUuid> &rows, int step, bool extend)
{
    if (rows.isEmpty())
        return;
    const qsizetype from = m_current.isNull() ? -1 : rows.indexOf(m_current);
    // The target stays within the list: from row 3 of five rows, a step of 4 stops at row 4.
    const int target = from < 0 ? 0 : int(std::clamp<qsizetype>(from + step, 0, rows.size() - 1));
    click(rows, target, extend ? Click::range : Click::only);
}

void MediaItemSelection::selectAll(const QList<QUuid> &rows)
{
    if (rows.isEmpty())
        return;
    m_ids = QSet<QUuid>(rows.cbegin(), rows.cend());
    if (!m_ids.contains(m_current))
        m_current = rows.first();
    if (!m_ids.contains(m_anchor))
        m_anchor = m_current;
}

void MediaItemSelection::forget(const QSet<QUuid> &deleted)
{
    m_ids.subtract(deleted);
    if (deleted.contains(m_anchor))
        m_anchor = QUuid();
    if (deleted.contains(m_current))
        m_current = QUuid();
}

} // namespace tavrino
