// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tavrino {

// What the library folder dialog shows: the folders directly inside one folder, in the order a
// German reader expects ("Ägypten" before "Zoo", "Reise 2" before "Reise 10"), and at most one of
// them selected. "Öffnen" takes the selected folder, or the folder shown when none is selected,
// so that a folder without subfolders can be chosen too.
class FolderBrowser : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    // The folder shown (absolute path).
    Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
    // -1 while no folder is selected.
    Q_PROPERTY(int selectedRow READ selectedRow WRITE setSelectedRow NOTIFY selectionChanged)
    // The folder "Öffnen" chooses.
    Q_PROPERTY(QUrl chosenFolder READ chosenFolder NOTIFY selectionChanged)

public:
    enum Role { nameRole = Qt::UserRole + 1 };

    explicit FolderBrowser(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString folder() const { return m_folder; }
    bool canGoUp() const;
    int selectedRow() const { return m_selectedRow; }
    void setSelectedRow(int row);
    QUrl chosenFolder() const;

    // Shows `folder` with `selected` (a folder directly inside it, or empty) selected.
    Q_INVOKABLE void show(const QUrl &folder, const QUrl &selected);
    // Shows the folder of that row, nothing selected.
    Q_INVOKABLE void enter(int row);
    // Shows the folder above, with the folder just left selected.
    Q_INVOKABLE void goUp();
    // Selects the row `step` rows away from the selected one (from the top while none is).
    Q_INVOKABLE void moveSelection(int step);

signals:
    void folderChanged();
    void selectionChanged();

private:
    QString pathOf(int row) const;
    void showPath(const QString &folder, const QString &selected);

    QString m_folder;
    QStringList m_names;
    int m_selectedRow = -1;
};

} // namespace tavrino
