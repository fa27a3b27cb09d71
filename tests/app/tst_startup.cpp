// SPDX-License-Identifier: GPL-3.0-or-later
#include "LaunchedApp.h"
#include "model/Playlist.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "support/TestEnvironment.h"

#include <QThread>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace tavrino;
using namespace tavrino::test;

namespace {

// Launches the program `runs` times over, as many side by side as the machine has cores, and
// hands each launch to `check` once all of its batch have ended. Repeated launches hunt for a
// fault that shows now and then: side by side they meet it as often, and take a fraction of the
// time one after another would. `start` readies the launch's home and starts the process in it.
void launchSideBySide(int runs, const std::function<std::unique_ptr<AppProcess>(const QTemporaryDir &home)> &start,
                      const std::function<void(Launch &launch, int run)> &check)
{
    const int atOnce = std::max(1, QThread::idealThreadCount());
    for (int first = 0; first < runs && !QTest::currentTestFailed(); first += atOnce) {
        std::vector<std::unique_ptr<Launch>> batch;
        for (int run = first; run < std::min(runs, first + atOnce) && !QTest::currentTestFailed(); ++run) {
            auto launch = std::make_unique<Launch>();
            prepareHome(launch->home);
            launch->app = start(launch->home);
            batch.push_back(std::move(launch));
        }
        // The launches of a batch share the cores, so each may take as long as all of them one
        // after another.
        const int timeoutMs = 20000 * int(batch.size());
        for (const std::unique_ptr<Launch> &launch : batch)
            QVERIFY2(launch->app->finished(timeoutMs), qPrintable(launch->app->errors()));
        for (std::size_t i = 0; i < batch.size() && !QTest::currentTestFailed(); ++i)
            check(*batch[i], first + int(i));
    }
}

// Puts `obstacle` in the way of the store in `home`: a directory at its path, a store to keep
// while the disk is full, or a store held by another process (the hold stays in `holders`).
void blockStore(const QTemporaryDir &home, const QString &obstacle,
                std::vector<std::unique_ptr<SqliteDatabase>> &holders)
{
    const QString path = QDir(storeFolder(home)).filePath(ModelContainer::storeFileName());
    if (obstacle == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(path));
    } else if (obstacle == QLatin1String("full")) {
        QVERIFY(storePlaylist(home, QStringLiteral("Bleibt")));
    } else {
        SqliteDatabase &holder = *holders.emplace_back(std::make_unique<SqliteDatabase>());
        QVERIFY(!SqliteDatabase::open(path, holder));
        QVERIFY(
            !holder.execute(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE; CREATE TABLE held(x); BEGIN EXCLUSIVE")));
    }
}

// Where a launch's standard output goes.
QString outputFile(const QTemporaryDir &home)
{
    return home.filePath(QStringLiteral("output.txt"));
}

// Stops the termination probe, which holds its quit until its input ends: a signal, another one
// while it quits when asked, then the end of its input. The probe has ended normally.
void quitProbe(AppProcess &probe, bool signalWhileQuitting = false)
{
    probe.terminate();
    QTRY_VERIFY2_WITH_TIMEOUT(probe.output().contains("quitting"), qPrintable(probe.errors()), 20000);
    if (signalWhileQuitting)
        probe.terminate();
    probe.process().closeWriteChannel();
    QVERIFY(probe.finished());
    QVERIFY2(probe.process().exitStatus() == QProcess::NormalExit, qPrintable(probe.errors()));
}

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void endingAtOnceLeavesNoThreadRunning_data();
    void endingAtOnceLeavesNoThreadRunning();
    void secondLaunchHandsOver();
    void terminationWhileStartingQuits();
    void changeBeforeTerminationIsSaved_data();
    void changeBeforeTerminationIsSaved();
    void failedSaveOnQuittingSaysSoAndFails();
    void unavailableStoreEndsTheProgram_data();
    void unavailableStoreEndsTheProgram();
};

void StartupTest::endingAtOnceLeavesNoThreadRunning_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");
    const QString help = QStringLiteral("  --play <name>");
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << help << QString();
    QTest::newRow("help, short") << QStringList{QStringLiteral("-h")} << 0 << help << QString();
    QTest::newRow("help with Qt's options") << QStringList{QStringLiteral("--help-all")} << 0 << help << QString();
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0 << QStringLiteral("Tavrino ")
                             << QString();
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--gibt-es-nicht")} << 1 << QString()
                                    << QStringLiteral("Tavrino: ");
    QTest::newRow("library without a folder")
        << QStringList{QStringLiteral("--library")} << 1 << QString() << QStringLiteral("Tavrino: ");
    QTest::newRow("play without a name") << QStringList{QStringLiteral("--play")} << 1 << QString()
                                         << QStringLiteral("Tavrino: ");
    QTest::newRow("unknown playlist") << QStringList{QStringLiteral("--play"), QStringLiteral("Gibt es nicht")} << 2
                                      << QString() << QStringLiteral("Tavrino: Es gibt keine Wiedergabeliste");
}

