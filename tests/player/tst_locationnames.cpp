// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/LocationNameService.h"
#include "support/FakeReverseGeocoder.h"
#include "support/FakeScheduler.h"
#include "support/TestEnvironment.h"

#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>

using namespace std::chrono_literals;
using namespace tavrino;
using Result = ReverseGeocoding::Result;

// Lets the data tables hold a GeoCoordinate in a QVariant. The macro has to stand at global scope,
// hence the qualified name.
Q_DECLARE_METATYPE(tavrino::GeoCoordinate)

namespace {

// This place and the next one both round to 48.14, 11.58.
const GeoCoordinate munich{48.1372, 11.5754};
const GeoCoordinate munichNearby{48.1449, 11.5801}; // same 0.01-degree cell as `munich`
const GeoCoordinate hamburg{53.5511, 9.9937};
const GeoCoordinate vienna{48.2082, 16.3738};
const GeoCoordinate zurich{47.3769, 8.5417};

// The name is empty both while an asker waits and when it was answered without a name; done tells
// the two apart.
struct Answer
{
    bool done = false;
    std::optional<QString> name;
};

// The place and the answer are taken by value, so the coroutine keeps its own copies while it is
// suspended. A reference to the caller's variables could dangle by the time the name arrives.
QCoro::Task<> collect(LocationNameService &service, GeoCoordinate at, LocationNameService::Owner owner,
                      std::shared_ptr<Answer> answer)
{
    answer->name = co_await service.placeName(at.latitude, at.longitude, owner);
    answer->done = true;
}

// A service over the fake geocoder, which knows the four cities by name, on a hand-driven clock.
struct Fixture
{
    explicit Fixture(Duration minInterval = 1s, Duration backoff = 30s)
        : service(geocoder, scheduler, clock, minInterval, backoff)
    {
        // A place with no answer set here is still looked up, but has no name. That is different
        // from a failed lookup.
        geocoder.setAnswer(munich, Result::found(QStringLiteral("München, Bayern")));
        geocoder.setAnswer(hamburg, Result::found(QStringLiteral("Hamburg, Hamburg")));
        geocoder.setAnswer(vienna, Result::found(QStringLiteral("Wien, Wien")));
        geocoder.setAnswer(zurich, Result::found(QStringLiteral("Zürich, Kanton Zürich")));
    }

    std::shared_ptr<Answer> ask(GeoCoordinate at, LocationNameService::Owner owner = nullptr)
    {
        auto answer = std::make_shared<Answer>();
        // The task is not kept: a QCoro task starts at once and runs on after its handle is gone.
        // If the name is cached or the geocoder has no latency, the answer is already filled in
        // when ask() returns.
        collect(service, at, owner, answer);
        return answer;
    }

    // Milliseconds since the fixture was made.
    QList<qint64> requestStarts() const
    {
        QList<qint64> starts;
        for (const auto &call : geocoder.calls())
            starts << std::chrono::duration_cast<std::chrono::milliseconds>(call.startedAt - origin).count();
        return starts;
    }

    // In the order the requests went out, with a place listed again when it was requested again.
    QList<GeoCoordinate> requested() const
    {
        QList<GeoCoordinate> places;
        for (const auto &call : geocoder.calls())
            places << call.coordinate;
        return places;
    }

    // Declared in order of use: the origin reads the clock, and the service refers to everything
    // above it. Coming last, the service is also destroyed first.
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    test::FakeReverseGeocoder geocoder{scheduler, clock};
    const Duration origin = clock.monotonicNow();
    LocationNameService service;
};

} // namespace

// Waiting lookups move on only when a test advances the scheduler or lets it run until idle. The
// last test is the exception; it uses the shared service and real time.
class LocationNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void keyRoundsToTwoDecimals_data();
    void keyRoundsToTwoDecimals();
    void asksForOnePlaceShareOneRequest();
    void requestsRunOneAtATimeAtTheInterval_data();
    void requestsRunOneAtATimeAtTheInterval();
    void failureBacksOffButCachedNamesStillAnswer_data();
    void failureBacksOffButCachedNamesStillAnswer();
    void failureStopsLookupsAlreadyQueued();
    void noNameIsNeitherCachedNorABackoff();
    void shownPlaceGoesBeforePrefetches_data();
    void shownPlaceGoesBeforePrefetches();
    void prefetchSkipsCachedPlaces();
    void invalidCoordinatesAreNeverLookedUp();
    void cancelAllLetsTheSentRequestFinish();
    void cancelAllEndsAnIntervalWaitAtOnce();
    void afterCancelLookupsStillRunOneAtATime();
    void cancelOfOneOwnerLeavesTheOthers();
    void withdrawnLookupLeavesTheNewerEntry();
    void destroyedServiceReleasesItsAskers();
    void sharedServiceNamesRealPlaces();
};

