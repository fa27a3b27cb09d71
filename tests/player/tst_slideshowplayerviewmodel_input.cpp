// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PlayerHarness.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::test;

namespace {

// Records the key presses that reach the window itself.
class RecordingWindow : public QWindow
{
public:
    // Stays empty when a press is consumed before delivery or goes to a shortcut, so an empty list
    // alone does not tell which of the two happened.
    QList<int> keys;

protected:
    // The base handler is not called because it would ignore the event; here the press ends in the
    // list.
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
};

// Returns false when the window does not become active in time. Callers check the result first,
// because a shortcut on a window matches only while that window is active.
bool showActive(QWindow &window)
{
    window.resize(200, 100);
    window.show();
    window.requestActivate();
    return QTest::qWaitForWindowActive(&window);
}

enum class State { titleFrame, playing, paused };

} // namespace

// Needed so that QTest can carry the enum in a data column. It specialises a global template, so
// it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(State)

class PlayerInputTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slot with the _data suffix first, then the slot of the same name once for
    // each row. The names must keep matching.
    void keyActsOncePerPress_data();
    void keyActsOncePerPress();
    void spaceInAnotherWindowTogglesThePlayer();
    void mouseShowsControlsAndCursorForThreeSeconds_data();
    void mouseShowsControlsAndCursorForThreeSeconds();
    void cursorCallsStayBalanced();
    void displaySleepIsHeldOnceWhilePlaying();
};

void PlayerInputTest::keyActsOncePerPress_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<State>("state");
    // True when the press must be kept from the menu shortcut; false when the shortcut must still
    // fire.
    QTest::addColumn<bool>("consumed");
    QTest::addColumn<bool>("titleFrameAfter");
    QTest::addColumn<bool>("playingAfter");
    // Orders count from 0, and -1 stands for no current item, as in the title frame.
    QTest::addColumn<int>("orderAfter");
    QTest::addColumn<bool>("closes");

    // The show stands at item 1 of 3 unless the title frame shows.
    QTest::newRow("space while playing") << int(Qt::Key_Space) << State::playing << true << false << false << 1
                                         << false;
    QTest::newRow("space while paused") << int(Qt::Key_Space) << State::paused << true << false << true << 1 << false;
    QTest::newRow("space in the title frame")
        << int(Qt::Key_Space) << State::titleFrame << true << false << true << 0 << false;
    QTest::newRow("right while playing") << int(Qt::Key_Right) << State::playing << true << false << true << 2 << false;
    // Stepping while paused changes the item but does not start the show, unlike right in the
    // title frame, which starts it at order 0.
    QTest::newRow("right while paused") << int(Qt::Key_Right) << State::paused << true << false << false << 2 << false;
    QTest::newRow("right in the title frame")
        << int(Qt::Key_Right) << State::titleFrame << true << false << true << 0 << false;
    QTest::newRow("left while playing") << int(Qt::Key_Left) << State::playing << true << false << true << 0 << false;
    QTest::newRow("left in the title frame")
        << int(Qt::Key_Left) << State::titleFrame << true << true << false << -1 << false;
    // Escape stops the show on its item and asks for the window to close; the item itself stays at
    // order 1.
    QTest::newRow("escape while playing")
        << int(Qt::Key_Escape) << State::playing << true << false << false << 1 << true;
    QTest::newRow("up passes on") << int(Qt::Key_Up) << State::playing << false << false << true << 1 << false;
    QTest::newRow("down passes on") << int(Qt::Key_Down) << State::paused << false << false << false << 1 << false;
}

