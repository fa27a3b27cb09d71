// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/Playlist.h"
#include "model/PlaylistSettings.h"
#include "player/motion/PanoramaPan.h"
#include "support/FakeScheduler.h"
#include "support/StdoutCapture.h"
#include "support/TestEnvironment.h"
#include "support/UncancellableScheduler.h"

#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace tavrino;

namespace {

// Runs a PanoramaPan on a fake clock and checks what it shows at each stage of its life. Each test
// builds its own Stage, shows a panorama and then lets time pass: first a delay, then a frame
// timer that raises the progress from 0 to 1, then a wait of 0.3 s, then the callback that Stage
// counts in finished. Time moves in two ways: Stage::advance goes through the scheduler and runs
// what falls due, while advancing the clock directly only changes what the pan reads as the
// current time. One frame, 1/60 s, is the slack the tests allow around the end of a pan.
constexpr double frame = 1.0 / 60.0;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();

bool near(double actual, double expected)
{
    // The tolerance is absolute, so it also works around 0, where the relative comparison QCOMPARE
    // makes for doubles accepts nothing but equality. A NaN on either side makes the comparison
    // false, so it is never near to anything.
    return std::abs(actual - expected) <= 1e-9;
}

// The numbers of a "[PANO] …" line, in order.
QList<double> numbersOf(const QString &line)
{
    // Takes the text after each equals sign up to the next comma or the end of the line:
    // "progress=0.4, remaining=3.0" gives 0.4 and 3.0. Static, so the pattern is built once for
    // all calls.
    static const QRegularExpression number(u"=([^,]+)"_s);
    QList<double> numbers;
    for (auto it = number.globalMatch(line); it.hasNext();)
        numbers << it.next().captured(1).toDouble();
    return numbers;
}

// One panorama's pan with the show around it: a playlist with 5 s slides and no transition, a
// panorama of 4000 pixels on screen, the show playing. Counts how often the pan moves the show
// on and captures the pan's lines on standard output.
struct Stage
{
    // Chooses the scheduler the pan gets. With uncancellable, the callback of a wait or timer the
    // pan has dropped can still arrive, and the pan itself has to recognise it as stale.
    enum class Timers { stoppable, uncancellable };

    // The cast gives both branches of the conditional the type Scheduler&, as the two schedulers
    // are different classes. The lambdas read the Stage's fields when the pan asks, so a test can
    // change playing, kind or hasPlaylist in the middle of a pan. They capture this, so a Stage
    // has to stay where it was built.
    explicit Stage(Timers timers = Timers::stoppable)
        : pan(clock, timers == Timers::stoppable ? static_cast<Scheduler &>(scheduler) : leaky,
              MotionContext{[this] { return playing; }, [this] { return kind; },
                            [this] { return hasPlaylist ? &playlist : nullptr; }},
              [this] { ++finished; })
    {
        // Without a transition the delay before the pan is 0.05 s, the time showAndStart lets
        // pass. A test that sets another transition has to call show and advance by the matching
        // delay itself.
        playlist.settings()->setTransition(SlideTransition::none);
        playlist.settings()->setSlideDuration(5.0);
    }

    double now() const { return clock.monotonicSeconds(); }
    // The qualified name is needed because the parameter hides the function of the same name.
    void advance(double seconds) { scheduler.advance(tavrino::seconds(seconds)); }
    // The default empty operation asks for the pan's lines of every kind, so comparing with an
    // empty list checks that the pan has printed nothing so far.
    QStringList lines(const QString &operation = {}) const { return output.lines(u"[PANO] "_s + operation); }

    // What the player does for every panorama it shows.
    void show(double width = 4000)
    {
        // The reset comes first, as it would wipe out the pan that startPanorama sets up.
        pan.resetForLoad();
        pan.startPanorama(QSizeF(width, 1000));
    }

    // Shows the panorama and lets the transition delay run out: the pan starts now.
    void showAndStart(double width = 4000)
    {
        show(width);
        advance(0.05);
        QVERIFY(pan.panoramaAnimating());
    }

    // Runs everything pending: the pan to its end and the wait after it.
    void runUntilIdle() { scheduler.runUntilIdle(std::chrono::minutes(1)); }