void LocationNamesTest::keyRoundsToTwoDecimals_data()
{
    QTest::addColumn<double>("latitude1");
    QTest::addColumn<double>("longitude1");
    QTest::addColumn<double>("latitude2");
    QTest::addColumn<double>("longitude2");
    QTest::addColumn<bool>("same");
    // The first pair rounds to 48.14, 11.58 on both sides. In the next row 48.1472 rounds to
    // 48.15, so the keys differ although the places are closer than one cell.
    QTest::newRow("one cell in Munich") << 48.1372 << 11.5754 << 48.1449 << 11.5801 << true;
    QTest::newRow("neighbouring cells") << 48.1372 << 11.5754 << 48.1472 << 11.5754 << false;
    // Zero has one key whatever its sign; otherwise one cell around the equator or the zero
    // meridian would be looked up twice.
    QTest::newRow("negative zero") << -0.0 << -0.0 << 0.0 << 0.0 << true;
    QTest::newRow("rounds to zero from below") << -0.004 << -0.001 << 0.0 << 0.0 << true;
    // 0.125 is exact in binary, so this is a true half and not a value slightly beside it.
    QTest::newRow("halves away from zero") << 0.125 << -0.125 << 0.13 << -0.13 << true;
    QTest::newRow("sign matters") << 10.0 << 20.0 << -10.0 << 20.0 << false;
    QTest::newRow("latitude and longitude not swapped") << 10.0 << 20.0 << 20.0 << 10.0 << false;
}

void LocationNamesTest::keyRoundsToTwoDecimals()
{
    QFETCH(double, latitude1);
    QFETCH(double, longitude1);
    QFETCH(double, latitude2);
    QFETCH(double, longitude2);
    QFETCH(bool, same);
    // Only the equality of the keys is tested, so their form may change.
    QCOMPARE(LocationNameService::cacheKey(latitude1, longitude1)
                 == LocationNameService::cacheKey(latitude2, longitude2),
             same);
}

void LocationNamesTest::asksForOnePlaceShareOneRequest()
{
    Fixture f;
    // Keeps the first request out while the second asker arrives, so the two have to share it and
    // not the cache.
    f.geocoder.setLatency(200ms);
    const auto first = f.ask(munich);
    const auto second = f.ask(munichNearby);
    f.scheduler.advance(200ms);
    QCOMPARE(f.geocoder.calls().size(), 1);
    QVERIFY(first->done && second->done);
    QCOMPARE(first->name, std::optional(QStringLiteral("München, Bayern")));
    QCOMPARE(second->name, first->name);
    // Later askers are answered from the cache.
    QCOMPARE(f.ask(munichNearby)->name, first->name);
    QCOMPARE(f.geocoder.calls().size(), 1);
}

void LocationNamesTest::requestsRunOneAtATimeAtTheInterval_data()
{
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("latencyMs");
    QTest::addColumn<QList<qint64>>("expectedStarts");
    // The interval counts from start to start. A request goes out when the interval since the last
    // start is over and the last answer is in, whichever comes later: 1000 ms after a 200 ms
    // answer, but 1500 ms after a 1500 ms one.
    QTest::newRow("quick answers wait for the interval") << 1000 << 200 << QList<qint64>{0, 1000, 2000};
    QTest::newRow("slow answers wait for each other") << 1000 << 1500 << QList<qint64>{0, 1500, 3000};
    QTest::newRow("no interval, as the shared service runs") << 0 << 300 << QList<qint64>{0, 300, 600};
}

void LocationNamesTest::requestsRunOneAtATimeAtTheInterval()
{
    QFETCH(int, intervalMs);
    QFETCH(int, latencyMs);
    QFETCH(QList<qint64>, expectedStarts);
    Fixture f{std::chrono::milliseconds(intervalMs)};
    f.geocoder.setLatency(std::chrono::milliseconds(latencyMs));
    // Elements of a braced list are evaluated from left to right, so the order of the questions is
    // fixed.
    const auto answers = {f.ask(hamburg), f.ask(vienna), f.ask(zurich)};
    f.scheduler.runUntilIdle();
    QCOMPARE(f.requestStarts(), expectedStarts);
    QCOMPARE(f.requested(), (QList<GeoCoordinate>{hamburg, vienna, zurich}));
    QCOMPARE(f.geocoder.maxConcurrent(), 1);
    for (const auto &answer : answers)
        QVERIFY(answer->done && answer->name);
}

