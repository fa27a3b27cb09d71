// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QtTest>

// The real program: a second launch hands over to the running one and ends, and the running
// one then shows two main windows.
class AppProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void secondLaunchOpensWindowInFirstProcess();
    void playingAnUnknownPlaylistEndsWithAMessage();
};

void AppProcessTest::secondLaunchOpensWindowInFirstProcess()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("App.info=true"));
    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray log;
    connect(&first, &QProcess::readyRead, this, [&] { log += first.readAll(); });
    first.start(QStringLiteral(TAVRINO_APP_BINARY), {});
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("Main window opened, 1 open"), 20000);

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(TAVRINO_APP_BINARY), {});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("Main window opened, 2 open"), 20000);
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    QVERIFY(first.waitForFinished(20000));
    QCOMPARE(first.exitCode(), 0);
}

void AppProcessTest::playingAnUnknownPlaylistEndsWithAMessage()
{
    QProcess app;
    app.start(QStringLiteral(TAVRINO_APP_BINARY), {QStringLiteral("--play"), QStringLiteral("Gibt es nicht")});
    QVERIFY(app.waitForFinished(20000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 2);
    const QString errors = QString::fromUtf8(app.readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("Tavrino: Es gibt keine Wiedergabeliste mit dem Namen „Gibt es nicht“.\n")),
             qPrintable(errors));
}

TAVRINO_TEST_MAIN(AppProcessTest)
#include "tst_appprocess.moc"
