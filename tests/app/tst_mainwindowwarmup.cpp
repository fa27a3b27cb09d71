// SPDX-License-Identifier: GPL-3.0-or-later
// The warm-ups run as the application runs them: started as the process starts, with the first
// main window made while they still run, so their engine and the windows' engine load the same
// modules side by side. Each warm-up happens once per process, so this test has a process of its
// own.
#include "FakeFolderChooser.h"
#include "app/frame/WindowManager.h"
#include "app/startup/MainWindowWarmUp.h"
#include "app/startup/ProcessWarmUp.h"
#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "support/FakePhotoLibrary.h"
#include "support/FakeUpdater.h"
#include "support/TemporaryStore.h"
#include "support/TestEnvironment.h"

#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickStyle>
#include <QThreadPool>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

using namespace Qt::StringLiterals;
using namespace tavrino;

namespace {

// The application frame over a fake library with one playlist.
struct Frame
{
    Frame()
    {
        library.setAuthorizationStatus(AuthorizationStatus::authorized);
        store.context().insert(new Playlist(u"Urlaub"_s, {}, store.clock));
        engine.addImportPath(u"qrc:/qt/qml"_s);
        windows = std::make_unique<WindowManager>(WindowManager::Dependencies{
            engine, store.context(), library, updater, chooser, AppMetadata::load(AppMetadata::mainBundleInfo())});
    }

    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    FakePhotoLibrary library{scheduler};
    test::TemporaryStore store{ModelSchema::schema()};
    QQmlEngine engine;
    test::FakeUpdater updater;
    test::FakeFolderChooser chooser;
    std::unique_ptr<WindowManager> windows;
};

} // namespace

class MainWindowWarmUpTest : public QObject
{
    Q_OBJECT

private slots:
    void windowsOpenWhileAndAfterTheWarmUpsRun();
    // The windows go after the test, where closing them may warn as it does anywhere.
    void cleanupTestCase() { m_frame.reset(); }

private:
    std::unique_ptr<Frame> m_frame;
};

void MainWindowWarmUpTest::windowsOpenWhileAndAfterTheWarmUpsRun()
{
    // Nothing the warm-ups do may be worth a warning, on their threads or the windows'.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    QQuickStyle::setStyle(u"Fusion"_s);
    ProcessWarmUp::start();
    MainWindowWarmUp::start();
    m_frame = std::make_unique<Frame>();

    const auto opensWithItsPlaylist = [this] {
        QQuickWindow *window = m_frame->windows->openMainWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *list = window->findChild<QQuickItem *>(u"playlistList"_s);
        QVERIFY(list);
        QTRY_COMPARE(list->property("count").toInt(), 1);
    };
    opensWithItsPlaylist();
    QThreadPool::globalInstance()->waitForDone();
    opensWithItsPlaylist();
    QCOMPARE(QQuickStyle::name(), u"Fusion"_s);
    // The windows' menus and dialogs are made in their idle time; they are complete before the
    // engine goes.
    QTRY_COMPARE(m_frame->engine.incubationController()->incubatingObjectCount(), 0);
}

TAVRINO_GUI_TEST_MAIN(MainWindowWarmUpTest)
#include "tst_mainwindowwarmup.moc"
