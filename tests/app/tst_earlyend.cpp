// SPDX-License-Identifier: GPL-3.0-or-later
#include "LaunchedApp.h"
#include "app/startup/DisplayAbsence.h"
#include "support/PrivateXServer.h"
#include "support/TestEnvironment.h"

#include <QTimer>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::test;

namespace {

// Launches side by side, so that many runs cost the time of a few.
constexpr int launchesAtOnce = 3;

struct Outcome
{
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray output;
    QString errors;
};

// Waits for the launch to end and reads what it left.
Outcome outcomeOf(AppProcess &app)
{
    Outcome outcome;
    // A launch may have ended already while the test's event loop ran.
    if (app.process().state() != QProcess::NotRunning && !app.finished(60000))
        return outcome;
    outcome.status = app.process().exitStatus();
    outcome.exitCode = app.process().exitCode();
    outcome.output = app.output();
    outcome.errors = app.errors();
    return outcome;
}

} // namespace

class EarlyEndTest : public QObject
{
    Q_OBJECT

private slots:
    void displayIsNamed_data();
    void displayIsNamed();
    void launchWithoutDisplay_data();
    void launchWithoutDisplay();
    void terminationSoonAfterLaunch_data();
    void terminationSoonAfterLaunch();
};

void EarlyEndTest::displayIsNamed_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("named");

    QTest::newRow("nothing") << QStringList{} << QStringList{u"--help"_s} << false;
    QTest::newRow("X display") << QStringList{u"DISPLAY"_s} << QStringList{} << true;
    QTest::newRow("Wayland display") << QStringList{u"WAYLAND_DISPLAY"_s} << QStringList{} << true;
    QTest::newRow("platform chosen") << QStringList{u"QT_QPA_PLATFORM"_s} << QStringList{} << true;
    QTest::newRow("-platform") << QStringList{} << QStringList{u"-platform"_s, u"offscreen"_s} << true;
    QTest::newRow("--platform") << QStringList{} << QStringList{u"--platform"_s, u"offscreen"_s} << true;
    QTest::newRow("-display") << QStringList{} << QStringList{u"-display"_s, u":3"_s} << true;
    QTest::newRow("-platform without a value") << QStringList{} << QStringList{u"-platform"_s} << false;
    QTest::newRow("a playlist named -display") << QStringList{} << QStringList{u"--play"_s, u"-display"_s} << false;
}

void EarlyEndTest::displayIsNamed()
{
    QFETCH(QStringList, variables);
    QFETCH(QStringList, arguments);
    QFETCH(bool, named);
    QProcessEnvironment environment;
    environment.insert(u"HOME"_s, u"/home/somebody"_s);
    environment.insert(u"DISPLAY"_s, QString());
    for (const QString &variable : variables)
        environment.insert(variable, u"x"_s);
    QCOMPARE(!DisplayAbsence::noneNamed(QStringList{u"tavrino"_s} + arguments, environment), named);
}

void EarlyEndTest::launchWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // Empty: the launch prints what it prints with a display.
    QTest::addColumn<QString>("errors");

    QTest::newRow("help") << QStringList{u"--help"_s} << 0 << QString();
    QTest::newRow("help with Qt's options") << QStringList{u"--help-all"_s} << 0 << QString();
    QTest::newRow("version") << QStringList{u"--version"_s} << 0 << QString();
    QTest::newRow("unknown option") << QStringList{u"--gibt-es-nicht"_s} << 1 << QString();
    QTest::newRow("library without a folder") << QStringList{u"--library"_s} << 1 << QString();
    const QString
        noDisplay = u"Tavrino: Kein Bildschirm gefunden (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt).\n"_s;
    QTest::newRow("start") << QStringList{} << 1 << noDisplay;
    QTest::newRow("show") << QStringList{u"--play"_s, u"Abend"_s} << 1 << noDisplay;
}

