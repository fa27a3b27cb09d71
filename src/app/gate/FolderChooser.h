// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

class QWindow;

namespace tavrino {

// How a folder question ended: a folder chosen, the question cancelled, or no question asked
// because the dialog could not be shown (with the German text the user reads).
struct [[nodiscard]] FolderChoice
{
    enum class Outcome { chosen, cancelled, failed };

    Outcome outcome = Outcome::cancelled;
    // The chosen folder's absolute path.
    QString folder;
    QString error;

    static FolderChoice chosen(const QString &folder) { return {Outcome::chosen, folder, {}}; }
    static FolderChoice cancelled() { return {}; }
    static FolderChoice failed(const QString &error) { return {Outcome::failed, {}, error}; }
};

// Asks the user for a folder. Production shows the desktop's folder dialog; tests answer by
// script.
class FolderChooser : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Folder choosers are made by the application.")

public:
    using QObject::QObject;
    ~FolderChooser() override = default;

    // `parent` is the window the dialog belongs to (may be null); `startFolder` is shown first,
    // with `selectedFolder` (a folder directly inside it, or empty) selected, so that "Öffnen"
    // alone answers with it.
    virtual QCoro::Task<FolderChoice> chooseFolder(QWindow *parent, const QString &startFolder,
                                                   const QString &selectedFolder) = 0;
};

} // namespace tavrino
