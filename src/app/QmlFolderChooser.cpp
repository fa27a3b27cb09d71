// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QmlFolderChooser.h"

#include "app/AppLog.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>
#include <QWindow>

#include <qcorosignal.h>

#include <memory>

namespace tavrino {

namespace {

// Turns the dialog's two QML signals into one C++ signal that can be awaited.
class DialogAnswer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    void accept() { emit answered(true); }
    void reject() { emit answered(false); }

signals:
    void answered(bool accepted);
};

} // namespace

QmlFolderChooser::QmlFolderChooser(QQmlEngine &engine, QObject *parent) : FolderChooser(parent), m_engine(engine) {}

// Runs as a coroutine: the dialog and the answer object live in its frame and so stay alive while
// it waits. A dialog that cannot be created gives the same empty result as a cancelled one, apart
// from the log entry.
QCoro::Task<std::optional<QString>> QmlFolderChooser::chooseFolder(QWindow *parent, const QString &startFolder)
{
    QQmlComponent component(&m_engine);
    component.setData("import QtQuick.Dialogs\nFolderDialog { title: \"Mediathek-Ordner wählen\" }", QUrl());
    std::unique_ptr<QObject> dialog(component.create());
    if (!dialog) {
        qCCritical(lcApp) << "Folder dialog could not be created:" << component.errorString();
        co_return std::nullopt;
    }
    if (parent)
        dialog->setProperty("parentWindow", QVariant::fromValue(parent));
    if (!startFolder.isEmpty())
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(startFolder));
    DialogAnswer answer;
    // The dialog is known here only as a QObject, so its signals are connected by name. Both
    // connections are made before the dialog opens, so that no answer is missed.
    QObject::connect(dialog.get(), SIGNAL(accepted()), &answer, SLOT(accept()));
    QObject::connect(dialog.get(), SIGNAL(rejected()), &answer, SLOT(reject()));
    QMetaObject::invokeMethod(dialog.get(), "open");

    const bool accepted = co_await qCoro(&answer, &DialogAnswer::answered);
    if (!accepted)
        co_return std::nullopt;
    const QUrl folder = dialog->property("selectedFolder").toUrl();
    // A folder without a local path, such as one at a remote URL, counts as no choice, since
    // callers expect a file path.
    if (!folder.isLocalFile())
        co_return std::nullopt;
    co_return folder.toLocalFile();
}

} // namespace tavrino

#include "QmlFolderChooser.moc"
