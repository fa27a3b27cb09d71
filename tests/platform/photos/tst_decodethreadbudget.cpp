// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/DecodeThreadBudget.h"
#include "support/TestEnvironment.h"

#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace tavrino;

// Checks how a budget of decode threads is shared out through grants. Acquiring hands over what is
// free at that moment, up to the number wanted and down to nothing, and a grant gives its threads
// back when it is destroyed. Running work on a grant uses the granted threads and the calling
// thread together, so a grant of nothing still gets its work done.
class DecodeThreadBudgetTest : public QObject
{
    Q_OBJECT

private slots:
    void grantsWhatIsFreeNow_data();
    void grantsWhatIsFreeNow();
    void threadsComeBackWhenAGrantGoes();
    void everyGrantedThreadRunsAtOnce();
    void aGrantOfNothingRunsOnTheCallingThread_data();
    void aGrantOfNothingRunsOnTheCallingThread();
};

void DecodeThreadBudgetTest::grantsWhatIsFreeNow_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QList<int>>("wanted");
    QTest::addColumn<QList<int>>("granted");
    QTest::newRow("room for all") << 4 << QList<int>{1, 2} << QList<int>{1, 2};
    // The first grant takes 2 of 3, so the wish for 5 is cut to the 1 that is left.
    QTest::newRow("the second gets the rest") << 3 << QList<int>{2, 5} << QList<int>{2, 1};
    QTest::newRow("nothing left") << 3 << QList<int>{3, 1, 2} << QList<int>{3, 0, 0};
    QTest::newRow("asking for nothing takes nothing") << 2 << QList<int>{0, 2} << QList<int>{0, 2};
    QTest::newRow("a negative wish takes nothing") << 2 << QList<int>{-1, 2} << QList<int>{0, 2};
    QTest::newRow("an empty budget") << 0 << QList<int>{4, 1} << QList<int>{0, 0};
    QTest::newRow("a negative size is an empty budget") << -3 << QList<int>{1} << QList<int>{0};
}

void DecodeThreadBudgetTest::grantsWhatIsFreeNow()
{
    QFETCH(int, capacity);
    QFETCH(QList<int>, wanted);
    QFETCH(QList<int>, granted);
    DecodeThreadBudget budget(capacity);
    // Holds every grant until the row ends; a grant destroyed earlier would return its threads and
    // change what the next wish gets.
    std::vector<DecodeThreadBudget::Grant> grants;
    int taken = 0;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        grants.push_back(budget.acquire(wanted[i]));
        QCOMPARE(grants.back().threads(), granted[i]);
        taken += granted[i];
        // With 3 threads and wishes of 2 and 5, this expects 1 and then 0. The lower bound of zero
        // serves the row with a negative size.
        QCOMPARE(budget.available(), std::max(0, capacity) - taken);
    }
}

void DecodeThreadBudgetTest::threadsComeBackWhenAGrantGoes()
{
    DecodeThreadBudget budget(3);
    {
        DecodeThreadBudget::Grant first = budget.acquire(2);
        const DecodeThreadBudget::Grant moved = std::move(first);
        QCOMPARE(moved.threads(), 2);
        // Read after the move on purpose: the old grant must count zero threads.
        QCOMPARE(first.threads(), 0);
        QCOMPARE(budget.available(), 1);
        {
            const DecodeThreadBudget::Grant second = budget.acquire(5);
            QCOMPARE(second.threads(), 1);
            QCOMPARE(budget.available(), 0);
        }
        QCOMPARE(budget.available(), 1);
    }
    // The grant moved from gives nothing back twice.
    QCOMPARE(budget.available(), 3);
    QCOMPARE(budget.acquire(9).threads(), 3);
}

// Two decodes at once: every thread granted to either starts at once, beside both callers, so
// no work waits behind another decode's, and no more threads work than the budget holds.
void DecodeThreadBudgetTest::everyGrantedThreadRunsAtOnce()
{
    DecodeThreadBudget budget(5);
    const DecodeThreadBudget::Grant first = budget.acquire(3);
    const DecodeThreadBudget::Grant second = budget.acquire(4);
    QCOMPARE(first.threads() + second.threads(), budget.capacity());
    // The second wish for 4 finds only 2 threads left, so 3 + 2 granted threads and the 2 callers
    // make 7.
    const int participants = first.threads() + second.threads() + 2;

    std::mutex mutex;
    std::condition_variable arrivedAll;
    int arrived = 0;
    int inside = 0;
    int mostInside = 0;
    bool timedOut = false;
    std::set<std::thread::id> threads;
    // Each call blocks until all participants have arrived. Waiting releases the mutex, so the
    // others can enter, and a part that had to queue for a thread would keep the count short until
    // the timeout.
    const auto work = [&](int) {
        std::unique_lock lock(mutex);
        threads.insert(std::this_thread::get_id());
        mostInside = std::max(mostInside, ++inside);
        if (++arrived == participants)
            arrivedAll.notify_all();
        // Only a generous bound on a hang: every participant must be inside at the same time.
        if (!arrivedAll.wait_for(lock, std::chrono::seconds(30), [&] { return arrived == participants; }))
            timedOut = true;
        --inside;
    };
    // The second grant needs a caller of its own: run one after the other, the first would wait
    // for participants that have not started.
    std::thread caller([&] { second.run(work); });
    first.run(work);
    // Joined before the counters are read, because the checks below read them without the mutex.
    caller.join();
    QVERIFY(!timedOut);
    QCOMPARE(mostInside, participants);
    QCOMPARE(int(threads.size()), participants);
}

void DecodeThreadBudgetTest::aGrantOfNothingRunsOnTheCallingThread_data()
{
    QTest::addColumn<bool>("fromABudget");
    QTest::newRow("an empty budget's") << true;
    QTest::newRow("one from no budget") << false;
}

void DecodeThreadBudgetTest::aGrantOfNothingRunsOnTheCallingThread()
{
    QFETCH(bool, fromABudget);
    DecodeThreadBudget budget(0);
    const DecodeThreadBudget::Grant grant = fromABudget ? budget.acquire(8) : DecodeThreadBudget::Grant();
    QCOMPARE(grant.threads(), 0);
    QList<int> parts;
    std::thread::id ranOn;
    // The list needs no lock, as the work is expected once, as part 0, on this very thread.
    grant.run([&](int part) {
        parts.append(part);
        ranOn = std::this_thread::get_id();
    });
    QCOMPARE(parts, QList<int>{0});
    QCOMPARE(ranOn, std::this_thread::get_id());
}

TAVRINO_TEST_MAIN(DecodeThreadBudgetTest)
#include "tst_decodethreadbudget.moc"