    // Declared before the pan, so capturing has begun when the pan is built.
    test::StdoutCapture output;
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    // Wraps the ordinary fake scheduler, so Stage::advance drives the pan in both modes.
    test::UncancellableScheduler leaky{scheduler};
    Playlist playlist{u"Urlaub"_s};
    bool playing = true;
    MediaKind kind = MediaKind::panorama;
    bool hasPlaylist = true;
    int finished = 0;
    // Has to stay the last member: it is built from the clock and the schedulers and calls back
    // into the fields above. As the last one it is built after them and destroyed before them.
    PanoramaPan pan;
};

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table of rows for the
// test of the same name, which then runs once for each row with a fresh Stage.
class PanoramaPanTest : public QObject
{
    Q_OBJECT

private slots:
    void startsAtTheLeftEnd();
    void panLastsOneSlidePer8000Pixels_data();
    void panLastsOneSlidePer8000Pixels();
    void panStartsAfterTheTransition_data();
    void panStartsAfterTheTransition();
    void otherKindsDoNotPan();
    void progressReachesExactlyOneAndMovesOnOnce_data();
    void progressReachesExactlyOneAndMovesOnOnce();
    void completionNeedsAPlayingPanorama_data();
    void completionNeedsAPlayingPanorama();
    void pauseAndResumeContinueFromTheProgress_data();
    void pauseAndResumeContinueFromTheProgress();
    void pauseWhileWaitingToBeginStillPans();
    void panoramaShownWhilePausedPansAfterResume();
    void pauseDuringTheWaitAfterTheEndStillMovesOn_data();
    void pauseDuringTheWaitAfterTheEndStillMovesOn();
    void pauseOnlyCancelsOnOtherKindsOrWhenPaused_data();
    void pauseOnlyCancelsOnOtherKindsOrWhenPaused();
    void resumeWithoutTimeLeftStaysWhereItIs();
    void cancelStopsThePanWhereItIs_data();
    void cancelStopsThePanWhereItIs();
    void resetForLoadForgetsThePan();
    void sampledProgressMatchesTheTicks();
    void staleWaitsDoNotMoveOnTwice();
    void staleDelayDoesNotRestartThePan();
    void ticksOfAStoppedTimerDoNothing();
};

// Looks at a pan that has been built but not shown. The start time is absent rather than 0, both
// as an optional and as the QVariant.
void PanoramaPanTest::startsAtTheLeftEnd()
{
    Stage stage;
    const PanoramaPan &pan = stage.pan;

    QCOMPARE(pan.panoramaProgress(), 0.0);
    QVERIFY(!pan.panoramaAnimating());
    QVERIFY(!pan.panoramaPaused());
    QCOMPARE(pan.panoramaStartTime(), std::optional<double>());
    QVERIFY(!pan.panoramaStartTimeValue().isValid());
    QCOMPARE(pan.panoramaTotalDuration(), 0.0);
    QCOMPARE(pan.panoramaStartProgress(), 0.0);
    QVERIFY(!pan.hasPanoramaTimer());
    QVERIFY(!pan.hasPanoramaDelayTask());
    QVERIFY(!pan.hasPanoramaCompletionTask());
    // With a total duration of 0 there is nothing to divide the elapsed time by; the sample has to
    // be 0 and not NaN or 1, even for a later time.
    QCOMPARE(pan.progressAt(stage.now() + 5.0), 0.0);
}

// The pan lasts the slide duration times width / 8000, with a factor of at least 1: 24000 pixels
// give 3 × 5 s = 15 s, while 4000 pixels stay at 5 s. A width that is zero, negative, NaN or
// infinite counts as factor 1. The duration is a string because the test compares it with the
// printed line as well.
void PanoramaPanTest::panLastsOneSlidePer8000Pixels_data()
{
    QTest::addColumn<double>("slideDuration");
    QTest::addColumn<double>("width");
    QTest::addColumn<QString>("duration");

    QTest::newRow("24000 pixels") << 5.0 << 24000.0 << u"15.0"_s;
    QTest::newRow("4000 pixels") << 5.0 << 4000.0 << u"5.0"_s;
    QTest::newRow("8000 pixels") << 5.0 << 8000.0 << u"5.0"_s;
    QTest::newRow("20000 pixels") << 5.0 << 20000.0 << u"12.5"_s;
    QTest::newRow("9000 pixels") << 5.0 << 9000.0 << u"5.625"_s;
    QTest::newRow("12000 pixels at 2 s") << 2.0 << 12000.0 << u"3.0"_s;
    QTest::newRow("width unknown") << 5.0 << 0.0 << u"5.0"_s;
    QTest::newRow("width negative") << 5.0 << -300.0 << u"5.0"_s;
    QTest::newRow("width not a number") << 5.0 << notANumber << u"5.0"_s;
    QTest::newRow("width infinite") << 5.0 << infinite << u"5.0"_s;
    // An unusable slide duration is replaced by 5 s before the width counts: 16000 pixels give 2 ×
    // 5 s = 10 s.
    QTest::newRow("stored duration not a number") << notANumber << 16000.0 << u"10.0"_s;
    QTest::newRow("stored duration zero") << 0.0 << 4000.0 << u"5.0"_s;
}

void PanoramaPanTest::panLastsOneSlidePer8000Pixels()
{
    QFETCH(double, slideDuration);
    QFETCH(double, width);
    QFETCH(QString, duration);
    Stage stage;
    // Has to come before the pan is shown, as it replaces the 5 s that Stage sets.
    stage.playlist.settings()->setSlideDuration(slideDuration);

    stage.showAndStart(width);

    QCOMPARE(stage.pan.panoramaTotalDuration(), duration.toDouble());
    // Compares everything the pan has printed so far, so a second line of any kind would fail here
    // too.
    QCOMPARE(stage.lines(), QStringList{u"[PANO] startPanoramaFrameTimer – startProgress=0.0, duration="_s + duration});
    stage.runUntilIdle();
    QCOMPARE(stage.finished, 1);
    // Only a lower bound, since runUntilIdle also passes the wait after the end. One frame is
    // taken off because the pan may snap to its end up to a frame early. The start time is still
    // set after the pan has ended.
    QVERIFY(stage.now() - *stage.pan.panoramaStartTime() >= duration.toDouble() - frame);
}

// The delay is 0.05 s plus the length of the transition: 0.5 s for the crossfade and 0.3 s for the
// slides.
void PanoramaPanTest::panStartsAfterTheTransition_data()
{
    QTest::addColumn<bool>("hasPlaylist");
    QTest::addColumn<SlideTransition>("transition");
    QTest::addColumn<double>("delay");

    QTest::newRow("none") << true << SlideTransition::none << 0.05;
    QTest::newRow("crossfade") << true << SlideTransition::crossfade << 0.55;
    QTest::newRow("slideLeft") << true << SlideTransition::slideLeft << 0.35;
    QTest::newRow("slideRight") << true << SlideTransition::slideRight << 0.35;
    // The playlist still gets the crossfade, but the pan is handed a null pointer for it and falls
    // back to the shortest delay. The pan then also lasts 5 s without a playlist to ask.
    QTest::newRow("no playlist") << false << SlideTransition::crossfade << 0.05;
}

void PanoramaPanTest::panStartsAfterTheTransition()
{
    QFETCH(bool, hasPlaylist);
    QFETCH(SlideTransition, transition);
    QFETCH(double, delay);
    Stage stage;
    stage.hasPlaylist = hasPlaylist;
    stage.playlist.settings()->setTransition(transition);
    const PanoramaPan &pan = stage.pan;

    stage.show();
    // One millisecond before the delay is over nothing may have started or been printed; the last
    // millisecond then has to start the pan.
    stage.advance(delay - 0.001);
    QVERIFY(pan.hasPanoramaDelayTask());
    QVERIFY(!pan.panoramaAnimating());
    QVERIFY(!pan.hasPanoramaTimer());
    QCOMPARE(stage.lines(), QStringList());

    stage.advance(0.001);
    QVERIFY(!pan.hasPanoramaDelayTask());
    QVERIFY(pan.panoramaAnimating());
    QVERIFY(pan.hasPanoramaTimer());
    // The pan's time counts from the end of the delay and not from the moment the panorama was
    // shown.
    QCOMPARE(pan.panoramaStartTime(), std::optional(stage.now()));
    QCOMPARE(pan.panoramaStartProgress(), 0.0);
    QCOMPARE(pan.panoramaTotalDuration(), 5.0);
    QCOMPARE(stage.lines(u"startPanoramaFrameTimer"_s).size(), 1);
}

void PanoramaPanTest::otherKindsDoNotPan()
{
    Stage stage;
    stage.showAndStart();
    stage.advance(2.0);

    // The next item is a photo: the pan of the panorama before stops and returns to the start.
    stage.kind = MediaKind::photo;
    // Called without resetForLoad, so startPanorama itself has to stop the old timer and set the
    // progress back, which stood at about 0.4 after 2 s of 5 s.
    stage.pan.startPanorama(QSizeF(4000, 1000));

    QCOMPARE(stage.pan.panoramaProgress(), 0.0);
    QVERIFY(!stage.pan.panoramaAnimating());
    QVERIFY(!stage.pan.hasPanoramaDelayTask());
    QVERIFY(!stage.pan.hasPanoramaTimer());
    // Longer than the old pan and its wait would have taken, so a leftover timer would show up as
    // progress or as a finished pan.
    stage.advance(10.0);
    QCOMPARE(stage.pan.panoramaProgress(), 0.0);
    QCOMPARE(stage.finished, 0);
}

void PanoramaPanTest::progressReachesExactlyOneAndMovesOnOnce_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("duration");

