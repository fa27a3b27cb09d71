// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlists/editor/MediaItemListModel.h"

#include "model/MediaItem.h"
#include "model/Playlist.h"
#include "platform/store/ModelContext.h"
#include "playlists/editor/MediaItemOrdering.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace tavrino {

MediaItemListModel::MediaItemListModel(Playlist *playlist, ModelContext &context, QObject *parent)
    : QAbstractListModel(parent), m_playlist(playlist)
{
    if (playlist)
        connect(playlist, &Playlist::itemsStorageChanged, this, &MediaItemListModel::scheduleRefresh);
    connect(&context, &ModelContext::objectChanged, this, [this](PersistentModel *object) {
        const auto *item = qobject_cast<MediaItem *>(object);
        // Changes to items of other playlists are ignored. An item that has just left this
        // playlist fails the test too, so its removal has to arrive through itemsStorageChanged.
        if (item && m_playlist && item->playlist() == m_playlist)
            scheduleRefresh();
    });
    m_items = sortedItems();
}

int MediaItemListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent reports none.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant MediaItemListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    MediaItem *item = m_items.at(index.row());
    switch (role) {
    case ItemRole:
        return QVariant::fromValue(item);
    case ItemIdRole:
        return item->id().toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case LocalIdentifierRole:
        return item->localIdentifier();
    case PositionRole:
        // The row number, counted without gaps from 0, whereas OrderRole gives the number stored
        // in the item, which may tie with another's.
        return index.row();
    case OrderRole:
        return int(item->order());
    case SelectedRole:
        return m_selectedIds.contains(item->id());
    default:
        return {};
    }
}

QHash<int, QByteArray> MediaItemListModel::roleNames() const
{
    return {{ItemRole, "item"},         {ItemIdRole, "itemId"}, {LocalIdentifierRole, "localIdentifier"},
            {PositionRole, "position"}, {OrderRole, "order"},   {SelectedRole, "selected"}};
}

void MediaItemListModel::setSelectedIds(const QSet<QUuid> &ids)
{
    // The new set is in place before any signal goes out, so a view that reads data() in response
    // gets the new selection.
    const QSet<QUuid> previous = std::exchange(m_selectedIds, ids);
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        const QUuid id = m_items[row]->id();
        // Only rows whose membership flips are announced: going from {A, B} to {B, C} touches A
        // and C but not B.
        if (previous.contains(id) != ids.contains(id))
            emit dataChanged(index(int(row)), index(int(row)), {SelectedRole});
    }
}

QList<MediaItem *> MediaItemListModel::sortedItems() const
{
    return m_playlist ? MediaItemOrdering::sortedByOrder(m_playlist->items()) : QList<MediaItem *>();
}

QList<MediaItem *> MediaItemListModel::rows() const
{
    return m_items;
}

int MediaItemListModel::rowOf(const QString &itemId) const
{
    // Text that is no UUID parses to the null id, for which the overload below returns -1.
    return rowOf(QUuid::fromString(itemId));
}

int MediaItemListModel::rowOf(const QUuid &itemId) const
{
    if (itemId.isNull())
        return -1;
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        if (m_items[row]->id() == itemId)
            return int(row);
    }
    return -1;
}

void MediaItemListModel::scheduleRefresh()
{
    // One queued call serves a whole burst of changes. A direct refresh() does not withdraw it; it
    // then finds the rows in step and only announces the orders.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, &MediaItemListModel::refresh, Qt::QueuedConnection);
}