// Paths that end the process before its event loop runs, many times over: a thread still running
// when the process ends crashed it now and then, or cut off its output.
void StartupTest::endingAtOnceLeavesNoThreadRunning()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errors);
    QByteArray firstOutput;
    launchSideBySide(
        15,
        [&](const QTemporaryDir &home) {
            return std::make_unique<AppProcess>(appBinary(), home, arguments,
                                                AppProcess::Setup{.outputFile = outputFile(home)});
        },
        [&](Launch &launch, int run) {
            AppProcess &app = *launch.app;
            const QString runErrors = app.errors();
            QVERIFY2(app.process().exitStatus() == QProcess::NormalExit, qPrintable(runErrors));
            QCOMPARE(app.process().exitCode(), exitCode);
            QVERIFY2(unexpectedLines(runErrors, {errors}).isEmpty(), qPrintable(runErrors));
            QVERIFY2(errors.isEmpty() || runErrors.contains(errors), qPrintable(runErrors));
            QFile file(outputFile(launch.home));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray written = file.readAll();
            QVERIFY2(written.contains(output.toUtf8()), written.constData());
            if (run == 0)
                firstOutput = written;
            QCOMPARE(written, firstOutput);
        });
}

void StartupTest::secondLaunchHandsOver()
{
    QTemporaryDir home;
    prepareHome(home);
    AppProcess first(appBinary(), home);
    // Each launch hands over once the running one has made its last window: one still making it
    // answers late, and a machine under load would make the launch give up on it.
    const auto windowsOpen = [&first](int count) {
        return first.errors().contains(QStringLiteral("Main window opened, %1 open").arg(count));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(windowsOpen(1), qPrintable(first.errors()), 30000);

    // Many times over: a launch that hands over ends at once, and a thread still running then
    // crashed it now and then. One after another: the running one makes one window at a time.
    for (int run = 1; run <= 10; ++run) {
        AppProcess second(appBinary(), home);
        QVERIFY(second.finished());
        QVERIFY2(second.process().exitStatus() == QProcess::NormalExit, qPrintable(second.errors()));
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY2(unexpectedLines(second.errors(), {QStringLiteral("Tavrino is already running")}).isEmpty(),
                 qPrintable(second.errors()));
        QTRY_COMPARE_WITH_TIMEOUT(first.errors().count(QStringLiteral("Another launch asked for a new window")), run,
                                  10000);
        QTRY_VERIFY2_WITH_TIMEOUT(windowsOpen(run + 1), qPrintable(first.errors()), 30000);
    }
    QCOMPARE(first.process().state(), QProcess::Running);

    first.terminate();
    QVERIFY(first.finished());
    QCOMPARE(first.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.process().exitCode(), 0);
}

// A termination signal while the app starts, before its event loop runs, is kept until then:
// the app quits as on a later one, and leaves no lock behind.
void StartupTest::terminationWhileStartingQuits()
{
    QTemporaryDir home;
    prepareHome(home);
    AppProcess app(appBinary(), home);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lockFile(home)), 20000);
    app.terminate();
    QVERIFY(app.finished());
    QVERIFY2(app.process().exitStatus() == QProcess::NormalExit, qPrintable(app.errors()));
    QCOMPARE(app.process().exitCode(), 0);
    QVERIFY(!QFile::exists(lockFile(home)));
    QVERIFY(!QFile::exists(QDir(storeFolder(home)).filePath(ModelContainer::storeFileName() + QStringLiteral("-wal"))));
}

void StartupTest::changeBeforeTerminationIsSaved_data()
{
    QTest::addColumn<bool>("signalWhileQuitting");
    QTest::newRow("one signal") << false;
    QTest::newRow("another signal while quitting") << true;
}

