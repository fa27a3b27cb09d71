// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/gate/FolderChooser.h"

#include <QByteArray>

#include <memory>

class QQmlAbstractUrlInterceptor;
class QQmlEngine;

namespace tavrino {

// The folder chooser over QtQuick.Dialogs' FolderDialog (the desktop portal's dialog where one
// is available, Qt's own otherwise), made anew for each question. A dialog that cannot be made
// or does not show (Qt's own needs the module Qt.labs.folderlistmodel) ends the question at once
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
    ~QmlFolderChooser() override;

    QCoro::Task<FolderChoice> chooseFolder(QWindow *parent, const QString &startFolder) override;

private:
    QQmlEngine &m_engine;
    QByteArray m_dialogSource;
    std::unique_ptr<QQmlAbstractUrlInterceptor> m_styledDialog;
};

} // namespace tavrino
