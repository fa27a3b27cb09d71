// SPDX-License-Identifier: GPL-3.0-or-later
#include "InhibitServiceRecorder.h"
#include "platform/system/DBusDisplaySleepInhibitor.h"
#include "support/FakeDisplaySleepInhibitor.h"
#include "support/LogCapture.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <QtTest>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace tavrino;
using test::InhibitServiceRecorder;
using State = DisplaySleepInhibitor::State;
using Answer = InhibitServiceRecorder::Answer;

namespace {

// Runs the D-Bus inhibitor against recorder services on a private session bus, and compares the
// states it reports with the calls those services saw. One table of steps drives both the real
// inhibitor and the in-memory fake, which holds the fake to the behaviour proved over the bus. Two
// further tests cover the choice between the screen saver and GNOME services, and a request that
// nobody answers. Recorders and inhibitors get their connections from the bus that init() sets up,
// so nothing here works before init() has run.
const QString screenSaverService = u"org.freedesktop.ScreenSaver"_s;
const QString screenSaverPath = u"/org/freedesktop/ScreenSaver"_s;
const QString gnomeService = u"org.gnome.SessionManager"_s;
const QString gnomePath = u"/org/gnome/SessionManager"_s;
const QString application = u"Tavrino"_s;
const QString reason = u"Slideshow playback active"_s;
// Compared as a whole string with what the recorder noted, so a change to `application` or
// `reason` has to be repeated here and in gnomeInhibit.
const QString screenSaverInhibit = u"Inhibit(Tavrino, Slideshow playback active)"_s;
const QString gnomeInhibit = u"Inhibit(Tavrino, 0, Slideshow playback active, 8)"_s;

// Any name other than the two tested gives released, "-" included. requestsNeverStack() does not
// look up "-", because the inhibitor is already gone at those steps.
State stateNamed(const QString &name)
{
    if (name == u"held")
        return State::held;
    if (name == u"requested")
        return State::requested;
    return State::released;
}

} // namespace

class DisplaySleepInhibitorTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void requestsNeverStack_data();
    void requestsNeverStack();
    // Shares the table, so a row added for the real inhibitor is also played to the fake.
    void fakeFollowsTheSameRules_data() { requestsNeverStack_data(); }
    void fakeFollowsTheSameRules();
    void fallsBackAcrossDesktopServices_data();
    void fallsBackAcrossDesktopServices();
    void refusalHoldsNothingAndNextInhibitAsksAgain();

private:
    // Set in init() and dropped in cleanup(). Recorders and inhibitors are locals of the test
    // functions, so they are gone before the bus is.
    std::unique_ptr<test::PrivateSessionBus> m_bus;
};

// QtTest calls this before every data row, so service names published for one row are not on the
// bus of the next. If the check fails, QtTest skips the row's test function.
void DisplaySleepInhibitorTest::init()
{
    m_bus = std::make_unique<test::PrivateSessionBus>();
    QVERIFY2(m_bus->isRunning(), qPrintable(m_bus->error()));
}

void DisplaySleepInhibitorTest::cleanup()
{
    m_bus.reset();
}

