// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frame/PlaylistListModel.h"

#include "model/Playlist.h"
#include "platform/store/ModelContext.h"
#include "playlists/LibraryServices.h"
#include "playlists/sidebar/PlaylistRowData.h"

#include <QUrl>

#include <algorithm>
#include <utility>

namespace tavrino {

// Keeps a sorted list of the store's playlists and offers it to views. The constructor fetches and
// sorts once; after that the context's signals drive every change to m_rows, which must stay
// sorted because insertionRow() searches it by halves. A changed playlist moves to its new row at
// once, while the redraw of its row is collected in m_changedRows and announced by a queued call.
// The rows are plain pointers, so a playlist has to leave through objectRemoved() before it is
// destroyed; the collected ones are guarded pointers because they may be gone when the call runs.
PlaylistListModel::PlaylistListModel(ModelContext &context, QObject *parent)
    : QAbstractListModel(parent), m_context(context)
{
    m_rows = context.fetch<Playlist>();
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [this](const Playlist *a, const Playlist *b) { return sortsBefore(a, b); });
    connect(&context, &ModelContext::objectInserted, this, &PlaylistListModel::objectInserted);
    connect(&context, &ModelContext::objectRemoved, this, &PlaylistListModel::objectRemoved);
    connect(&context, &ModelContext::objectChanged, this, &PlaylistListModel::objectChanged);
}

int PlaylistListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PlaylistListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes, rows outside the list and indexes of other models, so the lookup
    // below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    Playlist *playlist = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return playlist->name();
    case PlaylistRole:
        return QVariant::fromValue(playlist);
    case IdRole:
        return playlist->id();
    case UpdatedAtRole:
        return playlist->updatedAt();
    default:
        break;
    }
    // Built only for the roles that need it, after the cheap ones have been answered, and anew on
    // each read, so there is no cached row to refresh.
    const PlaylistRowData row = PlaylistRowData::of(*playlist);
    switch (role) {
    case ItemCountTextRole:
        return row.itemCountText();
    case HasAlbumLabelRole:
        return row.hasAlbumLabel;
    case AlbumTitleRole:
        return row.albumTitle;
    case HasRuleLabelRole:
        return row.hasRuleLabel;
    case RuleNameRole:
        return row.ruleName;
    case ThumbnailSourceRole:
        return row.thumbnailIdentifier.isEmpty()
            ? QUrl()
            : LibraryServices::thumbnailUrl(row.thumbnailIdentifier, PlaylistRowData::thumbnailCornerShare);
    case AccessibleNameRole:
        return row.accessibleName();
    default:
        return {};
    }
}

QHash<int, QByteArray> PlaylistListModel::roleNames() const
{
    return {{PlaylistRole, "playlist"},
            {NameRole, "name"},
            {IdRole, "playlistId"},
            {UpdatedAtRole, "updatedAt"},
            {ItemCountTextRole, "itemCountText"},
            {HasAlbumLabelRole, "hasAlbumLabel"},
            {AlbumTitleRole, "albumTitle"},
            {HasRuleLabelRole, "hasRuleLabel"},
            {RuleNameRole, "ruleName"},
            {ThumbnailSourceRole, "thumbnailSource"},
            {AccessibleNameRole, "accessibleName"}};
}

