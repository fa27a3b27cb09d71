// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/PromptWakeups.h"
#include "platform/system/SchedulingAttributes.h"

#include <QtTest>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

using namespace tavrino;
using namespace std::chrono_literals;

namespace {

// What the scheduler holds for the calling thread.
struct Seen
{
    std::uint32_t policy = 0;
    std::uint64_t flags = 0;
    int nice = 0;
    // Zero where the kernel keeps no turn length per thread.
    std::uint64_t turnNanoseconds = 0;
};

Seen seenByScheduler()
{
    SchedulingAttributes attributes;
    if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0)
        return {};
    return {attributes.policy, attributes.flags, getpriority(PRIO_PROCESS, id_t(gettid())),
            attributes.runtimeNanoseconds};
}

} // namespace

class PromptWakeupsTest : public QObject
{
    Q_OBJECT

private slots:
    // The calling thread gets the short turn and keeps its priority, even a lowered one it could
    // not get back; the thread that called it before and threads it starts afterwards keep the
    // usual turn.
    void shortensTheCallingThreadsTurnOnly_data();
    void shortensTheCallingThreadsTurnOnly();
};

void PromptWakeupsTest::shortensTheCallingThreadsTurnOnly_data()
{
    QTest::addColumn<std::int64_t>("turnMicroseconds");
    QTest::addColumn<int>("niceBefore");

    QTest::newRow("the GUI thread's turn") << std::int64_t(promptWakeupTurn.count()) << 0;
    QTest::newRow("a lowered thread stays lowered") << std::int64_t(2000) << 5;
}

void PromptWakeupsTest::shortensTheCallingThreadsTurnOnly()
{
    QFETCH(std::int64_t, turnMicroseconds);
    QFETCH(int, niceBefore);

    const Seen callerBefore = seenByScheduler();
    Seen asked;
    Seen started;
    std::thread worker([&] {
        setpriority(PRIO_PROCESS, id_t(gettid()), niceBefore);
        preferPromptWakeups(std::chrono::microseconds(turnMicroseconds));
        asked = seenByScheduler();
        std::thread([&] { started = seenByScheduler(); }).join();
    });
    worker.join();

    if (asked.turnNanoseconds == 0)
        QSKIP("This kernel keeps no turn length per thread.");
    QCOMPARE(asked.policy, std::uint32_t(SCHED_OTHER));
    QCOMPARE(asked.turnNanoseconds, std::uint64_t(turnMicroseconds) * 1000);
    QCOMPARE(asked.nice, niceBefore);
    QVERIFY(asked.flags & schedulingResetOnFork);

    QCOMPARE(started.turnNanoseconds, callerBefore.turnNanoseconds);
    QCOMPARE(started.nice, niceBefore);
    QCOMPARE(seenByScheduler().turnNanoseconds, callerBefore.turnNanoseconds);
}

QTEST_GUILESS_MAIN(PromptWakeupsTest)
#include "tst_promptwakeups.moc"