    QTest::newRow("5 s") << 4000.0 << 5.0;
    QTest::newRow("12.5 s") << 20000.0 << 12.5;
}

// Follows a pan frame by frame: the progress may not fall, the end is printed once, and the show
// moves on once, 0.3 s after the end.
void PanoramaPanTest::progressReachesExactlyOneAndMovesOnOnce()
{
    QFETCH(double, width);
    QFETCH(double, duration);
    Stage stage;
    stage.showAndStart(width);
    const PanoramaPan &pan = stage.pan;
    const double start = stage.now();

    double previous = 0.0;
    // The pan drops its timer when it reaches the end, which is what ends the loop.
    while (pan.hasPanoramaTimer()) {
        stage.advance(frame);
        QVERIFY(pan.panoramaProgress() >= previous);
        previous = pan.panoramaProgress();
    }
    const double ended = stage.now();

    QCOMPARE(pan.panoramaProgress(), 1.0);
    // A frame of slack on both sides: the pan snaps to 1 when less than a frame is left, and the
    // loop looks only once per frame. A 5 s pan may thus end between 4.983 s and 5.017 s.
    QVERIFY(ended >= start + duration - frame && ended <= start + duration + frame);
    QCOMPARE(stage.lines(u"animation complete"_s), QStringList{u"[PANO] animation complete (snap) – progress=1.0"_s});
    QVERIFY(pan.hasPanoramaCompletionTask());
    // 0.299 s and 0.001 s together make up the wait of 0.3 s, so the callback is pinned to the
    // millisecond.
    stage.advance(0.299);
    QCOMPARE(stage.finished, 0);
    stage.advance(0.001);
    QCOMPARE(stage.finished, 1);
    QVERIFY(!pan.hasPanoramaCompletionTask());
    stage.advance(10.0);
    QCOMPARE(stage.finished, 1);
    // Nothing may stay scheduled once the show has moved on. The two lines are the start and the
    // completion.
    QCOMPARE(stage.scheduler.pendingCount(), 0);
    QCOMPARE(stage.lines().size(), 2);
}