void LocationNamesTest::failureBacksOffButCachedNamesStillAnswer_data()
{
    QTest::addColumn<int>("askAfterMs");
    QTest::addColumn<bool>("requested");
    // The backoff is 30 s and ends exactly at that time, not one millisecond later.
    QTest::newRow("at once") << 0 << false;
    QTest::newRow("just before 30 s") << 29'999 << false;
    QTest::newRow("at 30 s") << 30'000 << true;
}

void LocationNamesTest::failureBacksOffButCachedNamesStillAnswer()
{
    QFETCH(int, askAfterMs);
    QFETCH(bool, requested);
    // With no interval, only the backoff can hold a request back.
    Fixture f(Duration::zero());
    const GeoCoordinate broken{1.0, 1.0};
    f.geocoder.setAnswer(broken, Result::failed(QStringLiteral("index unreadable")));
    QCOMPARE(f.ask(munich)->name, std::optional(QStringLiteral("München, Bayern")));
    const auto failed = f.ask(broken);
    QVERIFY(failed->done);
    QCOMPARE(failed->name, std::nullopt);

    f.scheduler.advance(std::chrono::milliseconds(askAfterMs));
    // Cached names need no request, so the backoff does not touch them.
    QCOMPARE(f.ask(munich)->name, std::optional(QStringLiteral("München, Bayern")));
    const auto other = f.ask(hamburg);
    // During the backoff the asker is answered at once without a name; it is not kept waiting
    // until the 30 s are over.
    QVERIFY(other->done);
    QCOMPARE(other->name.has_value(), requested);
    // Munich and the failing place make two requests. Hamburg adds a third only once the backoff
    // has ended.
    QCOMPARE(f.geocoder.calls().size(), requested ? 3 : 2);
}

void LocationNamesTest::failureStopsLookupsAlreadyQueued()
{
    Fixture f(Duration::zero());
    f.geocoder.setLatency(100ms);
    const GeoCoordinate broken{1.0, 1.0};
    f.geocoder.setAnswer(broken, Result::failed(QStringLiteral("index unreadable")));
    const auto failed = f.ask(broken);
    const auto queued1 = f.ask(hamburg);
    const auto queued2 = f.ask(vienna);
    f.scheduler.runUntilIdle();
    // The failure answers the two waiting lookups without a name, and neither is sent.
    QCOMPARE(f.geocoder.calls().size(), 1);
    for (const auto &answer : {failed, queued1, queued2})
        QVERIFY(answer->done && !answer->name);
}

void LocationNamesTest::noNameIsNeitherCachedNorABackoff()
{
    Fixture f(Duration::zero());
    const GeoCoordinate sea{45.0, -30.0};
    QCOMPARE(f.ask(sea)->name, std::nullopt);
    QCOMPARE(f.ask(sea)->name, std::nullopt);
    QCOMPARE(f.ask(hamburg)->name, std::optional(QStringLiteral("Hamburg, Hamburg")));
    // The place in the sea was requested twice, so the missing name was not cached. Hamburg
    // followed at the same moment, so it caused no backoff either.
    QCOMPARE(f.requested(), (QList<GeoCoordinate>{sea, sea, hamburg}));
}

void LocationNamesTest::shownPlaceGoesBeforePrefetches_data()
{
    QTest::addColumn<GeoCoordinate>("shown");
    QTest::addColumn<QList<GeoCoordinate>>("expectedOrder");
    const GeoCoordinate elsewhere{50.0, 8.0};
    // Hamburg stays first because its request is already out when the shown place is asked for.
    // The shown place then passes the other two. Zurich is moved forward, not added again, so the
    // second row has three requests.
    QTest::newRow("a place not queued yet") << elsewhere << QList<GeoCoordinate>{hamburg, elsewhere, vienna, zurich};
    QTest::newRow("a place queued as a prefetch") << zurich << QList<GeoCoordinate>{hamburg, zurich, vienna};
}