Playlist *PlaylistListModel::playlistAt(int row) const
{
    // Accepts the -1 that indexOfId() returns for an unknown id, which playlistWithId() relies on
    // to return null.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

int PlaylistListModel::indexOfId(const QUuid &id) const
{
    const auto found = std::find_if(m_rows.cbegin(), m_rows.cend(), [&](const Playlist *p) { return p->id() == id; });
    return found == m_rows.cend() ? -1 : int(found - m_rows.cbegin());
}

Playlist *PlaylistListModel::playlistWithId(const QUuid &id) const
{
    return playlistAt(indexOfId(id));
}

// The later date comes first. Equal dates are decided by the lower persistent id, so that the
// binary search finds one definite place for them.
bool PlaylistListModel::sortsBefore(const Playlist *a, const Playlist *b) const
{
    const QDateTime left = a->updatedAt();
    const QDateTime right = b->updatedAt();
    if (left != right)
        return left > right;
    return a->persistentId() < b->persistentId();
}

// Moving row 3 to 1 pushes rows 1 and 2 down to 2 and 3; moving row 1 to 3 pulls rows 2 and 3 up
// to 1 and 2. Rows outside that span keep their number.
int PlaylistListModel::movedRow(int row, int from, int to)
{
    if (row == from)
        return to;
    if (from < to && row > from && row <= to)
        return row - 1;
    if (to < from && row >= to && row < from)
        return row + 1;
    return row;
}

// The playlist itself must not be in m_rows during the search, as a changed date would break the
// order the search depends on.
int PlaylistListModel::insertionRow(const Playlist *playlist) const
{
    const auto position = std::lower_bound(m_rows.cbegin(), m_rows.cend(), playlist,
                                           [this](const Playlist *a, const Playlist *b) { return sortsBefore(a, b); });
    return int(position - m_rows.cbegin());
}

void PlaylistListModel::objectInserted(PersistentModel *object)
{
    auto *playlist = qobject_cast<Playlist *>(object);
    // The signal also reports other kinds of objects, which cast to null. A playlist already
    // listed is skipped so that it cannot appear twice.
    if (!playlist || m_rows.contains(playlist))
        return;
    const int row = insertionRow(playlist);
    beginInsertRows({}, row, row);
    m_rows.insert(row, playlist);
    endInsertRows();
    emit countChanged();
}

void PlaylistListModel::objectRemoved(PersistentModel *object)
{
    // An object that is not a playlist casts to null and is not found, so it ends at the check
    // below.
    const int row = int(m_rows.indexOf(qobject_cast<Playlist *>(object)));
    if (row < 0 || !object)
        return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    emit countChanged();
}

void PlaylistListModel::objectChanged(PersistentModel *object)
{
    // An item's order or asset decides its playlist's thumbnail.
    if (auto *item = qobject_cast<MediaItem *>(object)) {
        // An item that belongs to no playlist has no row to refresh.
        if (Playlist *owner = item->playlist())
            playlistChanged(owner);
        return;
    }
    if (auto *playlist = qobject_cast<Playlist *>(object))
        playlistChanged(playlist);
}

void PlaylistListModel::playlistChanged(Playlist *playlist)
{
    const int from = int(m_rows.indexOf(playlist));
    if (from < 0)
        return;
    // Taken out for the search and then put back in its old row, because views must still see the
    // old order when the layout change is announced. The target row is counted without the
    // playlist, which is just what move() expects.
    m_rows.removeAt(from);
    const int to = insertionRow(playlist);
    m_rows.insert(from, playlist);
    if (to != from) {
        // A re-sort is announced as a layout change: list views given row moves right after an
        // insertion they had not laid out yet showed stale rows.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        m_rows.move(from, to);
        // Selections and other persistent indexes are carried along, so each stays on the playlist
        // it pointed to.
        const QModelIndexList persistent = persistentIndexList();
        QModelIndexList moved;
        for (const QModelIndex &entry : persistent)
            moved << index(movedRow(entry.row(), from, to));
        changePersistentIndexList(persistent, moved);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    // A playlist waits in the list once, and only the first entry posts the call. A thousand
    // changed items of one playlist within one turn thus cause a single redraw.
    if (m_changedRows.contains(playlist))
        return;
    if (m_changedRows.isEmpty())
        QMetaObject::invokeMethod(this, &PlaylistListModel::announceChangedRows, Qt::QueuedConnection);
    m_changedRows.append(playlist);
}

void PlaylistListModel::announceChangedRows()
{
    // Emptied before anything is emitted, so a change made in response to dataChanged starts a new
    // batch with its own call instead of altering the list being walked.
    const QList<QPointer<Playlist>> changed = std::exchange(m_changedRows, {});
    for (const QPointer<Playlist> &playlist : changed) {
        // The row is looked up only now, since the playlist may have moved after it was noted. One
        // removed or destroyed meanwhile is not found and is skipped.
        const int row = int(m_rows.indexOf(playlist.data()));
        if (row >= 0)
            emit dataChanged(index(row), index(row));
    }
}

} // namespace tavrino