// Steps: inhibit, release, answer (the service grants the call it holds), destroy. `states` is
// the inhibitor's state after each step ("-" once it is destroyed); `calls` is everything the
// service saw, in order, once the dust has settled.
void DisplaySleepInhibitorTest::requestsNeverStack_data()
{
    // `steps` and `states` are read by the same index, so a row needs one state per step; "-"
    // keeps the place once there is no inhibitor.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<QStringList>("calls");

    // The number is the cookie handed back. The recorder is new for each row, so the first grant
    // is 1 and a second one in the same row is 2.
    const QString unInhibit1 = u"UnInhibit(1)"_s;
    QTest::newRow("inhibit, granted, release")
        << QStringList{u"inhibit"_s, u"answer"_s, u"release"_s} << QStringList{u"requested"_s, u"held"_s, u"released"_s}
        << QStringList{screenSaverInhibit, unInhibit1};
    // The second inhibit comes while the call is unanswered, the third while the cookie is held;
    // neither may add an Inhibit call.
    QTest::newRow("inhibit while requested or held asks once")
        << QStringList{u"inhibit"_s, u"inhibit"_s, u"answer"_s, u"inhibit"_s, u"release"_s}
        << QStringList{u"requested"_s, u"requested"_s, u"held"_s, u"held"_s, u"released"_s}
        << QStringList{screenSaverInhibit, unInhibit1};
    // The opening release has nothing to give back and makes no call. The second one reports
    // released at once, although cookie 1 is only granted a step later and then has to be returned
    // unasked.
    QTest::newRow("release while requested gives the late grant back")
        << QStringList{u"release"_s, u"inhibit"_s, u"release"_s, u"answer"_s}
        << QStringList{u"released"_s, u"requested"_s, u"released"_s, u"released"_s}
        << QStringList{screenSaverInhibit, unInhibit1};
    // The release leaves the unanswered call standing and the next inhibit takes it up again, so a
    // single Inhibit leads to held. The extra release at the end adds no second UnInhibit.
    QTest::newRow("inhibit again before the answer keeps the one grant")
        << QStringList{u"inhibit"_s, u"release"_s, u"inhibit"_s, u"answer"_s, u"release"_s, u"release"_s}
        << QStringList{u"requested"_s, u"released"_s, u"requested"_s, u"held"_s, u"released"_s, u"released"_s}
        << QStringList{screenSaverInhibit, unInhibit1};
    QTest::newRow("each new inhibit after a release takes a new cookie")
        << QStringList{u"inhibit"_s, u"answer"_s, u"release"_s, u"inhibit"_s, u"answer"_s, u"release"_s}
        << QStringList{u"requested"_s, u"held"_s, u"released"_s, u"requested"_s, u"held"_s, u"released"_s}
        << QStringList{screenSaverInhibit, unInhibit1, screenSaverInhibit, u"UnInhibit(2)"_s};
    QTest::newRow("destroyed while held gives back")
        << QStringList{u"inhibit"_s, u"answer"_s, u"destroy"_s} << QStringList{u"requested"_s, u"held"_s, u"-"_s}
        << QStringList{screenSaverInhibit, unInhibit1};
    // The grant arrives when the inhibitor no longer exists, yet UnInhibit(1) is expected, so the
    // handling of the reply has to outlive the object.
    QTest::newRow("destroyed while requested gives the late grant back")
        << QStringList{u"inhibit"_s, u"destroy"_s, u"answer"_s} << QStringList{u"requested"_s, u"-"_s, u"-"_s}
        << QStringList{screenSaverInhibit, unInhibit1};
    QTest::newRow("destroyed after release gives back nothing more")
        << QStringList{u"inhibit"_s, u"answer"_s, u"release"_s, u"destroy"_s}
        << QStringList{u"requested"_s, u"held"_s, u"released"_s, u"-"_s} << QStringList{screenSaverInhibit, unInhibit1};
}

void DisplaySleepInhibitorTest::requestsNeverStack()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, states);
    QFETCH(QStringList, calls);

    test::ScreenSaverRecorder service;
    // Leaves Inhibit calls unanswered until grantHeld(), so that the table decides when the answer
    // comes.
    service.answer = Answer::hold;
    QVERIFY(service.publish(m_bus->connect(), screenSaverService, screenSaverPath));
    auto inhibitor = std::make_unique<DBusDisplaySleepInhibitor>(m_bus->connect(), application);

    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString &step = steps.at(i);
        if (step == u"inhibit") {
            inhibitor->inhibit(reason);
        } else if (step == u"release") {
            inhibitor->release();
        } else if (step == u"answer") {
            // The call crosses the bus asynchronously and may not have arrived yet; there is
            // nothing to grant before it has.
            QTRY_VERIFY(service.isHolding());
            service.grantHeld();
        } else if (step == u"destroy") {
            // After this step a row may only use "answer": inhibit and release go through the
            // pointer, which is now null.
            inhibitor.reset();
        }
        // Retried because held is only reached once the reply has been delivered by the event
        // loop.
        if (inhibitor)
            QTRY_COMPARE(inhibitor->state(), stateNamed(states.at(i)));
    }
    // The last UnInhibit may still be under way when the loop ends, so the list is polled until it
    // matches.
    QTRY_COMPARE(service.calls(), calls);
    QVERIFY(service.outstanding().isEmpty());
    // In the late grant row the check in the loop can pass before the reply has come in. By now
    // the cookie has been returned, so this proves that the grant did not turn the state back to
    // held.
    if (inhibitor)
        QCOMPARE(inhibitor->state(), stateNamed(states.last()));
}

