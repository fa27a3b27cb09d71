// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <optional>

class QWindow;

namespace tavrino {

// Asks the user for a folder. The answer is the chosen folder's absolute path, or none when
// the user cancelled. Production shows the desktop's folder dialog; tests answer by script.
class FolderChooser : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Folder choosers are made by the application.")

public:
    using QObject::QObject;
    ~FolderChooser() override = default;

    // `parent` is the window the dialog belongs to (may be null); `startFolder` is shown first.
    virtual QCoro::Task<std::optional<QString>> chooseFolder(QWindow *parent, const QString &startFolder) = 0;
};

} // namespace tavrino
