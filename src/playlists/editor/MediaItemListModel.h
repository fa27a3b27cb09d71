// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUuid>

namespace tavrino {

class MediaItem;
class ModelContext;
class Playlist;

// A playlist's items in playlist order (by `order`, ties in stored sequence), live: edits of the
// items or of the list, from here or from elsewhere, show as removals, insertions and moves of
// rows where that is what happened, and as a reset after a sort.
class MediaItemListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        ItemRole = Qt::UserRole + 1,
        ItemIdRole,
        LocalIdentifierRole,
        PositionRole,
        OrderRole,
        SelectedRole,
    };

    MediaItemListModel(Playlist *playlist, ModelContext &context, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_items.size()); }
    // The sorted items as they are now; the rows follow at the next refresh.
    [[nodiscard]] QList<MediaItem *> sortedItems() const;
    [[nodiscard]] QList<MediaItem *> rows() const;
    // -1 when no row shows the item.
    Q_INVOKABLE int rowOf(const QString &itemId) const;
    [[nodiscard]] int rowOf(const QUuid &itemId) const;

    // The editor's selection, shown in the role "selected".
    void setSelectedIds(const QSet<QUuid> &ids);

    // Brings the rows in step with the playlist now. Changes made elsewhere are picked up on the
    // next turn of the event loop, once, however many objects they touched.
    void refresh();
    [[nodiscard]] static bool sameItems(const QList<MediaItem *> &a, const QList<MediaItem *> &b);

signals:
    void countChanged();
    // After every refresh that changed the rows.
    void rowsRefreshed();

private:
    void scheduleRefresh();
    void applyRemovals(const QList<MediaItem *> &target);
    [[nodiscard]] bool applyInsertions(const QList<MediaItem *> &target);
    [[nodiscard]] bool applySingleMove(const QList<MediaItem *> &target);
    void announceOrders();

    QPointer<Playlist> m_playlist;
    QList<MediaItem *> m_items;
    QSet<QUuid> m_selectedIds;
    bool m_refreshQueued = false;
};

} // namespace tavrino
