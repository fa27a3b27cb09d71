// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("model/Playlist.h")

namespace tavrino {

class Playlist;
class PlaylistListModel;

// One window's sidebar selection over the shared playlist list. It is held as the playlist's id,
// so it stays on the same playlist however the list re-sorts; the highlighted row follows it, and
// removing the playlist clears it.
class PlaylistSelection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrino::PlaylistListModel *model READ model WRITE setModel NOTIFY modelChanged REQUIRED)
    // Null while nothing is selected.
    Q_PROPERTY(tavrino::Playlist *playlist READ playlist NOTIFY playlistChanged)
    // The selected playlist's row in the list, -1 while nothing is selected.
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentRowChanged)

public:
    explicit PlaylistSelection(QObject *parent = nullptr);

    PlaylistListModel *model() const { return m_model; }
    void setModel(PlaylistListModel *model);
    Playlist *playlist() const { return m_playlist; }
    QUuid playlistId() const { return m_id; }
    int currentRow() const { return m_row; }

    // Selects the playlist in `row`; a row outside the list clears the selection.
    Q_INVOKABLE void select(int row);
    // Selects a listed playlist; one the list does not hold clears the selection.
    Q_INVOKABLE void selectPlaylist(tavrino::Playlist *playlist);
    Q_INVOKABLE void clear();

signals:
    void modelChanged();
    void playlistChanged();
    void currentRowChanged();

private:
    // Finds the selected id in the list again after the list changed.
    void follow();
    void apply(const QUuid &id, Playlist *playlist, int row);

    QPointer<PlaylistListModel> m_model;
    QUuid m_id;
    QPointer<Playlist> m_playlist;
    int m_row = -1;
};

} // namespace tavrino
