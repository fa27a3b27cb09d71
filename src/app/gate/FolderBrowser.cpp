// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gate/FolderBrowser.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace tavrino {

namespace {

// German order: accents and case aside, numbers by their value.
void sortForGermanReaders(QStringList &names)
{
    QCollator collator{QLocale(QLocale::German, QLocale::Germany)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    // A stable sort keeps names the collator finds equal, such as "Foto" and "foto", in the order
    // they came in.
    std::stable_sort(names.begin(), names.end(),
                     [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
}

} // namespace

FolderBrowser::FolderBrowser(QObject *parent) : QAbstractListModel(parent) {}

int FolderBrowser::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant FolderBrowser::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return role == Qt::DisplayRole || role == nameRole ? QVariant(m_names.at(index.row())) : QVariant();
}

QHash<int, QByteArray> FolderBrowser::roleNames() const
{
    return {{nameRole, "name"}};
}

bool FolderBrowser::canGoUp() const
{
    return !m_folder.isEmpty() && !QDir(m_folder).isRoot();
}

void FolderBrowser::setSelectedRow(int row)
{
    // A row out of range clears the selection instead of being refused: with 3 names, both 3 and
    // -2 become -1. This comes before the comparison, so nothing is announced when no row was
    // selected anyway.
    if (row < -1 || row >= m_names.size())
        row = -1;
    if (row == m_selectedRow)
        return;
    m_selectedRow = row;
    emit selectionChanged();
}

QUrl FolderBrowser::chosenFolder() const
{
    if (m_selectedRow >= 0)
        return QUrl::fromLocalFile(pathOf(m_selectedRow));
    return m_folder.isEmpty() ? QUrl() : QUrl::fromLocalFile(m_folder);
}

void FolderBrowser::show(const QUrl &folder, const QUrl &selected)
{
    showPath(folder.toLocalFile(), selected.toLocalFile());
}

void FolderBrowser::enter(int row)
{
    if (row >= 0 && row < m_names.size())
        showPath(pathOf(row), {});
}

void FolderBrowser::goUp()
{
    if (!canGoUp())
        return;
    // A copy is needed: showPath takes references and assigns m_folder before it looks at the
    // selection.
    const QString left = m_folder;
    showPath(QFileInfo(m_folder).absolutePath(), left);
}

void FolderBrowser::moveSelection(int step)
{
    if (m_names.isEmpty())
        return;
    // With nothing selected the start lies just outside the list: of 5 names, step 1 goes from -1
    // to row 0 and step -1 from 5 to row 4. The clamp stops at the ends without wrapping.
    const int from = m_selectedRow < 0 ? (step > 0 ? -1 : int(m_names.size())) : m_selectedRow;
    setSelectedRow(std::clamp(from + step, 0, int(m_names.size()) - 1));
}

QString FolderBrowser::pathOf(int row) const
{
    return QDir(m_folder).filePath(m_names.at(row));
}

void FolderBrowser::showPath(const QString &folder, const QString &selected)
{
    // An empty folder stays empty and lists no names, since QDir would take an empty path for the
    // current directory.
    const QString cleaned = folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Hidden folders stay hidden, as in the file manager.
    QStringList names = cleaned.isEmpty() ? QStringList()
                                          : QDir(cleaned).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    sortForGermanReaders(names);
    beginResetModel();
    m_folder = cleaned;
    m_names = names;
    m_selectedRow = -1;
    if (!selected.isEmpty()) {
        // Only a direct child is selected: while /a/b is shown, /a/b/c selects "c" and /a/x/c
        // nothing. A name not listed, such as a hidden folder's, gives -1 from indexOf.
        const QFileInfo info(selected);
        if (QDir::cleanPath(info.absolutePath()) == cleaned)
            m_selectedRow = int(m_names.indexOf(info.fileName()));
    }
    endResetModel();
    emit folderChanged();
    // Sent even if the row stays -1, because chosenFolder then falls back on the folder, which may
    // have changed.
    emit selectionChanged();
}

} // namespace tavrino
