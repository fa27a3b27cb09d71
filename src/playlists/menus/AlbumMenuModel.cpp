// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlists/menus/AlbumMenuModel.h"

using namespace Qt::StringLiterals;

namespace tavrino {

// Feeds a menu one list level of folders and albums, where a folder carries a further model of the
// same type for its own entries. setNodes is the single way in: setAlbums wraps a flat album list
// into nodes and hands them on. The nodes and the child models are parallel lists, so one row
// number addresses both in data and children.
AlbumMenuModel::AlbumMenuModel(QObject *parent) : QAbstractListModel(parent) {}

void AlbumMenuModel::setNodes(const QList<AlbumNode> &nodes)
{
    // Compared before the nodes are replaced; the signal waits until the reset has ended, so
    // listeners read the new count.
    const bool counted = nodes.size() != m_nodes.size();
    beginResetModel();
    m_nodes = nodes;
    m_children.clear();
    for (const AlbumNode &node : m_nodes) {
        if (node.albumInfo) {
            // An album takes an empty slot, or the folders after it would shift to the wrong rows.
            m_children.push_back(nullptr);
            continue;
        }
        auto level = std::make_unique<AlbumMenuModel>();
        level->setNodes(node.children);
        m_children.push_back(std::move(level));
    }
    endResetModel();
    if (counted)
        emit countChanged();
}

void AlbumMenuModel::setAlbums(const QList<AlbumInfo> &albums)
{
    QList<AlbumNode> nodes;
    nodes.reserve(albums.size());
    for (const AlbumInfo &album : albums)
        nodes.append(AlbumNode{album.id, album.title, album, {}});
    setNodes(nodes);
}

int AlbumMenuModel::rowCount(const QModelIndex &parent) const
{
    // The model is flat to Qt: a folder's entries are reached through ChildrenRole, not through a
    // parent index.
    return parent.isValid() ? 0 : int(m_nodes.size());
}

QVariant AlbumMenuModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AlbumNode &node = m_nodes.at(index.row());
    switch (role) {
    case IdRole:
        return node.id;
    case LabelRole:
        return node.albumInfo ? albumLabel(*node.albumInfo) : node.title;
    case IsFolderRole:
        return !node.albumInfo.has_value();
    case ChildrenRole:
        return QVariant::fromValue(static_cast<QObject *>(children(index.row())));
    default:
        return {};
    }
}

QHash<int, QByteArray> AlbumMenuModel::roleNames() const
{
    return {{IdRole, "albumId"}, {LabelRole, "label"}, {IsFolderRole, "isFolder"}, {ChildrenRole, "children"}};
}

QString AlbumMenuModel::albumLabel(const AlbumInfo &album)
{
    return u"%1 (%2)"_s.arg(album.title).arg(album.assetCount);
}

} // namespace tavrino