// Without any display the options are answered as with one, and a start ends with one line:
// the application object was made before the options were read, and the window system's plugin
// ended the process with abort() while it was made.
void EarlyEndTest::launchWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, errors);
    QTemporaryDir home;
    prepareHome(home);

    Outcome expected{QProcess::NormalExit, exitCode, {}, errors};
    if (errors.isEmpty()) {
        AppProcess withDisplay(appBinary(), home, arguments);
        expected = outcomeOf(withDisplay);
        QCOMPARE(expected.status, QProcess::NormalExit);
        QCOMPARE(expected.exitCode, exitCode);
    }
    std::vector<std::unique_ptr<AppProcess>> launches;
    for (int launch = 0; launch < launchesAtOnce; ++launch)
        launches.push_back(
            std::make_unique<AppProcess>(appBinary(), home, arguments, AppProcess::Setup{.noDisplay = true}));
    for (const std::unique_ptr<AppProcess> &launch : launches) {
        const Outcome outcome = outcomeOf(*launch);
        QVERIFY2(outcome.status == QProcess::NormalExit, qPrintable(outcome.errors));
        QCOMPARE(outcome.exitCode, expected.exitCode);
        QCOMPARE(outcome.output, expected.output);
        QCOMPARE(outcome.errors, expected.errors);
    }
}

void EarlyEndTest::terminationSoonAfterLaunch_data()
{
    QTest::addColumn<int>("afterWindowMs");

    // Counted from the main window's opening, which takes from a few tenths of a second to
    // seconds: its menus and dialogs are then made in the window's idle time.
    QTest::newRow("as the main window opens") << 0;
    QTest::newRow("while its parts are made") << 300;
}

// A SIGTERM soon after the launch ends the program cleanly: the menus and dialogs still being
// made in the main window's idle time left the engine warning that they were unfinished.
void EarlyEndTest::terminationSoonAfterLaunch()
{
    QFETCH(int, afterWindowMs);
    const PrivateXServer server({1280, 800});
    QVERIFY(!server.display().isEmpty());

    std::vector<std::unique_ptr<Launch>> launches;
    for (int launch = 0; launch < launchesAtOnce; ++launch) {
        const QTemporaryDir &home = launches.emplace_back(std::make_unique<Launch>())->home;
        prepareHome(home);
        // The playlist screens, with their menus and dialogs, show once a library is there.
        QVERIFY(QDir().mkpath(home.filePath(u"library"_s)));
        launches.back()->app = std::make_unique<AppProcess>(appBinary(), home,
                                                            QStringList{u"--library"_s, home.filePath(u"library"_s)},
                                                            AppProcess::Setup{.display = server.display()});
    }
    // Each launch gets its signal that long after its own window opened.
    int signalled = 0;
    for (const std::unique_ptr<Launch> &launch : launches) {
        AppProcess *app = launch->app.get();
        QObject::connect(&app->process(), &QProcess::readyReadStandardError, &app->process(),
                         [app, afterWindowMs, &signalled, opened = false]() mutable {
                             if (opened || !app->errors().contains(u"Main window opened"_s))
                                 return;
                             opened = true;
                             QTimer::singleShot(afterWindowMs, Qt::PreciseTimer, &app->process(), [app, &signalled] {
                                 app->terminate();
                                 ++signalled;
                             });
                         });
    }
    QTRY_COMPARE_WITH_TIMEOUT(signalled, launchesAtOnce, 60000);
    for (const std::unique_ptr<Launch> &launch : launches) {
        const Outcome outcome = outcomeOf(*launch->app);
        QVERIFY2(outcome.status == QProcess::NormalExit, qPrintable(outcome.errors));
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(unexpectedLines(outcome.errors, {u"org.tavrino.Tavrino [App] info: "_s}).isEmpty(),
                 qPrintable(outcome.errors));
    }
}

TAVRINO_TEST_MAIN(EarlyEndTest)
#include "tst_earlyend.moc"