// A real key press in an active window whose menu has a shortcut on the same key.
void PlayerInputTest::keyActsOncePerPress()
{
    QFETCH(int, key);
    QFETCH(State, state);
    QFETCH(bool, consumed);
    QFETCH(bool, titleFrameAfter);
    QFETCH(bool, playingAfter);
    QFETCH(int, orderAfter);
    QFETCH(bool, closes);

    RecordingWindow window;
    QVERIFY(showActive(window));
    QShortcut menuShortcut(QKeySequence(key), &window);
    QSignalSpy shortcut(&menuShortcut, &QShortcut::activated);
    // Declared before the harness, so it is destroyed after the model that holds a pointer to it.
    InputMonitor monitor;

    PlayerHarness h;
    h.makePlaylist({photo(u"a"_s), photo(u"b"_s), photo(u"c"_s)});
    SlideshowPlayerViewModel &model = h.make(&monitor);
    QSignalSpy close(&model, &SlideshowPlayerViewModel::closeRequested);
    // With false as its last argument, start() stays in the title frame. The other states begin at
    // order 1, so that both left and right have a neighbour to go to.
    if (state == State::titleFrame) {
        model.start(h.playlist.get(), 0, false);
    } else {
        h.play(1);
        // Lets the first item come on screen before a possible pause, so that the key meets a
        // settled player.
        h.advance(10ms);
        if (state == State::paused)
            model.pause();
    }

    // Sends a press and a release. Were both acted on, space while playing would pause and resume
    // again, and playingAfter would not match.
    QTest::keyClick(&window, Qt::Key(key));
    // The action runs on the next turn, after the event was consumed.
    h.advance(10ms);
    // Taken keys reach neither the window nor its shortcut; others go their usual way, here to
    // the shortcut.
    QVERIFY(window.keys.isEmpty());
    QCOMPARE(shortcut.size(), consumed ? 0 : 1);
    QCOMPARE(model.showTitleFrame(), titleFrameAfter);
    QCOMPARE(model.engine()->isPlaying(), playingAfter);
    QCOMPARE(h.currentOrder(), orderAfter);
    QCOMPARE(close.size(), closes ? 1 : 0);
    // The request to close also brings the controls back, whatever their state was before.
    if (closes)
        QVERIFY(model.showControls());
}

// The monitor sees every window of the application: a space typed into another window toggles
// the player and does not reach that window.
void PlayerInputTest::spaceInAnotherWindowTogglesThePlayer()
{
    InputMonitor monitor;
    PlayerHarness h;
    h.makePlaylist({photo(u"a"_s), photo(u"b"_s)});
    SlideshowPlayerViewModel &model = h.make(&monitor);
    h.play();
    RecordingWindow editor;
    QVERIFY(showActive(editor));
    // This window has no shortcut, so a space that the monitor let through would land in
    // editor.keys.
    QTest::keyClick(&editor, Qt::Key_Space);
    h.settle();
    QVERIFY(editor.keys.isEmpty());
    QVERIFY(!model.engine()->isPlaying());
    // Once cleaned up, the player takes no keys any more.
    model.cleanup();
    QTest::keyClick(&editor, Qt::Key_Space);
    h.settle();
    // Exactly one entry: the first space was kept away, the second one arrived. The player also
    // stays paused, so the second press did not toggle it.
    QCOMPARE(editor.keys, QList<int>{Qt::Key_Space});
    QVERIFY(!model.engine()->isPlaying());
}

void PlayerInputTest::mouseShowsControlsAndCursorForThreeSeconds_data()
{
    QTest::addColumn<State>("state");
    // Whether controls and cursor vanish three seconds after the last move. Only the playing state
    // arms the timer for it.
    QTest::addColumn<bool>("hides");

    QTest::newRow("playing") << State::playing << true;
    QTest::newRow("paused") << State::paused << false;
    QTest::newRow("title frame") << State::titleFrame << false;
}