void PanoramaPanTest::completionNeedsAPlayingPanorama_data()
{
    QTest::addColumn<bool>("playing");
    QTest::addColumn<MediaKind>("kind");

    QTest::newRow("the show stopped") << false << MediaKind::panorama;
    QTest::newRow("another item came") << true << MediaKind::video;
}

// The state changes after the wait has been scheduled, so the pan has to ask for playing and kind
// again when the wait runs out. It then drops the wait without calling back.
void PanoramaPanTest::completionNeedsAPlayingPanorama()
{
    QFETCH(bool, playing);
    QFETCH(MediaKind, kind);
    Stage stage;
    stage.showAndStart();
    stage.advance(5.0 + frame);
    QVERIFY(stage.pan.hasPanoramaCompletionTask());

    stage.playing = playing;
    stage.kind = kind;
    stage.advance(0.3);

    QCOMPARE(stage.finished, 0);
    QVERIFY(!stage.pan.hasPanoramaCompletionTask());
}

// Progress is pausedAt / 5 and the rest is 5 − pausedAt: 1.2345 s gives 0.2469 and 3.7655 s.
void PanoramaPanTest::pauseAndResumeContinueFromTheProgress_data()
{
    QTest::addColumn<double>("pausedAt"); // seconds into the 5 s pan
    QTest::addColumn<double>("progress");
    QTest::addColumn<double>("remaining");

    QTest::newRow("40 percent") << 2.0 << 0.4 << 3.0;
    QTest::newRow("right after the start") << 0.0 << 0.0 << 5.0;
    QTest::newRow("between two ticks") << 1.2345 << 0.2469 << 3.7655;
}

