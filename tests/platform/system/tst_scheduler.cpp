// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/Scheduler.h"
#include "support/FakeScheduler.h"
#include "support/TestEnvironment.h"

#include <QObject>

#include <QtTest>
#include <cmath>
#include <limits>
#include <optional>

using namespace std::chrono_literals;
using namespace tavrino;

// Checks the fake scheduler that other tests can rely on, then the system scheduler and the
// conversion done by seconds(). With the fake, time moves when a test calls advance(), so due
// times are exact and nothing really waits; the clock is built first because the scheduler works
// on it. The system scheduler needs the event loop and real milliseconds, so its test polls
// instead.
class SchedulerTest : public QObject
{
    Q_OBJECT

private slots:
    void fakeRunsActionsInDueOrder();
    void cancelledOrOrphanedActionsNeverRun();
    void repeatingTimerTicksUntilCancelled();
    void sleepEndsAfterDelayOrEarlyOnCancel_data();
    void sleepEndsAfterDelayOrEarlyOnCancel();
    void systemSchedulerFiresAndCancels();
    void secondsClampsUnusableValues_data();
    void secondsClampsUnusableValues();
};

void SchedulerTest::fakeRunsActionsInDueOrder()
{
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    QObject context;
    QStringList log;
    // The returned timer is dropped here and the action still runs: letting go of the handle does
    // not cancel it.
    scheduler.singleShot(300ms, &context, [&] { log << QStringLiteral("c"); });
    scheduler.singleShot(100ms, &context, [&] {
        log << QStringLiteral("a");
        // Added at 100 ms and due at 150 ms, inside the same advance(200ms). It only runs there if
        // the clock reads 100 ms during the action; counted from 200 ms it would be due at 250 ms.
        scheduler.singleShot(50ms, &context, [&] { log << QStringLiteral("a+50"); });
    });
    // Due at the same moment as "a"; the one added first runs first.
    scheduler.singleShot(100ms, &context, [&] { log << QStringLiteral("b"); });

    scheduler.advance(200ms);
    QCOMPARE(log, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a+50")}));
    // The fake clock starts at one hour, not at zero.
    QCOMPARE(clock.monotonicNow(), 1h + 200ms);
    scheduler.advance(100ms);
    QCOMPARE(log.last(), QStringLiteral("c"));
    QCOMPARE(scheduler.pendingCount(), 0);
}

void SchedulerTest::cancelledOrOrphanedActionsNeverRun()
{
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    int runs = 0;
    QObject kept;
    // A plain pointer because the test deletes the context while its action is still pending.
    auto *doomed = new QObject;
    ScheduledTimer cancelled = scheduler.singleShot(10ms, &kept, [&] { ++runs; });
    scheduler.singleShot(10ms, doomed, [&] { ++runs; });
    cancelled.cancel();
    delete doomed;
    QVERIFY(!cancelled.isActive());
    scheduler.advance(1s);
    QCOMPARE(runs, 0);
}

void SchedulerTest::repeatingTimerTicksUntilCancelled()
{
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    QObject context;
    int ticks = 0;
    // Needs a period finer than a millisecond: 17 ms would give 58 ticks in a second and 16 ms 62.
    ScheduledTimer timer = scheduler.repeating(seconds(1.0 / 60.0), &context, [&] { ++ticks; });
    scheduler.advance(1s);
    QCOMPARE(ticks, 60);
    timer.cancel();
    scheduler.advance(1s);
    QCOMPARE(ticks, 60);
}

void SchedulerTest::sleepEndsAfterDelayOrEarlyOnCancel_data()
{
    QTest::addColumn<int>("cancelAfterMs");
    QTest::addColumn<bool>("expectedResult");
    QTest::addColumn<int>("expectedEndMs");
    // -1 means no cancel and 0 a cancel before the sleep starts. The result is true when the full
    // second has passed.
    QTest::newRow("runs out") << -1 << true << 1000;
    QTest::newRow("cancelled halfway") << 500 << false << 500;
    QTest::newRow("cancelled before") << 0 << false << 0;
}

void SchedulerTest::sleepEndsAfterDelayOrEarlyOnCancel()
{
    QFETCH(int, cancelAfterMs);
    QFETCH(bool, expectedResult);
    QFETCH(int, expectedEndMs);

    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    CancelSource source;
    if (cancelAfterMs == 0)
        source.cancel();
    // Stays empty until the coroutine gets past its co_await, which tells "still asleep" from
    // "ended with false".
    std::optional<bool> result;
    std::chrono::nanoseconds endedAt{};
    // The closure must outlive the coroutine, which refers to its captures.
    auto body = [&]() -> QCoro::Task<> {
        result = co_await scheduler.sleep(1s, source.token());
        endedAt = clock.monotonicNow() - 1h;
    };
    // A QCoro task starts running when called, so the sleep is already counting when this returns.
    auto task = body();
    if (cancelAfterMs > 0) {
        scheduler.advance(std::chrono::milliseconds(cancelAfterMs));
        QVERIFY(!result);
        source.cancel();
    }
    // Goes to two seconds after the start in every row: after a cancel at 500 ms this advances by
    // 1500 ms. It passes the original end of the sleep, so a late wake-up would show in endedAt.
    scheduler.advance(2s - clock.monotonicNow() + 1h);
    QCOMPARE(result, std::optional<bool>(expectedResult));
    QCOMPARE(std::chrono::duration_cast<std::chrono::milliseconds>(endedAt).count(), expectedEndMs);
}

void SchedulerTest::systemSchedulerFiresAndCancels()
{
    QObject context;
    bool fired = false;
    bool cancelledFired = false;
    Scheduler::system().singleShot(5ms, &context, [&] { fired = true; });
    Scheduler::system().singleShot(5ms, &context, [&] { cancelledFired = true; }).cancel();
    QTRY_VERIFY_WITH_TIMEOUT(fired, 2000);
    // Both timers had the same delay, so a cancelled one that was still armed would fire within
    // this extra wait.
    QTest::qWait(20);
    QVERIFY(!cancelledFired);
}

void SchedulerTest::secondsClampsUnusableValues_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("expectedMs");
    // The most milliseconds an int holds, 2147483647 or nearly 25 days. 1e12 seconds is far more
    // and is cut to it.
    const qint64 longest = std::numeric_limits<int>::max();
    QTest::newRow("fraction") << 0.25 << qint64(250);
    QTest::newRow("negative") << -3.0 << qint64(0);
    QTest::newRow("not a number") << std::nan("") << qint64(0);
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << longest;
    QTest::newRow("beyond a timer's range") << 1e12 << longest;
}

void SchedulerTest::secondsClampsUnusableValues()
{
    QFETCH(double, value);
    QFETCH(qint64, expectedMs);
    QCOMPARE(qint64(std::chrono::duration_cast<std::chrono::milliseconds>(seconds(value)).count()), expectedMs);
}

TAVRINO_TEST_MAIN(SchedulerTest)
#include "tst_scheduler.moc"
