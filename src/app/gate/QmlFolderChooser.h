// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/gate/FolderChooser.h"

#include <QByteArray>

class QQmlEngine;

namespace tavrino {

// The folder chooser over a dialog with the interface of QtQuick.Dialogs' FolderDialog, made anew
// for each question: our own LibraryFolderDialog, because Qt's own selects the first subfolder of
// the folder it shows, cannot choose a folder without subfolders and sorts names by their
// characters' codes. A dialog that cannot be made or does not show ends the question at once
// with an error instead of leaving it waiting for an answer that never comes.
class QmlFolderChooser final : public FolderChooser
{
    Q_OBJECT

public:
    static const QByteArray folderDialogSource;
    static const QString dialogUnavailableText;

    // `dialogSource` is the QML of the dialog: an object with the properties and signals of
    // FolderDialog.
    explicit QmlFolderChooser(QQmlEngine &engine, QByteArray dialogSource = folderDialogSource,
                              QObject *parent = nullptr);

    QCoro::Task<FolderChoice> chooseFolder(QWindow *parent, const QString &startFolder,
                                           const QString &selectedFolder) override;

private:
    QQmlEngine &m_engine;
    QByteArray m_dialogSource;
};

} // namespace tavrino