void StartupTest::changeBeforeTerminationIsSaved()
{
    QFETCH(bool, signalWhileQuitting);
    QTemporaryDir home;
    prepareHome(home);
    AppProcess probe(QStringLiteral(TAVRINO_TERMINATION_PROBE), home, {QStringLiteral("Kurz vor dem Ende")});
    QTRY_VERIFY2_WITH_TIMEOUT(probe.output().contains("changed"), qPrintable(probe.errors()), 20000);
    // Well inside the autosave's quiet time: only the save on the way out can keep the change.
    QTest::qWait(100);
    quitProbe(probe, signalWhileQuitting);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(probe.process().exitCode(), 0);
    QVERIFY(!QFile::exists(lockFile(home)));

    StoreReader store(home);
    QVERIFY(store.context());
    QStringList names;
    for (const Playlist *playlist : store.context()->fetch<Playlist>())
        names << playlist->name();
    names.sort();
    // The second one stands for the states of the shows, saved after the event loop.
    QCOMPARE(names, (QStringList{QStringLiteral("Kurz vor dem Ende"), QStringLiteral("Kurz vor dem Ende danach")}));
}

// The disk fills while the program runs: the change made since cannot be saved on the way out.
// The program says so in one line with the reason and ends with a failure; what was stored
// before stays.
void StartupTest::failedSaveOnQuittingSaysSoAndFails()
{
    QTemporaryDir home;
    prepareHome(home);
    QVERIFY(storePlaylist(home, QStringLiteral("Bleibt")));
    AppProcess probe(QStringLiteral(TAVRINO_TERMINATION_PROBE), home,
                     {QStringLiteral("Geht verloren"), QStringLiteral("--disk-fills")});
    QTRY_VERIFY2_WITH_TIMEOUT(probe.output().contains("changed"), qPrintable(probe.errors()), 20000);
    quitProbe(probe);
    if (QTest::currentTestFailed())
        return;
    const QString errors = probe.errors();
    QCOMPARE(probe.process().exitCode(), 1);
    // The automatic saving may have tried before the quit, on a slow machine, and logged it.
    QCOMPARE(unexpectedLines(errors, {QStringLiteral("Saving the store failed: ")}),
             QStringList{QStringLiteral("Tavrino konnte die letzten Änderungen nicht speichern: Die "
                                        "Datenbankdatei hat die vom System erlaubte Größe erreicht.")});
    QVERIFY(!QFile::exists(lockFile(home)));

    StoreReader store(home);
    QVERIFY(store.context());
    const QList<Playlist *> playlists = store.context()->fetch<Playlist>();
    QCOMPARE(playlists.size(), 1);
    QCOMPARE(playlists.first()->name(), QStringLiteral("Bleibt"));
}

void StartupTest::unavailableStoreEndsTheProgram_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("a directory at the store's path") << QStringLiteral("directory");
    QTest::newRow("held by another process") << QStringLiteral("locked");
    QTest::newRow("a full disk") << QStringLiteral("full");
}

void StartupTest::unavailableStoreEndsTheProgram()
{
    QFETCH(QString, obstacle);
    const bool full = obstacle == QLatin1String("full");
    // Per launch, in the order they start: the store as it was before, and the other process's
    // hold on it.
    QList<QStringList> before;
    std::vector<std::unique_ptr<SqliteDatabase>> holders;

    // Many times over: a thread still running when the program ends at once crashed it now and
    // then.
    launchSideBySide(
        10,
        [&](const QTemporaryDir &home) -> std::unique_ptr<AppProcess> {
            blockStore(home, obstacle, holders);
            before.append(QDir(storeFolder(home)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot));
            return std::make_unique<AppProcess>(appBinary(), home, QStringList(),
                                                AppProcess::Setup{.noFileSpace = full});
        },
        [&](Launch &launch, int run) {
            AppProcess &app = *launch.app;
            QVERIFY2(app.process().exitStatus() == QProcess::NormalExit, qPrintable(app.errors()));
            QCOMPARE(app.process().exitCode(), 1);
            // The line carries the application's log subsystem and the component's category, and
            // nothing else is said.
            const QStringList fatal = app.errors().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QVERIFY2(fatal.size() == 1, qPrintable(app.errors()));
            QVERIFY2(fatal.first().startsWith(QStringLiteral(
                         "org.tavrino.Tavrino [App] critical: Could not create ModelContainer after store reset: ")),
                     qPrintable(app.errors()));
            QStringList after = QDir(storeFolder(launch.home)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            after.removeAll(ModelContainer::storeFileName() + QStringLiteral(".lock"));
            QCOMPARE(after, before.value(run));
            if (full) {
                // No other process holds the lock: the message gives the system's reason (the
                // test's stand-in for a full disk is a file size limit of zero).
                QVERIFY2(fatal.first().contains(lockFile(launch.home))
                             && fatal.first().contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
                         qPrintable(fatal.first()));
                StoreReader store(launch.home);
                QVERIFY(store.context());
                QCOMPARE(store.context()->fetch<Playlist>().size(), 1);
            }
        });
}

TAVRINO_TEST_MAIN(StartupTest)
#include "tst_startup.moc"
