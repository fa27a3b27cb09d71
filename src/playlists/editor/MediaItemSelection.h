// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QSet>
#include <QUuid>

namespace tavrino {

// The editor list's selection, kept by item id so that it follows its items through moves, sorts
// and changes made elsewhere: the selected ids, the anchor a Shift range reaches back to and the
// current item the arrow keys move on from. Every operation takes the list's ids as shown.
class MediaItemSelection
{
public:
    // What a click on a row does, by its modifiers: select it alone, toggle it (Ctrl), or select
    // the range from the anchor to it (Shift).
    enum class Click { only, toggle, range };

    [[nodiscard]] bool contains(const QUuid &id) const { return m_ids.contains(id); }
    [[nodiscard]] const QSet<QUuid> &ids() const { return m_ids; }
    // The selected positions of rows, ascending.
    [[nodiscard]] QList<int> rowsIn(const QList<QUuid> &rows) const;
    // The item that stands for the selection: the current item while it is selected, else the
    // topmost selected row, else none.
    [[nodiscard]] QUuid lead(const QList<QUuid> &rows) const;

    // The id alone, also one no row shows; a null id clears the selection.
    void selectOnly(const QUuid &id);
    void click(const QList<QUuid> &rows, int row, Click kind);
    // The arrow keys: the row `step` places from the current one (the first row when there is
    // none), selected alone or, with `extend`, as the end of the anchor's range.
    void step(const QList<QUuid> &rows, int step, bool extend);
    void selectAll(const QList<QUuid> &rows);
    // Forgets deleted items, also as anchor and current item.
    void forget(const QSet<QUuid> &deleted);

    friend bool operator==(const MediaItemSelection &, const MediaItemSelection &) = default;

private:
    QSet<QUuid> m_ids;
    QUuid m_anchor;
    QUuid m_current;
};

} // namespace tavrino
