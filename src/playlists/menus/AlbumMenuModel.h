// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/AlbumBrowserService.h"

#include <QAbstractListModel>
#include <QList>

#include <memory>
#include <vector>

namespace tavrino {

// One level of album menu entries: folders (with their own level below) and albums labelled with
// their asset count as loaded.
class AlbumMenuModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, LabelRole, IsFolderRole, ChildrenRole };

    explicit AlbumMenuModel(QObject *parent = nullptr);

    void setNodes(const QList<AlbumNode> &nodes);
    void setAlbums(const QList<AlbumInfo> &albums);
    [[nodiscard]] const QList<AlbumNode> &nodes() const { return m_nodes; }
    [[nodiscard]] AlbumMenuModel *children(int row) const { return m_children.at(row).get(); }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // "<title> (<count>)".
    [[nodiscard]] static QString albumLabel(const AlbumInfo &album);

signals:
    void countChanged();

private:
    QList<AlbumNode> m_nodes;
    // A folder's level, none for an album.
    std::vector<std::unique_ptr<AlbumMenuModel>> m_children;
};

} // namespace tavrino