void PanoramaPanTest::pauseAndResumeContinueFromTheProgress()
{
    QFETCH(double, pausedAt);
    QFETCH(double, progress);
    QFETCH(double, remaining);
    Stage stage;
    stage.showAndStart();
    const PanoramaPan &pan = stage.pan;
    // Moves the clock without running the timer, so no tick has stored this progress. The pause
    // has to work it out from the current time; otherwise it would fall back to the last tick.
    stage.clock.advance(tavrino::seconds(pausedAt));
    const double reached = pan.progressAt(stage.now());
    QVERIFY(near(reached, progress));
    const std::optional<double> startTime = pan.panoramaStartTime();

    stage.pan.pausePanorama();

    QVERIFY(pan.panoramaPaused());
    // Pausing leaves the start time alone; resuming sets a new one.
    QCOMPARE(pan.panoramaStartTime(), startTime);
    QVERIFY(!pan.panoramaAnimating());
    QVERIFY(!pan.hasPanoramaTimer());
    QCOMPARE(pan.panoramaProgress(), reached);
    // A paused pan is stored as a new, shorter one: it starts at the progress reached, and its
    // total duration becomes the time left. Paused at 0.4 of 5 s, that is 3 s.
    QCOMPARE(pan.panoramaStartProgress(), reached);
    QVERIFY(near(pan.panoramaTotalDuration(), remaining));
    const QStringList paused = stage.lines(u"pausePanorama – progress="_s);
    QCOMPARE(paused.size(), 1);
    QCOMPARE(numbersOf(paused[0]), (QList<double>{reached, pan.panoramaTotalDuration()}));
    // Longer than the whole pan, so time spent paused must not count.
    stage.advance(7.0);
    QCOMPARE(pan.panoramaProgress(), reached);
    QCOMPARE(stage.finished, 0);

    stage.pan.resumePanorama();
    QVERIFY(!pan.panoramaPaused());
    QVERIFY(pan.panoramaAnimating());
    QCOMPARE(pan.panoramaStartTime(), std::optional(stage.now()));
    const QStringList resumed = stage.lines(u"resumePanorama – startProgress="_s);
    QCOMPARE(resumed.size(), 1);
    // Compares what follows the dash in both lines, after renaming the first key: " progress=0.4,
    // remaining=3.0" becomes " startProgress=0.4, remaining=3.0". Both lines therefore have to
    // print the same numbers.
    QCOMPARE(resumed[0].section(u'–', 1), paused[0].section(u'–', 1).replace(u" progress="_s, u" startProgress="_s));
    QCOMPARE(stage.lines(u"startPanoramaFrameTimer"_s).size(), 2);
    stage.clock.advance(tavrino::seconds(remaining / 2));
    // Half of the time left covers half of the way left: paused at 0.4, the pan is at 0.4 + 0.6 /
    // 2 = 0.7.
    QVERIFY(near(pan.progressAt(stage.now()), reached + (1.0 - reached) / 2));
    stage.advance(remaining / 2 + frame);
    QCOMPARE(pan.panoramaProgress(), 1.0);
    stage.advance(0.3);
    QCOMPARE(stage.finished, 1);
}

// The crossfade delay is 0.55 s, so a pause at 0.2 s comes before the pan has begun. The pause
// drops the delay, but the time left is already known: 16000 pixels give 10 s.
void PanoramaPanTest::pauseWhileWaitingToBeginStillPans()
{
    Stage stage;
    stage.playlist.settings()->setTransition(SlideTransition::crossfade);
    stage.show(16000);
    stage.advance(0.2);

    stage.pan.pausePanorama();

    QVERIFY(stage.pan.panoramaPaused());
    QVERIFY(!stage.pan.hasPanoramaDelayTask());
    QCOMPARE(stage.pan.panoramaProgress(), 0.0);
    QCOMPARE(stage.lines(u"pausePanorama"_s), QStringList{u"[PANO] pausePanorama – progress=0.0, remaining=10.0"_s});
    stage.advance(30.0);
    QCOMPARE(stage.pan.panoramaProgress(), 0.0);
    QCOMPARE(stage.finished, 0);

    stage.pan.resumePanorama();

    QCOMPARE(stage.lines(u"resumePanorama"_s), QStringList{u"[PANO] resumePanorama – startProgress=0.0, remaining=10.0"_s});
    QVERIFY(stage.pan.panoramaAnimating());
    stage.advance(5.0);
    // After 5 s of 10 s the pan is at exactly half, so it began at the resume itself and did not
    // sit out the rest of the delay.
    QVERIFY(near(stage.pan.progressAt(stage.now()), 0.5));
    stage.advance(5.0 + frame + 0.3);
    QCOMPARE(stage.finished, 1);
}