void DisplaySleepInhibitorTest::fakeFollowsTheSameRules()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, states);
    QFETCH(QStringList, calls);

    test::FakeDisplaySleepInhibitor fake;
    // Without this the fake would not wait for the "answer" step, and the requested states in the
    // table could not be seen.
    fake.answersAtOnce = false;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString &step = steps.at(i);
        // There is no service side to watch once the fake is gone, so rows with this step check
        // the states before it and skip the counts below.
        if (step == u"destroy")
            return;
        if (step == u"inhibit")
            fake.inhibit(reason);
        else if (step == u"release")
            fake.release();
        else if (step == u"answer")
            fake.answer(true);
        QCOMPARE(fake.state(), stateNamed(states.at(i)));
    }
    // The prefix is matched at the start and with case, so "Inhibit(" does not count
    // "UnInhibit(1)". The row with two cookies gives 2 for each method.
    const auto callsOf = [&calls](QStringView method) {
        return int(std::count_if(calls.begin(), calls.end(),
                                 [method](const QString &call) { return call.startsWith(method); }));
    };
    QCOMPARE(fake.requests, callsOf(u"Inhibit("));
    QCOMPARE(fake.releases, callsOf(u"UnInhibit("));
    QCOMPARE(fake.outstanding(), 0);
}

void DisplaySleepInhibitorTest::fallsBackAcrossDesktopServices_data()
{
    // An empty path means that no screen saver service is published, as a false gnomeRuns does for
    // GNOME. The answer column of a service that is not there has no effect.
    QTest::addColumn<QString>("screenSaverAt");
    QTest::addColumn<Answer>("screenSaverAnswer");
    QTest::addColumn<bool>("gnomeRuns");
    QTest::addColumn<Answer>("gnomeAnswer");
    QTest::addColumn<State>("state");
    QTest::addColumn<QStringList>("screenSaverCalls");
    QTest::addColumn<QStringList>("gnomeCalls");

    // GNOME is running and would grant as well, but its list stays empty: the first grant ends the
    // search.
    QTest::newRow("screen saver first") << screenSaverPath << Answer::grant << true << Answer::grant << State::held
                                        << QStringList{screenSaverInhibit, u"UnInhibit(1)"_s} << QStringList{};
    // GNOME is not running and the recorder sits at this path alone, so held can only come from
    // here.
    QTest::newRow("screen saver at its short path")
        << u"/ScreenSaver"_s << Answer::grant << false << Answer::grant << State::held
        << QStringList{screenSaverInhibit, u"UnInhibit(1)"_s} << QStringList{};
    // GNOME's method is spelt Uninhibit, the screen saver's UnInhibit, and the comparison minds
    // the case.
    QTest::newRow("only gnome") << QString() << Answer::grant << true << Answer::grant << State::held << QStringList{}
                                << QStringList{gnomeInhibit, u"Uninhibit(1)"_s};
    QTest::newRow("screen saver refuses, gnome grants")
        << screenSaverPath << Answer::refuse << true << Answer::grant << State::held << QStringList{screenSaverInhibit}
        << QStringList{gnomeInhibit, u"Uninhibit(1)"_s};
    // A reply without a cookie counts as a refusal. There is no number to return, so the screen
    // saver sees no UnInhibit.
    QTest::newRow("screen saver answers no cookie, gnome grants")
        << screenSaverPath << Answer::malformed << true << Answer::grant << State::held
        << QStringList{screenSaverInhibit} << QStringList{gnomeInhibit, u"Uninhibit(1)"_s};
    QTest::newRow("everyone refuses") << screenSaverPath << Answer::refuse << true << Answer::refuse << State::released
                                      << QStringList{screenSaverInhibit} << QStringList{gnomeInhibit};
    QTest::newRow("gnome answers no cookie") << QString() << Answer::grant << true << Answer::malformed
                                             << State::released << QStringList{} << QStringList{gnomeInhibit};
}

