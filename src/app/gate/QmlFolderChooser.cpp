// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gate/QmlFolderChooser.h"

#include "app/startup/AppLog.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>
#include <QWindow>

#include <qcorosignal.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace tavrino {

namespace {

// Turns the dialog's two QML signals into one C++ signal that can be awaited, and keeps an
// answer given before anyone waits (a dialog may answer inside open()).
class DialogAnswer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Empty until the dialog answers, then true for accepted and false for rejected. chooseFolder
    // needs the empty state to know whether it still has to wait.
    std::optional<bool> accepted;

public slots:
    void accept() { answer(true); }
    void reject() { answer(false); }

signals:
    void answered();

private:
    void answer(bool value)
    {
        // Stored before the signal, because the waiting coroutine reads the value once answered
        // has been emitted.
        accepted = value;
        emit answered();
    }
};

} // namespace

const QByteArray QmlFolderChooser::folderDialogSource = "import Tavrino\nLibraryFolderDialog {}";
const QString QmlFolderChooser::dialogUnavailableText =
    u"Der Dialog zur Ordnerwahl konnte nicht geöffnet werden. Tavrino kann so keinen Mediathek-Ordner wählen."_s;

QmlFolderChooser::QmlFolderChooser(QQmlEngine &engine, QByteArray dialogSource, QObject *parent)
    : FolderChooser(parent), m_engine(engine), m_dialogSource(std::move(dialogSource))
{
}

QCoro::Task<FolderChoice> QmlFolderChooser::chooseFolder(QWindow *parent, const QString &startFolder,
                                                         const QString &selectedFolder)
{
    QQmlComponent component(&m_engine);
    component.setData(m_dialogSource, QUrl());
    // Owned by the coroutine's frame, the dialog stays alive through the wait and is deleted on
    // every way out.
    std::unique_ptr<QObject> dialog(component.create());
    if (!dialog) {
        qCCritical(lcApp).noquote() << "Folder dialog could not be created:" << component.errorString().trimmed();
        co_return FolderChoice::failed(dialogUnavailableText);
    }
    if (parent)
        dialog->setProperty("parentWindow", QVariant::fromValue(qobject_cast<QQuickWindow *>(parent)));
    if (!startFolder.isEmpty())
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(startFolder));
    if (!selectedFolder.isEmpty())
        dialog->setProperty("selectedFolder", QUrl::fromLocalFile(selectedFolder));
    // Declared after the dialog and so destroyed before it, which also removes the connections to
    // it.
    DialogAnswer answer;
    // The signals are looked up by name, since the dialog's type is known only to QML. Both are
    // connected before open(), or an answer given inside it would be lost.
    QObject::connect(dialog.get(), SIGNAL(accepted()), &answer, SLOT(accept()));
    QObject::connect(dialog.get(), SIGNAL(rejected()), &answer, SLOT(reject()));
    QMetaObject::invokeMethod(dialog.get(), "open");
    if (!answer.accepted) {
        // A dialog whose implementation fails to load only warns and stays hidden; no answer
        // would follow.
        if (!dialog->property("visible").toBool()) {
            qCCritical(lcApp) << "Folder dialog did not open";
            co_return FolderChoice::failed(dialogUnavailableText);
        }
        // Once resumed, the code reads only locals of this frame, neither the reference parameters
        // nor the chooser's members.
        co_await qCoro(&answer, &DialogAnswer::answered);
    }
    if (!*answer.accepted)
        co_return FolderChoice::cancelled();
    const QUrl folder = dialog->property("selectedFolder").toUrl();
    if (!folder.isLocalFile())
        co_return FolderChoice::failed(u"Der gewählte Ordner liegt nicht auf diesem Rechner."_s);
    co_return FolderChoice::chosen(folder.toLocalFile());
}

} // namespace tavrino

#include "QmlFolderChooser.moc"