// Qt 6.4's list comparison hands memcmp the null data of an empty list; std::equal does not.
bool MediaItemListModel::sameItems(const QList<MediaItem *> &a, const QList<MediaItem *> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

void MediaItemListModel::refresh()
{
    // Cleared first, so that a change made by a slot during this refresh queues another one.
    m_refreshQueued = false;
    const QList<MediaItem *> target = sortedItems();
    const qsizetype countBefore = m_items.size();
    // The same sequence can still carry new order numbers, so these are announced even when no row
    // moves.
    if (sameItems(target, m_items)) {
        announceOrders();
        return;
    }
    applyRemovals(target);
    // Each step is tried only if the one before did not fit, and a step that returns false has
    // left the rows untouched. New items together with a changed sequence fit neither and end in
    // the reset.
    if (!sameItems(m_items, target) && !applyInsertions(target) && !applySingleMove(target)) {
        beginResetModel();
        m_items = target;
        endResetModel();
    }
    announceOrders();
    if (countBefore != m_items.size())
        emit countChanged();
    emit rowsRefreshed();
}

void MediaItemListModel::applyRemovals(const QList<MediaItem *> &target)
{
    const QSet<MediaItem *> kept(target.cbegin(), target.cend());
    // Runs from the back, so the indexes still to be visited stay valid. Keeping A and D of A, B,
    // C, D, E removes row 4 first and then rows 1 to 2 in one go.
    for (qsizetype last = m_items.size() - 1; last >= 0; --last) {
        if (kept.contains(m_items[last]))
            continue;
        qsizetype first = last;
        while (first > 0 && !kept.contains(m_items[first - 1]))
            --first;
        beginRemoveRows(QModelIndex(), int(first), int(last));
        m_items.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }
}

bool MediaItemListModel::applyInsertions(const QList<MediaItem *> &target)
{
    // Only when the rows left are the target without its new items, in the same sequence.
    const QSet<MediaItem *> present(m_items.cbegin(), m_items.cend());
    // Walks the present rows alongside the target; the first known item out of sequence ends the
    // attempt before any row is inserted.
    qsizetype next = 0;
    for (MediaItem *item : target) {
        if (present.contains(item)) {
            if (next >= m_items.size() || m_items[next] != item)
                return false;
            ++next;
        }
    }
    qsizetype row = 0;
    while (row < target.size()) {
        if (row < m_items.size() && m_items[row] == target[row]) {
            ++row;
            continue;
        }
        // The check above guarantees that a mismatch here is a new item, so the run has at least
        // one row. With rows A, D and target A, B, C, D it covers rows 1 to 2.
        qsizetype end = row;
        while (end < target.size() && !present.contains(target[end]))
            ++end;
        beginInsertRows(QModelIndex(), int(row), int(end - 1));
        // Opens the gap in one shift; the null entries are filled before endInsertRows() lets
        // views read them.
        m_items.insert(row, end - row, nullptr);
        for (qsizetype index = row; index < end; ++index)
            m_items[index] = target[index];
        endInsertRows();
        row = end;
    }
    return true;
}

bool MediaItemListModel::applySingleMove(const QList<MediaItem *> &target)
{
    if (target.size() != m_items.size())
        return false;
    // Equal rows at both ends are trimmed, so a single move must take the first differing row to
    // the last place or the last one to the first.
    qsizetype first = 0;
    while (first < target.size() && target[first] == m_items[first])
        ++first;
    qsizetype last = target.size() - 1;
    while (last > first && target[last] == m_items[last])
        --last;
    if (first >= last)
        return false;
    const auto sameRun = [&](qsizetype from, qsizetype to, qsizetype shift) {
        for (qsizetype index = from; index <= to; ++index) {
            if (m_items[index] != target[index + shift])
                return false;
        }
        return true;
    };
    if (m_items[first] == target[last] && sameRun(first + 1, last, -1)) {
        // Qt counts the destination before the row is taken out, hence last + 1: turning A, B, C,
        // D into B, C, A, D moves row 0 to destination 3, while the list itself moves index 0 to
        // 2.
        beginMoveRows(QModelIndex(), int(first), int(first), QModelIndex(), int(last + 1));
        m_items.move(first, last);
        endMoveRows();
        return true;
    }
    if (m_items[last] == target[first] && sameRun(first, last - 1, 1)) {
        // Moving up, the destination lies before the source and needs no such correction: A, B, C
        // to C, A, B moves row 2 to 0.
        beginMoveRows(QModelIndex(), int(last), int(last), QModelIndex(), int(first));
        m_items.move(last, first);
        endMoveRows();
        return true;
    }
    return false;
}

void MediaItemListModel::announceOrders()
{
    // Covers all rows, since one insertion or move shifts the position of others. An empty list
    // has no valid index to announce.
    if (!m_items.isEmpty())
        emit dataChanged(index(0), index(int(m_items.size()) - 1), {PositionRole, OrderRole});
}

} // namespace tavrino
