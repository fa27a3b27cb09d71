// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frame/PlaylistSelection.h"

#include "app/frame/PlaylistListModel.h"
#include "model/Playlist.h"

namespace tavrino {

// Keeps the selected playlist's id, pointer and row in step with the list model. Each selection,
// clearing or list change ends in apply(), which alone writes these three and emits their signals.
// After a list change follow() looks the id up again and clears the selection if it is gone.
PlaylistSelection::PlaylistSelection(QObject *parent) : QObject(parent) {}

void PlaylistSelection::setModel(PlaylistListModel *model)
{
    if (m_model == model)
        return;
    // Drops only the connections from the old model to this object; other selections on that model
    // keep theirs.
    if (m_model)
        m_model->disconnect(this);
    m_model = model;
    if (m_model) {
        // Every way the list can change where the selected playlist sits, a layout change (the
        // re-sort after a playlist's date changed) included.
        connect(m_model, &QAbstractItemModel::layoutChanged, this, &PlaylistSelection::follow);
        connect(m_model, &QAbstractItemModel::rowsMoved, this, &PlaylistSelection::follow);
        connect(m_model, &QAbstractItemModel::rowsInserted, this, &PlaylistSelection::follow);
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, &PlaylistSelection::follow);
        connect(m_model, &QAbstractItemModel::modelReset, this, &PlaylistSelection::follow);
    }
    emit modelChanged();
    // The id outlives the switch: a new model that lists it keeps the selection, otherwise it is
    // cleared.
    follow();
}

void PlaylistSelection::select(int row)
{
    Playlist *playlist = m_model ? m_model->playlistAt(row) : nullptr;
    if (!playlist) {
        clear();
        return;
    }
    apply(playlist->id(), playlist, row);
}

void PlaylistSelection::selectPlaylist(Playlist *playlist)
{
    // An unlisted playlist gives -1, which select() treats as clearing.
    select(playlist && m_model ? m_model->indexOfId(playlist->id()) : -1);
}

void PlaylistSelection::clear()
{
    apply({}, nullptr, -1);
}

void PlaylistSelection::follow()
{
    if (m_id.isNull())
        return;
    const int row = m_model ? m_model->indexOfId(m_id) : -1;
    if (row < 0) {
        clear();
        return;
    }
    apply(m_id, m_model->playlistAt(row), row);
}

void PlaylistSelection::apply(const QUuid &id, Playlist *playlist, int row)
{
    // All three values are stored before the first signal, so a receiver never reads a new
    // playlist with an old row.
    m_id = id;
    const bool playlistChanged = m_playlist != playlist;
    m_playlist = playlist;
    const bool rowChanged = m_row != row;
    m_row = row;
    if (playlistChanged)
        emit this->playlistChanged();
    if (rowChanged)
        emit currentRowChanged();
}

} // namespace tavrino
