// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/MediaItem.h"
#include "model/MediaKind.h"
#include "model/Playlist.h"
#include "model/PlaylistSettings.h"
#include "support/TestEnvironment.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

// Compiles small QML documents from strings, each in a fresh engine, and reads the outcome back
// from the created object or from the component's errors. The data rows give type names as
// strings: they are pasted into the QML text, and the property test also uses them to pick the C++
// object it hands in. Importing the plugin links the static module in, so that `import Tavrino`
// resolves.
Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

using namespace Qt::StringLiterals;
using namespace tavrino;

namespace {

// Any name but the first two gives a PlaylistSettings, so a further type in the data rows needs
// its own branch here.
std::unique_ptr<QObject> makeModelObject(const QString &type)
{
    std::unique_ptr<QObject> object;
    if (type == u"Playlist"_s)
        object = std::make_unique<Playlist>(u"Sommer"_s);
    else if (type == u"MediaItem"_s)
        object = std::make_unique<MediaItem>(QUuid::createUuid(), u"asset-1"_s, MediaKind::photo, 0);
    else
        object = std::make_unique<PlaylistSettings>();
    object->setObjectName(u"probe"_s);
    return object;
}

struct Component
{
    explicit Component(const QString &qml)
    {
        // The import path has to be set first: setData compiles at once and resolves the imports
        // then.
        engine.addImportPath(u"qrc:/qt/qml"_s);
        component.setData(qml.toUtf8(), QUrl(u"qrc:/probe/Probe.qml"_s));
    }

    // Declared before the component, which takes its address, so the engine is made first and
    // destroyed last.
    QQmlEngine engine;
    QQmlComponent component{&engine};
};

} // namespace

// The stored model types as the module Tavrino names them to QML: typed properties hold them,
// refuse the other model types, and QML never makes one.
class QmlTypesTest : public QObject
{
    Q_OBJECT

private slots:
    void typedPropertyTakesOnlyItsModelType_data();
    void typedPropertyTakesOnlyItsModelType();
    void modelTypesAreUncreatable_data();
    void modelTypesAreUncreatable();
};

void QmlTypesTest::typedPropertyTakesOnlyItsModelType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("given");
    QTest::newRow("playlist") << u"Playlist"_s << u"Playlist"_s;
    QTest::newRow("media item") << u"MediaItem"_s << u"MediaItem"_s;
    QTest::newRow("playlist settings") << u"PlaylistSettings"_s << u"PlaylistSettings"_s;
    QTest::newRow("media item as playlist") << u"Playlist"_s << u"MediaItem"_s;
    QTest::newRow("playlist as settings") << u"PlaylistSettings"_s << u"Playlist"_s;
    QTest::newRow("settings as media item") << u"MediaItem"_s << u"PlaylistSettings"_s;
}

void QmlTypesTest::typedPropertyTakesOnlyItsModelType()
{
    QFETCH(QString, type);
    QFETCH(QString, given);
    const bool takes = type == given;
    // Declared before the probe and the created object, so it outlives the bindings that read it.
    const std::unique_ptr<QObject> other = makeModelObject(given);
    // objectName comes from QObject, so the type must be known as one.
    Component probe(uR"(import QtQml
import Tavrino
QtObject {
    required property QtObject other
    property %1 held: other
    readonly property string heldName: held ? held.objectName : ""
})"_s.arg(type));
    // Mismatched rows compile too: `other` is declared as a plain QtObject, so the type is checked
    // only when the binding runs.
    QVERIFY2(probe.component.isReady(), qPrintable(probe.component.errorString()));

    // Must be set before creation, which runs the binding. The test also fails if the warning
    // never comes. For type Playlist and given MediaItem it reads "Unable to assign
    // tavrino::MediaItem to tavrino::Playlist".
    if (!takes)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"Unable to assign tavrino::%1 to tavrino::%2"_s.arg(given, type)));
    const std::unique_ptr<QObject> object(
        probe.component.createWithInitialProperties({{u"other"_s, QVariant::fromValue(other.get())}}));
    // A refused assignment only warns: the object is still created, `held` stays null and
    // `heldName` falls back to the empty string.
    QVERIFY2(object, qPrintable(probe.component.errorString()));
    QCOMPARE(object->property("held").value<QObject *>(), takes ? other.get() : nullptr);
    QCOMPARE(object->property("heldName").toString(), takes ? u"probe"_s : QString());
}

void QmlTypesTest::modelTypesAreUncreatable_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("reason");
    QTest::newRow("playlist") << u"Playlist"_s << u"Playlists are made by the model store."_s;
    QTest::newRow("media item") << u"MediaItem"_s << u"Media items are made by the model store."_s;
    QTest::newRow("playlist settings") << u"PlaylistSettings"_s << u"Playlist settings are made by the model store."_s;
}

void QmlTypesTest::modelTypesAreUncreatable()
{
    QFETCH(QString, type);
    QFETCH(QString, reason);
    Component probe(u"import Tavrino\n%1 {}\n"_s.arg(type));
    // The error is there without any create call, since compiling already rejects the type.
    QVERIFY(probe.component.isError());
    // Looks for the reason within the text because errorString adds the document's URL and
    // position.
    QVERIFY2(probe.component.errorString().contains(reason), qPrintable(probe.component.errorString()));
}

TAVRINO_GUI_TEST_MAIN(QmlTypesTest)
#include "tst_qmltypes.moc"
