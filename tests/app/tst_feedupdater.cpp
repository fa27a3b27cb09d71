// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocalHttpServer.h"
#include "platform/system/FeedUpdater.h"
#include "support/FakeScheduler.h"
#include "support/TestEnvironment.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;
using namespace tavrino;
using Outcome = UpdateCheckReport::Outcome;

// Checks FeedUpdater at two depths. The evaluatesFeed and acceptsOnlySafeAddresses tables call its
// static functions directly, while the other tests build an updater through Harness and mostly run
// it against an HTTP server inside the test. Signal spies record what the updater reports, and
// must exist before start() so that early signals are counted. Network replies arrive in real time
// through the event loop, whereas the time-out runs on a fake clock that the test advances itself.
// Settings outlive an updater, so init() clears them before each test and data row.
Q_DECLARE_METATYPE(tavrino::UpdateCheckReport::Outcome)

namespace {

// These texts are compared exactly with the report's message, so rewording one in the updater
// means changing it here too.
const QString tooSlow = QStringLiteral("Der Update-Server hat nicht rechtzeitig geantwortet.");
const QString tooLarge = QStringLiteral("Die Update-Informationen sind größer als erlaubt.");
const QString invalid = QStringLiteral("Die Update-Informationen sind ungültig.");
const QString unreachable = QStringLiteral("Der Update-Server ist nicht erreichbar.");

// The default page is an https address, so a row that passes only a version differs from the
// others in nothing but that version.
QByteArray feed(const QByteArray &version, const QByteArray &page = "https://tavrino.example.org/download")
{
    return R"({"version": ")" + version + R"(", "downloadPage": ")" + page + R"("})";
}

} // namespace

class FeedUpdaterTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void evaluatesFeed_data();
    void evaluatesFeed();
    void acceptsOnlySafeAddresses_data();
    void acceptsOnlySafeAddresses();
    void cannotCheckWithoutUsableFeed_data();
    void cannotCheckWithoutUsableFeed();
    void checksAgainstServer_data();
    void checksAgainstServer();
    void slowFeedTimesOutWithoutBlocking();
    void automaticCheckRunsAtStartOnlyWhenTurnedOn();

private:
    struct Harness
    {
        explicit Harness(QUrl feedUrl, QString installed = QStringLiteral("1.2.0"))
        {
            FeedUpdater::Options options;
            options.feedUrl = std::move(feedUrl);
            options.installedVersion = std::move(installed);
            // The test server speaks plain http on the local machine, which the updater refuses as
            // a feed address unless this is set.
            options.allowLoopbackHttp = true;
            // Small enough for a test reply to exceed: the feeds built by feed() fit easily, the
            // 5000 spaces in checksAgainstServer_data() do not.
            options.maxFeedBytes = 1024;
            // Counted on the fake scheduler, so ten seconds pass only when a test advances it.
            options.timeout = 10s;
            updater = std::make_unique<FeedUpdater>(scheduler, options);
        }

        // The order of these members matters: the scheduler is built on the clock and the updater
        // on the scheduler, and destruction runs the other way round, so the updater goes first.
        test::FakeClock clock;
        test::FakeScheduler scheduler{clock};
        std::unique_ptr<FeedUpdater> updater;
    };
};

void FeedUpdaterTest::init()
{
    QSettings().clear();
}

void FeedUpdaterTest::evaluatesFeed_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("message");

    // Compared as text, "1.10.0" would sort before "1.2.0" because '1' is less than '2'. Only a
    // comparison by number, 10 against 2, finds the update.
    QTest::newRow("newer") << feed("1.10.0") << Outcome::updateAvailable
                           << QStringLiteral("Version 1.10.0 ist verfügbar, installiert ist Version 1.2.0.");
    QTest::newRow("same") << feed("1.2.0") << Outcome::upToDate
                          << QStringLiteral("Version 1.2.0 ist die neueste Version.");
    // The message names the installed version as 1.2.0, not the feed's shorter spelling.
    QTest::newRow("same with trailing zero")
        << feed("1.2") << Outcome::upToDate << QStringLiteral("Version 1.2.0 ist die neueste Version.");
    QTest::newRow("older") << feed("1.1.9") << Outcome::upToDate
                           << QStringLiteral("Version 1.2.0 ist die neueste Version.");
    QTest::newRow("not json") << QByteArray("<html>") << Outcome::failed << invalid;
    QTest::newRow("json array") << QByteArray("[1]") << Outcome::failed << invalid;
    // Reading only the leading 2.0.0 would announce an update, so this row demands that the whole
    // text be a version.
    QTest::newRow("version with suffix") << feed("2.0.0-beta") << Outcome::failed << invalid;
    QTest::newRow("version as number") << QByteArray(R"({"version": 2, "downloadPage": "https://a.example/"})")
                                       << Outcome::failed << invalid;
    // The version alone would be newer, but without a page to open the whole feed counts as
    // invalid.
    QTest::newRow("no download page") << QByteArray(R"({"version": "2.0"})") << Outcome::failed << invalid;
    QTest::newRow("plain http page") << feed("2.0", "http://tavrino.example.org/") << Outcome::failed << invalid;
    QTest::newRow("script page") << feed("2.0", "javascript:alert(1)") << Outcome::failed << invalid;
    QTest::newRow("page with password") << feed("2.0", "https://user:pw@tavrino.example.org/") << Outcome::failed
                                        << invalid;
}

