// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/FolderChooser.h"

class QQmlEngine;

namespace tavrino {

// The folder chooser over QtQuick.Dialogs' FolderDialog (the desktop portal's dialog where one
// is available, Qt's own otherwise), made anew for each question.
class QmlFolderChooser final : public FolderChooser
{
    Q_OBJECT

public:
    explicit QmlFolderChooser(QQmlEngine &engine, QObject *parent = nullptr);

    QCoro::Task<std::optional<QString>> chooseFolder(QWindow *parent, const QString &startFolder) override;

private:
    QQmlEngine &m_engine;
};

} // namespace tavrino