void LocationNamesTest::shownPlaceGoesBeforePrefetches()
{
    QFETCH(GeoCoordinate, shown);
    QFETCH(QList<GeoCoordinate>, expectedOrder);
    Fixture f(Duration::zero());
    // Without latency the prefetches could be answered before the shown place is asked for.
    f.geocoder.setLatency(100ms);
    f.service.prefetchPlaceNames({hamburg, vienna, zurich});
    const auto answer = f.ask(shown);
    f.scheduler.runUntilIdle();
    QCOMPARE(f.requested(), expectedOrder);
    QVERIFY(answer->done);
}

void LocationNamesTest::prefetchSkipsCachedPlaces()
{
    Fixture f(Duration::zero());
    QVERIFY(f.ask(munich)->name);
    // The first place shares its cell with the cached one, and the doubled place makes one
    // request.
    f.service.prefetchPlaceNames({munichNearby, vienna, vienna});
    f.scheduler.runUntilIdle();
    QCOMPARE(f.requested(), (QList<GeoCoordinate>{munich, vienna}));
    QCOMPARE(f.ask(vienna)->name, std::optional(QStringLiteral("Wien, Wien")));
    // Still two, so the prefetch filled the cache for the later question.
    QCOMPARE(f.geocoder.calls().size(), 2);
}

void LocationNamesTest::invalidCoordinatesAreNeverLookedUp()
{
    Fixture f(Duration::zero());
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    for (const GeoCoordinate &invalid :
         {GeoCoordinate{notANumber, 11.0}, GeoCoordinate{91.0, 0.0}, GeoCoordinate{0.0, -180.5}}) {
        const auto answer = f.ask(invalid);
        QVERIFY(answer->done && !answer->name);
        f.service.prefetchPlaceNames({invalid});
    }
    // A prefetch gives no answer to look at, so anything it might have queued has to run before
    // the calls are counted.
    f.scheduler.runUntilIdle();
    QVERIFY(f.geocoder.calls().isEmpty());
}

void LocationNamesTest::cancelAllLetsTheSentRequestFinish()
{
    Fixture f(Duration::zero());
    f.geocoder.setLatency(500ms);
    const auto sent = f.ask(munich);
    const auto queued1 = f.ask(hamburg);
    const auto queued2 = f.ask(vienna);
    // Munich's request has been out for 100 ms of its 500 ms; the other two still wait for it.
    f.scheduler.advance(100ms);
    f.service.cancelAll();
    // Checked without advancing the scheduler: the waiting askers are answered within cancelAll()
    // itself.
    QVERIFY(queued1->done && !queued1->name);
    QVERIFY(queued2->done && !queued2->name);
    QVERIFY(!sent->done);

    f.scheduler.runUntilIdle();
    QCOMPARE(sent->name, std::optional(QStringLiteral("München, Bayern")));
    // The finished request also filled the cache, so asking again sends nothing.
    QCOMPARE(f.ask(munich)->name, sent->name);
    QCOMPARE(f.requested(), (QList<GeoCoordinate>{munich}));
}

void LocationNamesTest::cancelAllEndsAnIntervalWaitAtOnce()
{
    Fixture f(1s);
    QVERIFY(f.ask(munich)->name);
    // Munich was requested at 0, so this lookup would have to wait until 1000 ms.
    const auto waiting = f.ask(hamburg);
    f.scheduler.advance(300ms);
    f.service.cancelAll();
    QVERIFY(waiting->done && !waiting->name);

    f.scheduler.advance(700ms);
    const auto next = f.ask(vienna);
    f.scheduler.runUntilIdle();
    QCOMPARE(next->name, std::optional(QStringLiteral("Wien, Wien")));
    QCOMPARE(f.requested(), (QList<GeoCoordinate>{munich, vienna}));
    // Vienna goes out at exactly 1000 ms. The interval still counts from Munich's request, and the
    // withdrawn lookup neither used it up nor restarted it.
    QCOMPARE(f.requestStarts(), (QList<qint64>{0, 1000}));
}

void LocationNamesTest::afterCancelLookupsStillRunOneAtATime()
{
    Fixture f(Duration::zero());
    f.geocoder.setLatency(1s);
    const auto sent = f.ask(munich);
    f.service.cancelAll();
    const auto after = f.ask(hamburg);
    // One millisecond before Munich's answer. The cancelled request still occupies the geocoder,
    // so Hamburg has to wait for it.
    f.scheduler.advance(999ms);
    QCOMPARE(f.geocoder.calls().size(), 1);
    f.scheduler.runUntilIdle();
    QCOMPARE(f.requestStarts(), (QList<qint64>{0, 1000}));
    QCOMPARE(f.geocoder.maxConcurrent(), 1);
    QVERIFY(sent->name && after->name);
}