void FeedUpdaterTest::evaluatesFeed()
{
    QFETCH(QByteArray, body);
    QFETCH(Outcome, outcome);
    QFETCH(QString, message);

    const UpdateCheckReport report = FeedUpdater::evaluateFeed(body, QStringLiteral("1.2.0"), false);
    QCOMPARE(report.outcome, outcome);
    QCOMPARE(report.message, message);
    // The feeds in the "same" and "older" rows carry a valid page too, yet the report must leave
    // it out unless there is an update to fetch.
    QCOMPARE(report.downloadPage.isValid(), outcome == Outcome::updateAvailable);
}

void FeedUpdaterTest::acceptsOnlySafeAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("loopbackAllowed");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("https") << "https://tavrino.example.org/feed.json" << false << true;
    // Loopback is allowed here on purpose: the permission must not extend to other hosts.
    QTest::newRow("http") << "http://tavrino.example.org/feed.json" << true << false;
    QTest::newRow("http loopback, not allowed") << "http://127.0.0.1:8080/feed.json" << false << false;
    QTest::newRow("http loopback, allowed") << "http://127.0.0.1:8080/feed.json" << true << true;
    QTest::newRow("http loopback v6, allowed") << "http://[::1]:8080/feed.json" << true << true;
    QTest::newRow("file") << "file:///etc/passwd" << true << false;
    QTest::newRow("no host") << "https:///feed.json" << false << false;
    QTest::newRow("empty") << "" << true << false;
}

void FeedUpdaterTest::acceptsOnlySafeAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, loopbackAllowed);
    QFETCH(bool, accepted);
    QCOMPARE(FeedUpdater::isAcceptedUrl(QUrl(url), loopbackAllowed), accepted);
}

// Each row breaks one precondition: no address, plain http to a host that is not loopback, or an
// installed version that cannot be compared.
void FeedUpdaterTest::cannotCheckWithoutUsableFeed_data()
{
    QTest::addColumn<QString>("feedUrl");
    QTest::addColumn<QString>("installed");

    QTest::newRow("no feed") << QString() << "1.2.0";
    QTest::newRow("plain http") << "http://tavrino.example.org/feed.json"
                                << "1.2.0";
    QTest::newRow("installed version unreadable") << "https://tavrino.example.org/feed.json"
                                                  << "eins";
}

void FeedUpdaterTest::cannotCheckWithoutUsableFeed()
{
    QFETCH(QString, feedUrl);
    QFETCH(QString, installed);
    Harness harness{QUrl(feedUrl), installed};
    QSignalSpy started(harness.updater.get(), &Updater::checkStarted);

    // Both ways of starting a check are tried, and neither may announce one.
    harness.updater->start();
    harness.updater->checkForUpdates();

    QVERIFY(!harness.updater->canCheckForUpdates());
    QCOMPARE(started.count(), 0);
}

void FeedUpdaterTest::checksAgainstServer_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("message");

    // The download page is plain http as well and passes because the harness allows loopback
    // addresses.
    QTest::newRow("newer version") << test::LocalHttpServer::response(200, feed("1.3.0", "http://127.0.0.1/dl"))
                                   << Outcome::updateAvailable
                                   << QStringLiteral("Version 1.3.0 ist verfügbar, installiert ist Version 1.2.0.");
    QTest::newRow("current version") << test::LocalHttpServer::response(200, feed("1.2.0")) << Outcome::upToDate
                                     << QStringLiteral("Version 1.2.0 ist die neueste Version.");
    QTest::newRow("malformed") << test::LocalHttpServer::response(200, "{\"version\": ") << Outcome::failed << invalid;
    // The body is valid JSON but the status decides, so the message is about reaching the server
    // and not about the content.
    QTest::newRow("not found") << test::LocalHttpServer::response(404, "{}") << Outcome::failed << unreachable;
    // Only one byte of body follows, so the limit can be exceeded only by the announced length.
    QTest::newRow("announced too large") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 50000000\r\n\r\n{")
                                         << Outcome::failed << tooLarge;
    // With no length announced, the limit must be applied to the bytes received. Leading spaces
    // are legal JSON, so without the limit this reply would be read as an update to 1.3.0.
    QTest::newRow("too large without length")
        << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + QByteArray(5000, ' ') + feed("1.3.0"))
        << Outcome::failed << tooLarge;
}