void DisplaySleepInhibitorTest::fallsBackAcrossDesktopServices()
{
    QFETCH(QString, screenSaverAt);
    QFETCH(Answer, screenSaverAnswer);
    QFETCH(bool, gnomeRuns);
    QFETCH(Answer, gnomeAnswer);
    QFETCH(State, state);
    QFETCH(QStringList, screenSaverCalls);
    QFETCH(QStringList, gnomeCalls);

    // Set up before inhibit() so that the warning checked below is caught.
    test::LogCapture log("DisplaySleepInhibitor");
    test::ScreenSaverRecorder screenSaver;
    screenSaver.answer = screenSaverAnswer;
    if (!screenSaverAt.isEmpty())
        QVERIFY(screenSaver.publish(m_bus->connect(), screenSaverService, screenSaverAt));
    test::GnomeSessionRecorder gnome;
    gnome.answer = gnomeAnswer;
    if (gnomeRuns)
        QVERIFY(gnome.publish(m_bus->connect(), gnomeService, gnomePath));

    DBusDisplaySleepInhibitor inhibitor(m_bus->connect(), application);
    QSignalSpy changes(&inhibitor, &DisplaySleepInhibitor::stateChanged);
    inhibitor.inhibit(reason);
    // One change to requested and one to the outcome. When the screen saver refuses and GNOME
    // grants, there are still two, because moving on to the next service is not a change of state.
    QTRY_COMPARE(changes.size(), 2);
    QCOMPARE(inhibitor.state(), state);
    QCOMPARE(log.contains(u"No display sleep inhibition held"_s), state != State::held);

    // Also called in the rows that end released, where it must not add a call to either list.
    inhibitor.release();
    QTRY_COMPARE(screenSaver.calls(), screenSaverCalls);
    QTRY_COMPARE(gnome.calls(), gnomeCalls);
    QVERIFY(screenSaver.outstanding().isEmpty());
    QVERIFY(gnome.outstanding().isEmpty());
    QCOMPARE(inhibitor.state(), State::released);
}

// Starts with neither service on the bus, then lets one appear and asks the same inhibitor again.
void DisplaySleepInhibitorTest::refusalHoldsNothingAndNextInhibitAsksAgain()
{
    test::LogCapture log("DisplaySleepInhibitor");
    DBusDisplaySleepInhibitor inhibitor(m_bus->connect(), application);
    QSignalSpy changes(&inhibitor, &DisplaySleepInhibitor::stateChanged);

    inhibitor.inhibit(reason);
    // No event loop has run since inhibit(), so the failure cannot have been reported yet.
    QCOMPARE(inhibitor.state(), State::requested);
    QTRY_COMPARE(changes.size(), 2);
    QCOMPARE(inhibitor.state(), State::released);
    // Both services are missing, but the user of the log gets one warning for the whole attempt,
    // and it names the GNOME service.
    const QStringList warnings = log.matching(u"No display sleep inhibition held"_s);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(gnomeService), qPrintable(warnings.first()));

    // Published only now, so its list below holds the second attempt alone. A failed attempt must
    // not stop later ones.
    test::ScreenSaverRecorder screenSaver;
    QVERIFY(screenSaver.publish(m_bus->connect(), screenSaverService, screenSaverPath));
    inhibitor.inhibit(reason);
    QTRY_COMPARE(inhibitor.state(), State::held);
    inhibitor.release();
    // The parentheses around the list keep the macro from splitting it at the comma.
    QTRY_COMPARE(screenSaver.calls(), (QStringList{screenSaverInhibit, u"UnInhibit(1)"_s}));
}

TAVRINO_TEST_MAIN(DisplaySleepInhibitorTest)
#include "tst_displaysleepinhibitor.moc"
