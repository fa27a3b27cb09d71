// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/Playlist.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace tavrino {

class ModelContext;
class PersistentModel;

// Every playlist of the context, most recently changed (updatedAt) first, ties in the order they
// joined the store. It follows the context live: inserted, removed and re-dated playlists move at
// once. What a row shows (name, item count, links, first item's thumbnail) is read from its
// playlist on every read; changes to it, its links or its items are announced once per turn of
// the event loop, so that a sync touching thousands of items redraws each row once. One model
// serves all windows; each window keeps its own selection.
class PlaylistListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the one playlist list.")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        PlaylistRole = Qt::UserRole + 1,
        NameRole,
        IdRole,
        UpdatedAtRole,
        ItemCountTextRole,
        HasAlbumLabelRole,
        AlbumTitleRole,
        HasRuleLabelRole,
        RuleNameRole,
        // The first item's thumbnail image source, its corners rounded, empty for a playlist
        // without items.
        ThumbnailSourceRole,
        AccessibleNameRole,
    };

    explicit PlaylistListModel(ModelContext &context, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Playlist *playlistAt(int row) const;
    Q_INVOKABLE int indexOfId(const QUuid &id) const;
    // The listed playlist with this id, or null.
    Q_INVOKABLE tavrino::Playlist *playlistWithId(const QUuid &id) const;

signals:
    void countChanged();

private:
    bool sortsBefore(const Playlist *a, const Playlist *b) const;
    int insertionRow(const Playlist *playlist) const;
    // Where a row lands when the row at `from` moves to `to`.
    static int movedRow(int row, int from, int to);
    void objectInserted(PersistentModel *object);
    void objectRemoved(PersistentModel *object);
    void objectChanged(PersistentModel *object);
    void playlistChanged(Playlist *playlist);
    void announceChangedRows();

    ModelContext &m_context;
    QList<Playlist *> m_rows;
    QList<QPointer<Playlist>> m_changedRows;
};

} // namespace tavrino