// A panorama shown while the show is paused goes straight to the paused state: no delay, no timer,
// no line. Its duration is kept all the same, so resumePanorama can start it without a
// pausePanorama before.
void PanoramaPanTest::panoramaShownWhilePausedPansAfterResume()
{
    Stage stage;
    stage.playing = false;
    stage.show();
    stage.advance(5.0);

    QCOMPARE(stage.pan.panoramaProgress(), 0.0);
    QVERIFY(!stage.pan.hasPanoramaTimer());
    QVERIFY(!stage.pan.hasPanoramaDelayTask());
    QVERIFY(stage.pan.panoramaPaused());
    QCOMPARE(stage.lines(), QStringList());

    stage.playing = true;
    stage.pan.resumePanorama();

    QCOMPARE(stage.lines(u"resumePanorama"_s), QStringList{u"[PANO] resumePanorama – startProgress=0.0, remaining=5.0"_s});
    stage.advance(5.0 + frame + 0.3);
    QCOMPARE(stage.pan.panoramaProgress(), 1.0);
    QCOMPARE(stage.finished, 1);
}

void PanoramaPanTest::pauseDuringTheWaitAfterTheEndStillMovesOn_data()
{
    QTest::addColumn<double>("pausedAfterTheEnd");

    QTest::newRow("at once") << 0.0;
    QTest::newRow("during the wait") << 0.1;
    QTest::newRow("just before it ends") << 0.299;
}

// The pause drops the wait, so resuming has to arrange a new one or the show would stay on this
// panorama for good.
void PanoramaPanTest::pauseDuringTheWaitAfterTheEndStillMovesOn()
{
    QFETCH(double, pausedAfterTheEnd);
    Stage stage;
    stage.showAndStart();
    while (stage.pan.hasPanoramaTimer())
        stage.advance(frame);
    stage.advance(pausedAfterTheEnd);

    stage.pan.pausePanorama();

    QVERIFY(stage.pan.panoramaPaused());
    QVERIFY(!stage.pan.hasPanoramaCompletionTask());
    stage.advance(10.0);
    QCOMPARE(stage.finished, 0);

    stage.pan.resumePanorama();

    // The new wait has its full length whatever had passed of the old one: even when paused 0.299
    // s after the end, nothing happens for another 0.29 s.
    stage.advance(0.29);
    QCOMPARE(stage.finished, 0);
    stage.advance(0.3);
    QCOMPARE(stage.finished, 1);
    QCOMPARE(stage.pan.panoramaProgress(), 1.0);
    stage.advance(10.0);
    QCOMPARE(stage.finished, 1);
}

void PanoramaPanTest::pauseOnlyCancelsOnOtherKindsOrWhenPaused_data()
{
    QTest::addColumn<bool>("pausedBefore");
    QTest::addColumn<MediaKind>("kind");

    QTest::newRow("not a panorama") << false << MediaKind::photo;
    QTest::newRow("already paused") << true << MediaKind::panorama;
}

// In both rows the call may stop timers but leaves the stored pan alone. A photo is not marked as
// paused, and a pan that is already paused keeps its 3 s left rather than having them worked out
// again.
void PanoramaPanTest::pauseOnlyCancelsOnOtherKindsOrWhenPaused()
{
    QFETCH(bool, pausedBefore);
    QFETCH(MediaKind, kind);
    Stage stage;
    stage.showAndStart();
    stage.advance(2.0);
    if (pausedBefore) {
        stage.pan.pausePanorama();
        stage.advance(1.0);
    }
    stage.kind = kind;
    const double progress = stage.pan.panoramaProgress();
    const double startProgress = stage.pan.panoramaStartProgress();
    const double total = stage.pan.panoramaTotalDuration();
    const qsizetype lines = stage.lines().size();

    stage.pan.pausePanorama();

    QVERIFY(!stage.pan.hasPanoramaTimer());
    QCOMPARE(stage.pan.panoramaPaused(), pausedBefore);
    QCOMPARE(stage.pan.panoramaStartProgress(), startProgress);
    QCOMPARE(stage.pan.panoramaTotalDuration(), total);
    QCOMPARE(stage.lines().size(), lines);
    stage.advance(10.0);
    QVERIFY(stage.pan.panoramaProgress() == progress || !pausedBefore);
    QCOMPARE(stage.finished, 0);
}