void PlayerInputTest::mouseShowsControlsAndCursorForThreeSeconds()
{
    QFETCH(State, state);
    QFETCH(bool, hides);

    RecordingWindow window;
    QVERIFY(showActive(window));
    InputMonitor monitor;
    PlayerHarness h;
    h.makePlaylist({photo(u"a"_s), photo(u"b"_s)});
    // Far longer than the roughly 11 seconds this test runs through, so no slide change interferes
    // with the controls.
    h.settings().setSlideDuration(60.0);
    SlideshowPlayerViewModel &model = h.make(&monitor);
    if (state == State::titleFrame) {
        model.start(h.playlist.get(), 0, false);
    } else {
        h.play();
        // Starts from hidden controls; otherwise the check after the move would pass without the
        // move doing anything.
        model.setShowControls(false);
        if (state == State::paused)
            model.pause();
    }
    const bool controlsBefore = model.showControls();

    QTest::mouseMove(&window, QPoint(20, 20));
    h.settle();
    // During the title frame the mouse changes nothing.
    QCOMPARE(model.showControls(), state == State::titleFrame ? controlsBefore : true);
    // While paused the controls appear too, but without a timer, so they stay.
    QCOMPARE(model.hasControlsTimer(), hides);
    // Each move arms the timer again.
    h.advanceSeconds(2.0);
    QTest::mouseMove(&window, QPoint(30, 30));
    h.settle();
    // Now 4.9 s after the first move but 2.9 s after the second. A timer still counting from the
    // first move would have hidden the cursor at 3.0 s.
    h.advanceSeconds(2.9);
    QVERIFY(!h.cursor.isCursorHidden());
    h.advanceSeconds(0.1);
    QCOMPARE(model.showControls(), state == State::titleFrame ? controlsBefore : !hides);
    QCOMPARE(h.cursor.isCursorHidden(), hides);
    QCOMPARE(model.cursorState().isHidden, hides);
    if (hides) {
        // A click brings both back.
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(30, 30));
        h.settle();
        QVERIFY(model.showControls());
        QVERIFY(!h.cursor.isCursorHidden());
        // Paused within the three seconds: the timer fires and hides nothing.
        h.advanceSeconds(1.0);
        // One second into the three that the click started. The pause comes before the timer runs
        // out, and the 5 s below carry the test well past that point.
        model.pause();
        h.advanceSeconds(5.0);
        QVERIFY(model.showControls());
        QVERIFY(!h.cursor.isCursorHidden());
    }
}

// The model forwards only real changes to the cursor object: repeated hides give one hide call,
// and repeated shows give one show call.
void PlayerInputTest::cursorCallsStayBalanced()
{
    PlayerHarness h;
    SlideshowPlayerViewModel &model = h.make();
    QSignalSpy state(&model, &SlideshowPlayerViewModel::cursorStateChanged);
    model.showCursor();
    // The cursor is visible at first, so there is nothing to undo and no call goes out.
    QCOMPARE(h.cursor.showCalls, 0);
    model.hideCursor();
    model.hideCursor();
    QCOMPARE(h.cursor.hideCalls, 1);
    model.showCursor();
    model.showCursor();
    QCOMPARE(h.cursor.showCalls, 1);
    // Every call tells the observers, changed or not.
    QCOMPARE(state.size(), 5);
}

void PlayerInputTest::displaySleepIsHeldOnceWhilePlaying()
{
    PlayerHarness h;
    h.makePlaylist({photo(u"a"_s), photo(u"b"_s)});
    // Without repeat the show ends after the second item, which the last part of this test relies
    // on.
    h.settings().setRepeatMode(RepeatMode::off);
    SlideshowPlayerViewModel &model = h.make();
    // A pause before the first start holds nothing, so nothing may be released.
    model.pause();
    QCOMPARE(h.inhibitor.releases, 0);
    h.play();
    model.resume();
    model.resume();
    // Starting took the hold; the two resumes find it in place and do not ask again.
    QCOMPARE(h.inhibitor.requests, 1);
    QCOMPARE(h.inhibitor.reasons, QStringList{SlideshowPlayerViewModel::displaySleepReason});
    QVERIFY(model.hasAssertion());
    model.pause();
    model.pause();
    // The second pause finds no hold left, so requests and releases stay paired.
    QCOMPARE(h.inhibitor.releases, 1);
    QVERIFY(!model.hasAssertion());

    // A refusal leaves no hold; the next resume asks again.
    h.inhibitor.grants = false;
    model.resume();
    QVERIFY(!model.hasAssertion());
    h.inhibitor.grants = true;
    model.resume();
    QVERIFY(model.hasAssertion());
    QCOMPARE(h.inhibitor.outstanding(), 1);

    // The end of the show without repeat lets the display sleep; the last item stays.
    h.advanceSeconds(5.0);
    h.advance(10ms);
    QCOMPARE(h.currentOrder(), 1);
    h.advanceSeconds(5.0);
    h.advance(10ms);
    QVERIFY(!model.engine()->isPlaying());
    QCOMPARE(h.currentOrder(), 1);
    QVERIFY(!model.hasAssertion());
    QCOMPARE(h.inhibitor.outstanding(), 0);
}

TAVRINO_GUI_TEST_MAIN(PlayerInputTest)
#include "tst_slideshowplayerviewmodel_input.moc"