void FeedUpdaterTest::checksAgainstServer()
{
    QFETCH(QByteArray, reply);
    QFETCH(Outcome, outcome);
    QFETCH(QString, message);
    test::LocalHttpServer server;
    server.reply = reply;
    Harness harness{server.url()};
    QSignalSpy started(harness.updater.get(), &Updater::checkStarted);
    QSignalSpy finished(harness.updater.get(), &Updater::checkFinished);
    QSignalSpy canCheck(harness.updater.get(), &Updater::canCheckForUpdatesChanged);

    harness.updater->start();
    QVERIFY(harness.updater->canCheckForUpdates());
    harness.updater->checkForUpdates();
    QVERIFY(!harness.updater->canCheckForUpdates());
    // A second request during a running check must be ignored; the counts of one start and one
    // server request below prove it.
    harness.updater->checkForUpdates();

    QVERIFY(finished.wait(5000));
    QCOMPARE(started.count(), 1);
    QCOMPARE(server.requests, 1);
    const auto report = finished.first().at(0).value<UpdateCheckReport>();
    QCOMPARE(report.outcome, outcome);
    QCOMPARE(report.message, message);
    // The flag is true for a check asked for through checkForUpdates() and false for the automatic
    // one at start.
    QCOMPARE(finished.first().at(1).toBool(), true);
    QVERIFY(harness.updater->canCheckForUpdates());
    // Three changes: true after start(), false while the check runs, true again once it has
    // finished.
    QCOMPARE(canCheck.count(), 3);
    QCOMPARE(canCheck.last().at(0).toBool(), true);
}

void FeedUpdaterTest::slowFeedTimesOutWithoutBlocking()
{
    test::LocalHttpServer server;
    server.silent = true;
    Harness harness{server.url()};
    QSignalSpy finished(harness.updater.get(), &Updater::checkFinished);
    QSignalSpy received(&server, &test::LocalHttpServer::requestReceived);

    harness.updater->start();
    harness.updater->checkForUpdates();
    // The request must have reached the server before time moves, so that the time-out strikes a
    // check that is really waiting for its answer.
    QVERIFY(received.wait(5000));
    // Nine of the ten seconds must change nothing; the one added next reaches the limit exactly.
    harness.scheduler.advance(9s);
    QCOMPARE(finished.count(), 0);
    harness.scheduler.advance(1s);

    // Polls with the event loop running, since the end of the check need not be reported inside
    // advance().
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).value<UpdateCheckReport>().message, tooSlow);
    QVERIFY(harness.updater->canCheckForUpdates());
}

void FeedUpdaterTest::automaticCheckRunsAtStartOnlyWhenTurnedOn()
{
    test::LocalHttpServer server;
    server.reply = test::LocalHttpServer::response(200, feed("1.2.0"));
    {
        // The inner block destroys the first updater, so only stored settings can carry the choice
        // over to the second.
        Harness harness{server.url()};
        QVERIFY(!harness.updater->automaticallyChecksForUpdates());
        QSignalSpy started(harness.updater.get(), &Updater::checkStarted);
        harness.updater->start();
        QCOMPARE(started.count(), 0);
        harness.updater->setAutomaticallyChecksForUpdates(true);
    }
    Harness relaunched{server.url()};
    QVERIFY(relaunched.updater->automaticallyChecksForUpdates());
    QSignalSpy started(relaunched.updater.get(), &Updater::checkStarted);
    QSignalSpy finished(relaunched.updater.get(), &Updater::checkFinished);
    relaunched.updater->start();
    // Checked without waiting: start() itself has to begin the automatic check.
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.first().at(0).toBool(), false);
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.first().at(1).toBool(), false);
}

TAVRINO_TEST_MAIN(FeedUpdaterTest)
#include "tst_feedupdater.moc"
