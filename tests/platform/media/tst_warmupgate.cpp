// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/WarmUpGate.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace tavrino;

// Replays short scripts of calls on a fresh gate and checks at which steps the warm-up is reported
// to begin. The data rows give the steps and the indices expected to begin it; the test turns each
// word into a call and collects the indices that returned true. Holds are counted, and an ask made
// under a hold stays pending until it can begin.
class WarmUpGateTest : public QObject
{
    Q_OBJECT

private slots:
    void beginsWhenNothingHoldsItBack_data();
    void beginsWhenNothingHoldsItBack();
};

void WarmUpGateTest::beginsWhenNothingHoldsItBack_data()
{
    // Steps: ask, hold, release (lets an asked warm-up begin), leave (a release that does not).
    QTest::addColumn<QStringList>("steps");
    // The steps after which the warm-up begins.
    QTest::addColumn<QList<int>>("begins");

    QTest::newRow("asked, nothing held") << QStringList{u"ask"_s} << QList<int>{0};
    QTest::newRow("asked while held, released") << QStringList{u"hold"_s, u"ask"_s, u"release"_s} << QList<int>{2};
    QTest::newRow("released, never asked") << QStringList{u"hold"_s, u"release"_s} << QList<int>{};
    QTest::newRow("asked before the hold") << QStringList{u"ask"_s, u"hold"_s, u"release"_s} << QList<int>{0};
    QTest::newRow("two holds, the last release")
        << QStringList{u"hold"_s, u"hold"_s, u"ask"_s, u"release"_s, u"release"_s} << QList<int>{4};
    // Leaving drops the only hold but reports no beginning at step 2, so the ask at step 3 finds
    // the gate free and begins at once.
    QTest::newRow("left, the next ask begins it")
        << QStringList{u"hold"_s, u"ask"_s, u"leave"_s, u"ask"_s} << QList<int>{3};
    // The ask from step 1 outlives the leave: the release at step 4 begins it without a second
    // ask.
    QTest::newRow("left, a later hold released")
        << QStringList{u"hold"_s, u"ask"_s, u"leave"_s, u"hold"_s, u"release"_s} << QList<int>{4};
    QTest::newRow("one left, the other released")
        << QStringList{u"hold"_s, u"hold"_s, u"ask"_s, u"leave"_s, u"release"_s} << QList<int>{4};
    // An unmatched release must leave no trace, or the ask at step 1 would not begin.
    QTest::newRow("a release too many") << QStringList{u"release"_s, u"ask"_s} << QList<int>{1};
}

void WarmUpGateTest::beginsWhenNothingHoldsItBack()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, begins);

    WarmUpGate gate;
    QList<int> begun;
    for (int index = 0; index < steps.size(); ++index) {
        const QString &step = steps[index];
        bool began = false;
        if (step == u"ask"_s)
            began = gate.ask();
        else if (step == u"hold"_s)
            gate.hold();
        else
            began = gate.release(step == u"release"_s);
        if (began)
            begun.append(index);
    }
    QCOMPARE(begun, begins);
}

TAVRINO_TEST_MAIN(WarmUpGateTest)
#include "tst_warmupgate.moc"