void PanoramaPanTest::resumeWithoutTimeLeftStaysWhereItIs()
{
    Stage stage;
    // Paused while the panorama still loads: nothing has begun, nothing is left.
    stage.pan.resetForLoad();
    // With a total duration of 0 the pause is still recorded and printed, with 0.0 s remaining.
    // Resuming then clears the paused state but starts no timer and prints nothing.
    stage.pan.pausePanorama();
    QCOMPARE(stage.lines(u"pausePanorama"_s), QStringList{u"[PANO] pausePanorama – progress=0.0, remaining=0.0"_s});

    stage.pan.resumePanorama();

    QVERIFY(!stage.pan.panoramaPaused());
    QVERIFY(!stage.pan.hasPanoramaTimer());
    QCOMPARE(stage.lines(u"resumePanorama"_s), QStringList());
    // The load then ends while playing, and the pan runs as usual.
    stage.pan.startPanorama(QSizeF(4000, 1000));
    stage.runUntilIdle();
    QCOMPARE(stage.finished, 1);
}

// Times count from show, so the delay of 0.05 s is included: the pan runs from 0.05 s to 5.05 s,
// and the wait after it until 5.35 s.
void PanoramaPanTest::cancelStopsThePanWhereItIs_data()
{
    QTest::addColumn<double>("cancelledAt"); // seconds after the panorama shows

    QTest::newRow("waiting to begin") << 0.01;
    QTest::newRow("panning") << 2.0;
    QTest::newRow("waiting after the end") << 5.2;
}

void PanoramaPanTest::cancelStopsThePanWhereItIs()
{
    QFETCH(double, cancelledAt);
    Stage stage;
    stage.show();
    stage.advance(cancelledAt);
    const double progress = stage.pan.progressAt(stage.now());
    const bool animating = stage.pan.panoramaAnimating();

    stage.pan.cancelPanorama();

    QVERIFY(!stage.pan.hasPanoramaDelayTask());
    QVERIFY(!stage.pan.hasPanoramaTimer());
    QVERIFY(!stage.pan.hasPanoramaCompletionTask());
    QCOMPARE(stage.pan.panoramaProgress(), progress);
    // Cancelling does not touch this flag. To tell whether a pan is still being driven, ask
    // hasPanoramaTimer.
    QCOMPARE(stage.pan.panoramaAnimating(), animating);
    stage.advance(20.0);
    QCOMPARE(stage.pan.panoramaProgress(), progress);
    QCOMPARE(stage.finished, 0);
}

// The reset also clears the paused state and the time left; otherwise the resume would go on with
// the old panorama's remaining 3 s.
void PanoramaPanTest::resetForLoadForgetsThePan()
{
    Stage stage;
    stage.showAndStart();
    stage.advance(2.0);
    stage.pan.pausePanorama();

    // A route slide or the next item takes the screen while paused; the show resumes there.
    stage.pan.resetForLoad();
    stage.pan.resumePanorama();

    QCOMPARE(stage.pan.panoramaProgress(), 0.0);
    QCOMPARE(stage.pan.panoramaStartProgress(), 0.0);
    QVERIFY(!stage.pan.panoramaAnimating());
    QVERIFY(!stage.pan.panoramaPaused());
    QCOMPARE(stage.pan.panoramaStartTime(), std::optional<double>());
    QCOMPARE(stage.pan.panoramaTotalDuration(), 0.0);
    QVERIFY(!stage.pan.hasPanoramaTimer());
    QCOMPARE(stage.lines(u"resumePanorama"_s), QStringList());
    stage.advance(20.0);
    QCOMPARE(stage.pan.panoramaProgress(), 0.0);
    QCOMPARE(stage.finished, 0);
}