void LocationNamesTest::cancelOfOneOwnerLeavesTheOthers()
{
    Fixture f(Duration::zero());
    f.geocoder.setLatency(500ms);
    // An owner is known only by its address, so two variables with the same value are two owners.
    const int playerA = 0;
    const int playerB = 0;
    const auto editorSent = f.ask(munich);
    const auto fromA = f.ask(hamburg, &playerA);
    const auto fromB = f.ask(vienna, &playerB);
    const auto sharedByA = f.ask(zurich, &playerA);
    const auto sharedByEditor = f.ask(zurich);
    // Same cell as the request already out, so this asker joins it.
    const auto sentForA = f.ask(munichNearby, &playerA);

    f.service.cancel(&playerA);
    QVERIFY(fromA->done && !fromA->name);
    // Zurich has two askers, and only the one of this owner is released. The lookup itself stays
    // queued for the other.
    QVERIFY(sharedByA->done && !sharedByA->name);
    QVERIFY(!fromB->done && !sharedByEditor->done);

    f.scheduler.runUntilIdle();
    // Hamburg is missing because its only asker was withdrawn before it was sent.
    QCOMPARE(f.requested(), (QList<GeoCoordinate>{munich, vienna, zurich}));
    QCOMPARE(fromB->name, std::optional(QStringLiteral("Wien, Wien")));
    QCOMPARE(sharedByEditor->name, std::optional(QStringLiteral("Zürich, Kanton Zürich")));
    // A request already out is not withdrawn; its name reaches every asker.
    QCOMPARE(sentForA->name, std::optional(QStringLiteral("München, Bayern")));
    QCOMPARE(editorSent->name, sentForA->name);
}

void LocationNamesTest::withdrawnLookupLeavesTheNewerEntry()
{
    Fixture f(Duration::zero());
    f.geocoder.setLatency(500ms);
    const auto sent = f.ask(munich);
    const auto withdrawn = f.ask(hamburg);
    f.service.cancelAll();
    QVERIFY(withdrawn->done && !withdrawn->name);
    // A new entry under the key of the withdrawn lookup, made while Munich is still out. Clearing
    // up the old one must not remove it, or the next asker could not join and Hamburg would be
    // requested twice.
    const auto again = f.ask(hamburg);
    const auto joined = f.ask(hamburg);
    f.scheduler.runUntilIdle();
    QCOMPARE(f.requested(), (QList<GeoCoordinate>{munich, hamburg}));
    QCOMPARE(again->name, std::optional(QStringLiteral("Hamburg, Hamburg")));
    QCOMPARE(joined->name, again->name);
    QVERIFY(sent->name);
}

void LocationNamesTest::destroyedServiceReleasesItsAskers()
{
    // Built by hand instead of with the fixture, because the service has to go while the clock,
    // the scheduler and the geocoder live on.
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    test::FakeReverseGeocoder geocoder(scheduler, clock);
    geocoder.setLatency(1s);
    auto service = std::make_unique<LocationNameService>(geocoder, scheduler, clock, 1s, 30s);
    auto sent = std::make_shared<Answer>();
    auto queued = std::make_shared<Answer>();
    collect(*service, munich, nullptr, sent);
    collect(*service, hamburg, nullptr, queued);
    service.reset();
    // Destroying the service answers both askers without a name, even the one whose request is
    // out; otherwise their coroutines would stay suspended.
    QVERIFY(sent->done && !sent->name);
    QVERIFY(queued->done && !queued->name);
    // Lets the request that is still out finish after the service is gone. Its answer must not
    // reach the destroyed object, and Hamburg is not sent any more.
    scheduler.runUntilIdle();
    QCOMPARE(geocoder.calls().size(), 1);
}

void LocationNamesTest::sharedServiceNamesRealPlaces()
{
    auto answer = std::make_shared<Answer>();
    collect(LocationNameService::shared(), munich, nullptr, answer);
    // No fake clock here, so the macro runs the event loop until the answer is in, for up to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(answer->done, 10000);
    QCOMPARE(answer->name, std::optional(QStringLiteral("München, Bayern")));
}

TAVRINO_TEST_MAIN(LocationNamesTest)
#include "tst_locationnames.moc"
