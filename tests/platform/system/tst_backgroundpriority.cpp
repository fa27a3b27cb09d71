// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/BackgroundPriority.h"

#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

using namespace tavrino;

namespace {

// Checks that lowering a thread to background priority affects that thread and those it starts,
// but not the one running the test. On Linux each thread has its own nice value, read here by
// thread id.
int ownNiceValue()
{
    return getpriority(PRIO_PROCESS, id_t(gettid()));
}

} // namespace

class BackgroundPriorityTest : public QObject
{
    Q_OBJECT

private slots:
    // Only the calling thread goes down, once, and what it starts afterwards follows it.
    void lowersTheCallingThreadOnly();
};

void BackgroundPriorityTest::lowersTheCallingThreadOnly()
{
    const int before = ownNiceValue();
    // A higher nice value means lower priority, so a test already running below background
    // priority must stay where it is.
    const int expected = std::max(before, backgroundNiceValue);
    int lowered = 0;
    int again = 0;
    int inherited = 0;
    std::thread worker([&] {
        lowerThreadToBackgroundPriority();
        lowered = ownNiceValue();
        lowerThreadToBackgroundPriority();
        again = ownNiceValue();
        std::thread([&] { inherited = ownNiceValue(); }).join();
    });
    // The results are plain ints, readable only once the worker has ended.
    worker.join();
    QCOMPARE(lowered, expected);
    QCOMPARE(again, expected);
    QCOMPARE(inherited, expected);
    QCOMPARE(ownNiceValue(), before);
}

QTEST_GUILESS_MAIN(BackgroundPriorityTest)
#include "tst_backgroundpriority.moc"