void PanoramaPanTest::sampledProgressMatchesTheTicks()
{
    Stage stage;
    stage.showAndStart();
    PanoramaPan &pan = stage.pan;

    // At the timer's own ticks the view's sample and the progress agree.
    for (int tick = 0; tick < 60; ++tick) {
        stage.advance(frame);
        QCOMPARE(pan.progressAt(stage.now()), pan.panoramaProgress());
    }
    // The view samples at its own frame times, the last one within a frame of the end; a tick
    // at that time sets the same progress.
    for (const double step : {0.003, 0.017, 0.04, 0.001, 0.25, 1.3, 2.36, 0.005, 0.02}) {
        // Only the clock moves here, so the tick is made by hand. Together with the 60 frames
        // before, the steps add up to 4.996 s. That is within 1/60 s of the 5 s, so progressAt and
        // the tick both have to give 1; after the step before, at 4.976 s, they do not yet.
        stage.clock.advance(tavrino::seconds(step));
        const double sampled = pan.progressAt(stage.now());
        pan.panoramaTick();
        QCOMPARE(pan.panoramaProgress(), sampled);
    }
    QCOMPARE(pan.panoramaProgress(), 1.0);
    QVERIFY(!pan.hasPanoramaTimer());
    // Past the end the progress stays at 1.
    QCOMPARE(pan.progressAt(stage.now() + 10.0), 1.0);
}

void PanoramaPanTest::staleWaitsDoNotMoveOnTwice()
{
    Stage stage(Stage::Timers::uncancellable);
    stage.showAndStart();
    stage.advance(5.0 + frame);
    QVERIFY(stage.pan.hasPanoramaCompletionTask());

    // Paused and resumed during the wait after the end: a new wait starts, the old one is stale.
    stage.advance(0.1);
    stage.pan.pausePanorama();
    stage.pan.resumePanorama();
    // Long enough for both the old wait and the new one to run out. A count of 2 would mean the
    // stale one had been taken for the current one.
    stage.advance(1.0);
    QCOMPARE(stage.finished, 1);

    // Cancelled by navigation during the wait: it never moves on.
    stage.show();
    // Delay, pan, one frame of slack and 0.1 s of the wait, so the cancel falls inside it. The
    // count of 1 below comes from the first half of the test.
    stage.advance(0.05 + 5.0 + frame + 0.1);
    stage.pan.cancelPanorama();
    stage.advance(1.0);
    QCOMPARE(stage.finished, 1);
}

// The first delay would end at 0.55 s. The second panorama comes at 0.1 s with a delay of 0.35 s
// and starts at 0.45 s, so the stale delay runs out while the new pan is moving.
void PanoramaPanTest::staleDelayDoesNotRestartThePan()
{
    Stage stage(Stage::Timers::uncancellable);
    stage.playlist.settings()->setTransition(SlideTransition::crossfade);
    stage.show();
    stage.advance(0.1);
    // The next panorama comes before the first one's delay is over.
    stage.playlist.settings()->setTransition(SlideTransition::slideLeft);
    stage.show();
    stage.advance(0.35);
    const std::optional<double> startTime = stage.pan.panoramaStartTime();
    QVERIFY(startTime);

    stage.advance(1.0);

    QCOMPARE(stage.pan.panoramaStartTime(), startTime);
    QCOMPARE(stage.lines(u"startPanoramaFrameTimer"_s).size(), 1);
    // 1 s into 5 s is 0.2. A restart by the stale delay, 0.1 s after the start, would give 0.18.
    QVERIFY(near(stage.pan.progressAt(stage.now()), 1.0 / 5.0));
}

void PanoramaPanTest::ticksOfAStoppedTimerDoNothing()
{
    Stage stage(Stage::Timers::uncancellable);
    stage.showAndStart();
    stage.advance(4.0);
    stage.pan.pausePanorama();
    const double reached = stage.pan.panoramaProgress();

    // 4 s and 3 s exceed the 5 s of the pan, so stray ticks that still counted would have brought
    // it to its end.
    stage.advance(3.0);

    QCOMPARE(stage.pan.panoramaProgress(), reached);
    QCOMPARE(stage.lines(u"animation complete"_s), QStringList());
    QCOMPARE(stage.finished, 0);
}

// The test class is defined in this .cpp, so the moc output for its Q_OBJECT is included here,
// after the class.
TAVRINO_TEST_MAIN(PanoramaPanTest)
#include "tst_panoramapan.moc"
