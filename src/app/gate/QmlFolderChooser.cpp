// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gate/QmlFolderChooser.h"

#include "app/startup/AppLog.h"

#include <QFile>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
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

    std::optional<bool> accepted;

public slots:
    void accept() { answer(true); }
    void reject() { answer(false); }

signals:
    void answered();

private:
    void answer(bool value)
    {
        accepted = value;
        emit answered();
    }
};

// Qt's own dialog comes in one variant per style, which an engine with a file selector picks; a
// plain engine gets the Basic variant, whose selected row shows its name white on pale blue. This
// picks the style's variant of the dialog's files alone, leaving every other file as it is.
class StyledDialogFiles final : public QQmlAbstractUrlInterceptor
{
public:
    explicit StyledDialogFiles(QString style) : m_style(std::move(style)) {}

    QUrl intercept(const QUrl &url, DataType type) override
    {
        static const QString folder = u"/qt-project.org/imports/QtQuick/Dialogs/quickimpl/qml/"_s;
        if (type != QmlFile || m_style.isEmpty() || url.scheme() != u"qrc")
            return url;
        const QString path = url.path();
        if (!path.startsWith(folder) || path.indexOf(u'/', folder.size()) >= 0)
            return url;
        QUrl styled = url;
        styled.setPath(folder + u'+' + m_style + u'/' + path.mid(folder.size()));
        return QFile::exists(u':' + styled.path()) ? styled : url;
    }

private:
    QString m_style;
};

} // namespace

const QByteArray QmlFolderChooser::folderDialogSource =
    "import QtQuick.Dialogs\nFolderDialog { title: \"Mediathek-Ordner wählen\" }";
const QString QmlFolderChooser::dialogUnavailableText =
    u"Der Dialog zur Ordnerwahl konnte nicht geöffnet werden. Tavrino kann so keinen Mediathek-Ordner wählen."_s;

QmlFolderChooser::QmlFolderChooser(QQmlEngine &engine, QByteArray dialogSource, QObject *parent)
    : FolderChooser(parent),
      m_engine(engine),
      m_dialogSource(std::move(dialogSource)),
      m_styledDialog(std::make_unique<StyledDialogFiles>(QQuickStyle::name()))
{
    m_engine.addUrlInterceptor(m_styledDialog.get());
}

QmlFolderChooser::~QmlFolderChooser()
{
    m_engine.removeUrlInterceptor(m_styledDialog.get());
}

QCoro::Task<FolderChoice> QmlFolderChooser::chooseFolder(QWindow *parent, const QString &startFolder)
{
    QQmlComponent component(&m_engine);
    component.setData(m_dialogSource, QUrl());
    std::unique_ptr<QObject> dialog(component.create());
    if (!dialog) {
        qCCritical(lcApp).noquote() << "Folder dialog could not be created:" << component.errorString().trimmed();
        co_return FolderChoice::failed(dialogUnavailableText);
    }
    if (parent)
        dialog->setProperty("parentWindow", QVariant::fromValue(parent));
    if (!startFolder.isEmpty())
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(startFolder));
    DialogAnswer answer;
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
