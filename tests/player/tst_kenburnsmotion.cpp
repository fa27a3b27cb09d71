// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/Playlist.h"
#include "model/PlaylistSettings.h"
#include "player/motion/KenBurnsMotion.h"
#include "support/FakeScheduler.h"
#include "support/TestEnvironment.h"
#include "support/UncancellableScheduler.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrino;

namespace tavrino {

// Qt Test finds this overload by argument-dependent lookup, so it has to stand in the namespace of
// KenBurnsFrame. QCOMPARE frees the returned text with delete[], which is why it comes from
// qstrdup.
char *toString(const KenBurnsFrame &frame)
{
    // 17 significant digits tell any two different doubles apart, so a mismatch in the last bit
    // still prints as two different texts.
    return qstrdup(qPrintable(u"(%1, %2, %3)"_s.arg(frame.scale, 0, 'g', 17)
                                  .arg(frame.offsetX, 0, 'g', 17)
                                  .arg(frame.offsetY, 0, 'g', 17)));
}

} // namespace tavrino

namespace {

// In seconds, about 16.7 ms. Tests add it to an end time because the tick that finishes a motion
// may come up to one interval late.
constexpr double frame = 1.0 / 60.0;

// An absolute tolerance, for values the test computes by another formula than the motion does. NaN
// is near nothing, because the comparison is then false.
bool near(double actual, double expected)
{
    return std::abs(actual - expected) <= 1e-9;
}

bool near(const KenBurnsFrame &actual, const KenBurnsFrame &expected)
{
    return near(actual.scale, expected.scale) && near(actual.offsetX, expected.offsetX)
        && near(actual.offsetY, expected.offsetY);
}

// Linear interpolation, kept separate from the class under test. Between scales 1.0 and 1.15 a
// fraction of 0.4 gives 1.06; between offsets -20 and 20 it gives -4. The fraction is not clamped.
KenBurnsFrame between(const KenBurnsFrame &from, const KenBurnsFrame &to, double fraction)
{
    return {from.scale + (to.scale - from.scale) * fraction, from.offsetX + (to.offsetX - from.offsetX) * fraction,
            from.offsetY + (to.offsetY - from.offsetY) * fraction};
}

// One photo's motion with the show around it: a playlist with Ken Burns on, 5 s slides and no
// transition, a photo on screen, the show playing, and a random source that answers from a
// script (0 when it runs out) and records the bounds it was asked for.
struct Stage
{
    // Chooses the scheduler the motion gets. The leaky one is built over the plain one, so
    // advance() drives both, but work that was cancelled still runs.
    enum class Timers { stoppable, uncancellable };

    // The lambdas hold this and read the fields at each call, so a test can change playing, kind
    // or hasPlaylist in the middle of a motion. For the same reason a Stage must stay where it was
    // built. The cast gives both branches of the conditional the common type Scheduler.
    explicit Stage(Timers timers = Timers::stoppable)
        : motion(clock, timers == Timers::stoppable ? static_cast<Scheduler &>(scheduler) : leaky,
                 MotionContext{[this] { return playing; }, [this] { return kind; },
                               [this] { return hasPlaylist ? &playlist : nullptr; }},
                 [this](quint32 bound) {
                     // The bound is recorded before the answer, so the list shows both how many
                     // draws were made and in which order.
                     bounds << bound;
                     return draws.isEmpty() ? 0u : draws.takeFirst();
                 })
    {
        settings().setKenBurnsEnabled(true);
        settings().setTransition(SlideTransition::none);
        settings().setSlideDuration(5.0);
    }

    PlaylistSettings &settings() { return *playlist.settings(); }
    double now() const { return clock.monotonicSeconds(); }
    // Moves the clock and runs the work that falls due on the way. Calling clock.advance() instead
    // moves only the time, and no tick runs until the scheduler is asked. The qualified name is
    // needed because the parameter hides the function.
    void advance(double seconds) { scheduler.advance(tavrino::seconds(seconds)); }

    // What the player does for every photo it shows.
    void show(QList<quint32> script = {0, 0})
    {
        // The new script replaces whatever an earlier photo left over. Preparing comes first: it
        // picks the start and target framing, and starting then puts the start framing on display.
        draws = std::move(script);
        motion.prepareKenBurns();
        motion.startKenBurns();
    }

    // Shows a photo and lets its transition delay run out: the motion's first segment starts now.
    void showAndStart(QList<quint32> script = {0, 0})
    {
        show(std::move(script));
        // 0.05 s is the whole delay when the transition is none. A test with another transition
        // has to call show() and advance by its own delay.
        advance(0.05);
        // A failing QVERIFY here marks the test as failed but returns only from this helper, so
        // the calling test runs on.
        QVERIFY(motion.hasKenBurnsTimer());
    }

    // The declaration order matters. Both schedulers refer to members above them, and the motion
    // comes last, so that everything it reads exists before it and outlives it.
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    test::UncancellableScheduler leaky{scheduler};
    Playlist playlist{u"Urlaub"_s};
    bool playing = true;
    MediaKind kind = MediaKind::photo;
    bool hasPlaylist = true;
    QList<quint32> draws;
    QList<quint32> bounds;
    KenBurnsMotion motion;
};

// Counts every signal an object emits.
class SignalCounter
{
public:
    // Attaches one spy per signal, found through the meta object, so a signal added to the class
    // later is counted without a change here. Only emissions after construction count.
    explicit SignalCounter(QObject *object)
    {
        const QMetaObject *meta = object->metaObject();
        // Starting behind QObject's own methods leaves out destroyed and objectNameChanged.
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                m_spies.push_back(std::make_unique<QSignalSpy>(object, meta->method(i)));
        }
    }

    int total() const
    {
        int count = 0;
        for (const auto &spy : m_spies)
            count += int(spy->count());
        return count;
    }

private:
    // The pointers keep each spy at one address while the vector grows; a QSignalSpy cannot be
    // moved into new storage.
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

// The reasons for a photo or show to have no motion. Preparing, starting and resuming are each
// tested against the same set.
enum class Condition { kenBurnsOff, livePhoto, video, panorama, noPlaylist };

// Changes one thing on the stage and calls nothing on the motion, so the motion notices it only
// when it next asks its context or reads the settings.
void apply(Stage &stage, Condition condition)
{
    switch (condition) {
    case Condition::kenBurnsOff:
        stage.settings().setKenBurnsEnabled(false);
        break;
    case Condition::livePhoto:
        stage.kind = MediaKind::livePhoto;
        break;
    case Condition::video:
        stage.kind = MediaKind::video;
        break;
    case Condition::panorama:
        stage.kind = MediaKind::panorama;
        break;
    case Condition::noPlaylist:
        stage.hasPlaylist = false;
        break;
    }
}

void addConditionRows()
{
    // The column name has to match the variable name in QFETCH of the three tests that use these
    // rows.
    QTest::addColumn<Condition>("condition");
    QTest::newRow("Ken Burns off") << Condition::kenBurnsOff;
    QTest::newRow("Live Photo") << Condition::livePhoto;
    QTest::newRow("video") << Condition::video;
    QTest::newRow("panorama") << Condition::panorama;
    QTest::newRow("no playlist") << Condition::noPlaylist;
}

} // namespace

// Qt Test runs a slot once per row of the _data slot with the same name. Every test builds its own
// Stage, so no motion, script or clock carries over, and time passes only when a test moves it.
class KenBurnsMotionTest : public QObject
{
    Q_OBJECT

private slots:
    void startsPlainAndStill();
    void prepareChoosesAFraming_data();
    void prepareChoosesAFraming();
    void prepareWithoutMotionIsPlain_data();
    void prepareWithoutMotionIsPlain();
    void motionStartsAfterTheTransition_data();
    void motionStartsAfterTheTransition();
    void startWithoutMotionOnlyClears_data();
    void startWithoutMotionOnlyClears();
    void delayFindingNoShowKeepsTheStartFraming_data();
    void delayFindingNoShowKeepsTheStartFraming();
    void pauseDuringTheDelayKeepsTheStartFraming();
    void pauseAndResumeReachTheSameTarget_data();
    void pauseAndResumeReachTheSameTarget();
    void secondPauseChangesNothing();
    void resumeNeedsAPhotoWithKenBurns_data();
    void resumeNeedsAPhotoWithKenBurns();
    void tickAtOrAfterTheEndSetsTheTarget_data();
    void tickAtOrAfterTheEndSetsTheTarget();
    void sampledFramesMatchTheTicks();
    void unchangedValuesDoNotNotify();
    void cancelKeepsTheFramingReached();
    void resetForgetsTheMotion();
    void staleDelayDoesNothing();
    void ticksOfAStoppedTimerDoNothing();
};

void KenBurnsMotionTest::startsPlainAndStill()
{
    Stage stage;
    const KenBurnsMotion &motion = stage.motion;

    QCOMPARE(motion.display(), KenBurnsFrame());
    QCOMPARE(motion.start(), KenBurnsFrame());
    QCOMPARE(motion.target(), KenBurnsFrame());
    // Ties the default frame to numbers. The comparisons above would still pass if the default
    // itself changed.
    QCOMPARE(motion.display(), KenBurnsFrame({1.0, 0.0, 0.0}));
    QCOMPARE(motion.kenBurnsStartTime(), std::optional<double>());
    QVERIFY(!motion.kenBurnsStartTimeValue().isValid());
    QCOMPARE(motion.kenBurnsTotalDuration(), 0.0);
    QVERIFY(!motion.kenBurnsPaused());
    QVERIFY(!motion.hasKenBurnsTimer());
    QVERIFY(!motion.hasKenBurnsDelayTask());
    // The total duration is 0 here, so there is no fraction of a motion to compute; a sample at a
    // later time still has to be the plain frame.
    QCOMPARE(motion.frameAt(stage.now() + 3.0), KenBurnsFrame());
}

void KenBurnsMotionTest::prepareChoosesAFraming_data()
{
    QTest::addColumn<quint32>("zoomDraw");
    QTest::addColumn<quint32>("offsetDraw");
    QTest::addColumn<KenBurnsFrame>("start");
    QTest::addColumn<KenBurnsFrame>("target");

    // The zoom draw picks the direction between 1.0 and 1.15. The offset draw picks a corner, or
    // the centre for 4, and the target is the opposite corner. Draws 1 and 1 go from (1.15, 20,
    // -20) to (1.0, -20, 20).
    QTest::newRow("zoom in from top left") << 0u << 0u << KenBurnsFrame{1.0, -20, -20} << KenBurnsFrame{1.15, 20, 20};
    QTest::newRow("zoom out from top right") << 1u << 1u << KenBurnsFrame{1.15, 20, -20} << KenBurnsFrame{1.0, -20, 20};
    QTest::newRow("zoom in from bottom left") << 0u << 2u << KenBurnsFrame{1.0, -20, 20} << KenBurnsFrame{1.15, 20, -20};
    QTest::newRow("zoom out from bottom right") << 1u << 3u << KenBurnsFrame{1.15, 20, 20} << KenBurnsFrame{1.0, -20, -20};
    QTest::newRow("zoom in at the centre") << 0u << 4u << KenBurnsFrame{1.0, 0, 0} << KenBurnsFrame{1.15, 0, 0};
}

void KenBurnsMotionTest::prepareChoosesAFraming()
{
    QFETCH(quint32, zoomDraw);
    QFETCH(quint32, offsetDraw);
    QFETCH(KenBurnsFrame, start);
    QFETCH(KenBurnsFrame, target);
    Stage stage;

    stage.draws = {zoomDraw, offsetDraw};
    stage.motion.prepareKenBurns();

    // One draw below 2 for the zoom, then one below 5 for the offset. The scripts in the other
    // tests rely on this order and on two draws per photo.
    QCOMPARE(stage.bounds, (QList<quint32>{2, 5}));
    QCOMPARE(stage.motion.start(), start);
    QCOMPARE(stage.motion.target(), target);
    // The centre stays +0, so the view never sees a -0 offset.
    QVERIFY(!std::signbit(stage.motion.kenBurnsTargetOffsetXValue()) || target.offsetX != 0.0);
    // Only an offset of 0 puts the sign bit to the test; in the other rows the right side is
    // already true. QCOMPARE cannot do this, since -0.0 equals 0.0.
    QVERIFY(!std::signbit(stage.motion.kenBurnsTargetOffsetYValue()) || target.offsetY != 0.0);
    // The photo takes its start framing when its motion starts, not before.
    QCOMPARE(stage.motion.display(), KenBurnsFrame());
    stage.motion.startKenBurns();
    QCOMPARE(stage.motion.display(), start);
}

void KenBurnsMotionTest::prepareWithoutMotionIsPlain_data()
{
    addConditionRows();
}

void KenBurnsMotionTest::prepareWithoutMotionIsPlain()
{
    QFETCH(Condition, condition);
    Stage stage;
    // A real motion runs first so that there is something to clear. Two of five seconds into draws
    // 1 and 3, the framing is about (1.09, 4, 4).
    stage.showAndStart({1, 3});
    stage.advance(2.0);
    QVERIFY(stage.motion.display() != KenBurnsFrame());

    apply(stage, condition);
    // Drops the 2 and 5 recorded for the first photo. An empty list afterwards proves that no
    // random number was drawn.
    stage.bounds.clear();
    stage.motion.prepareKenBurns();

    QCOMPARE(stage.bounds, QList<quint32>());
    QCOMPARE(stage.motion.start(), KenBurnsFrame());
    QCOMPARE(stage.motion.target(), KenBurnsFrame());
    // Preparing also takes the display back to plain, whereas starting without motion leaves it
    // where it was.
    QCOMPARE(stage.motion.display(), KenBurnsFrame());
}

void KenBurnsMotionTest::motionStartsAfterTheTransition_data()
{
    QTest::addColumn<SlideTransition>("transition");
    QTest::addColumn<double>("storedDuration");
    QTest::addColumn<double>("delay");
    QTest::addColumn<double>("duration");

    // The delay depends on the transition: crossfade adds 0.5 s and the slides add 0.3 s to the
    // 0.05 s of none. The motion then lasts the full slide duration, without the delay being taken
    // off.
    QTest::newRow("none") << SlideTransition::none << 5.0 << 0.05 << 5.0;
    QTest::newRow("crossfade") << SlideTransition::crossfade << 5.0 << 0.55 << 5.0;
    QTest::newRow("slideLeft") << SlideTransition::slideLeft << 5.0 << 0.35 << 5.0;
    QTest::newRow("slideRight") << SlideTransition::slideRight << 5.0 << 0.35 << 5.0;
    QTest::newRow("2 s slides") << SlideTransition::crossfade << 2.0 << 0.55 << 2.0;
    // A stored duration that cannot be used gives a 5 s motion. NaN does not equal itself, so the
    // check of the stored setting at the end needs isnan.
    QTest::newRow("stored duration not a number") << SlideTransition::none
                                                  << std::numeric_limits<double>::quiet_NaN() << 0.05 << 5.0;
    QTest::newRow("stored duration negative") << SlideTransition::none << -4.0 << 0.05 << 5.0;
}

void KenBurnsMotionTest::motionStartsAfterTheTransition()
{
    QFETCH(SlideTransition, transition);
    QFETCH(double, storedDuration);
    QFETCH(double, delay);
    QFETCH(double, duration);
    Stage stage;
    stage.settings().setTransition(transition);
    stage.settings().setSlideDuration(storedDuration);
    const KenBurnsMotion &motion = stage.motion;

    stage.show({1, 1});
    const KenBurnsFrame start = motion.start();
    // One millisecond before the delay is over the display already holds the start framing, but no
    // segment exists yet and the total duration is still 0.
    stage.advance(delay - 0.001);
    QVERIFY(motion.hasKenBurnsDelayTask());
    QVERIFY(!motion.hasKenBurnsTimer());
    QCOMPARE(motion.kenBurnsTotalDuration(), 0.0);
    QCOMPARE(motion.display(), start);

    stage.advance(0.001);
    QVERIFY(!motion.hasKenBurnsDelayTask());
    QVERIFY(motion.hasKenBurnsTimer());
    // The start time is the moment the delay ran out, not the call of startKenBurns().
    QCOMPARE(motion.kenBurnsStartTime(), std::optional(stage.now()));
    QCOMPARE(motion.kenBurnsTotalDuration(), duration);

    stage.advance(duration - 0.05);
    QVERIFY(motion.hasKenBurnsTimer());
    QVERIFY(motion.display() != motion.target());
    // The first tick at or after the end, at most one frame later.
    stage.advance(0.05 + frame);
    // An exact comparison: the last tick has to set the target itself, not a value interpolated
    // close to it.
    QCOMPARE(motion.display(), motion.target());
    QVERIFY(!motion.hasKenBurnsTimer());
    QCOMPARE(stage.scheduler.pendingCount(), 0);
    // The stored setting stays as it was.
    QVERIFY(stage.settings().slideDuration() == storedDuration || std::isnan(storedDuration));
}

void KenBurnsMotionTest::startWithoutMotionOnlyClears_data()
{
    addConditionRows();
}

void KenBurnsMotionTest::startWithoutMotionOnlyClears()
{
    QFETCH(Condition, condition);
    Stage stage;
    stage.showAndStart();
    stage.advance(2.0);
    // The pause leaves a paused flag and 3 s of remaining motion, so the start below has something
    // to clear.
    stage.motion.pauseKenBurns();
    QVERIFY(stage.motion.kenBurnsPaused());
    const KenBurnsFrame reached = stage.motion.display();

    apply(stage, condition);
    // Started without preparing, so the clearing seen here is done by startKenBurns() itself. It
    // keeps the display.
    stage.motion.startKenBurns();

    QVERIFY(!stage.motion.kenBurnsPaused());
    QCOMPARE(stage.motion.kenBurnsTotalDuration(), 0.0);
    QVERIFY(!stage.motion.hasKenBurnsDelayTask());
    QVERIFY(!stage.motion.hasKenBurnsTimer());
    QCOMPARE(stage.motion.display(), reached);
    stage.advance(10.0);
    QCOMPARE(stage.motion.display(), reached);
}

void KenBurnsMotionTest::delayFindingNoShowKeepsTheStartFraming_data()
{
    QTest::addColumn<bool>("playing");
    QTest::addColumn<MediaKind>("kind");

    QTest::newRow("show paused") << false << MediaKind::photo;
    QTest::newRow("a video came instead") << true << MediaKind::video;
}

void KenBurnsMotionTest::delayFindingNoShowKeepsTheStartFraming()
{
    QFETCH(bool, playing);
    QFETCH(MediaKind, kind);
    Stage stage;
    stage.show({0, 0});
    const KenBurnsFrame start = stage.motion.start();

    // Changed while the delay is pending. The show is asked again when the delay runs out, so what
    // was true at startKenBurns() does not count.
    stage.playing = playing;
    stage.kind = kind;
    stage.advance(0.05);

    QVERIFY(!stage.motion.hasKenBurnsDelayTask());
    QVERIFY(!stage.motion.hasKenBurnsTimer());
    QCOMPARE(stage.motion.kenBurnsTotalDuration(), 0.0);
    QCOMPARE(stage.motion.display(), start);
    // A later pause and resume of the show do not start it either.
    stage.playing = true;
    stage.kind = MediaKind::photo;
    // With no segment running, a pause leaves nothing behind for the resume to continue.
    stage.motion.pauseKenBurns();
    stage.motion.resumeKenBurns();
    stage.advance(10.0);
    QVERIFY(!stage.motion.hasKenBurnsTimer());
    QCOMPARE(stage.motion.display(), start);
}

void KenBurnsMotionTest::pauseDuringTheDelayKeepsTheStartFraming()
{
    Stage stage;
    stage.settings().setTransition(SlideTransition::crossfade);
    stage.show({1, 2});
    const KenBurnsFrame start = stage.motion.start();
    stage.advance(0.2);

    // At 0.2 s the 0.55 s crossfade delay is still pending. The pause drops it without setting the
    // paused flag, so the later resume finds no motion and the photo rests in its start framing.
    stage.motion.pauseKenBurns();

    QVERIFY(!stage.motion.hasKenBurnsDelayTask());
    QVERIFY(!stage.motion.kenBurnsPaused());
    stage.advance(1.0);
    stage.motion.resumeKenBurns();
    stage.advance(10.0);
    QVERIFY(!stage.motion.hasKenBurnsTimer());
    QCOMPARE(stage.motion.display(), start);
}

void KenBurnsMotionTest::pauseAndResumeReachTheSameTarget_data()
{
    QTest::addColumn<double>("pausedAt"); // seconds into the 5 s motion
    QTest::addColumn<double>("remaining");

    // The remaining time is 5 s less the time of the pause. 1.2345 s lies just after the 74th
    // tick, so the pause cannot rely on the framing of a tick.
    QTest::newRow("40 percent") << 2.0 << 3.0;
    QTest::newRow("right after the start") << 0.0 << 5.0;
    QTest::newRow("between two ticks") << 1.2345 << 3.7655;
    QTest::newRow("just before the end") << 4.99 << 0.01;
}

void KenBurnsMotionTest::pauseAndResumeReachTheSameTarget()
{
    QFETCH(double, pausedAt);
    QFETCH(double, remaining);
    Stage stage;
    stage.showAndStart({0, 1});
    const KenBurnsMotion &motion = stage.motion;
    const KenBurnsFrame from = motion.start();
    const KenBurnsFrame target = motion.target();
    // Moves only the clock, so the display is still the one from the start and the pause has to
    // compute the current framing itself.
    stage.clock.advance(tavrino::seconds(pausedAt));
    const KenBurnsFrame reached = motion.frameAt(stage.now());
    // Paused at 2 s, the fraction is 0.4. With draws 0 and 1 that is (1.06, 4, -4) on the way from
    // (1.0, 20, -20) to (1.15, -20, 20).
    QVERIFY(near(reached, between(from, target, pausedAt / 5.0)));
    const std::optional<double> startTime = motion.kenBurnsStartTime();

    stage.motion.pauseKenBurns();

    QVERIFY(motion.kenBurnsPaused());
    QCOMPARE(motion.kenBurnsStartTime(), startTime);
    QVERIFY(!motion.hasKenBurnsTimer());
    QCOMPARE(motion.display(), reached);
    // The pause turns the rest of the motion into a new segment: it begins at the framing reached,
    // keeps the target and lasts for the remaining time.
    QCOMPARE(motion.start(), reached);
    QCOMPARE(motion.target(), target);
    QVERIFY2(near(motion.kenBurnsTotalDuration(), remaining), qPrintable(QString::number(motion.kenBurnsTotalDuration())));
    // Longer than the whole motion, to show that paused time does not count towards it.
    stage.advance(7.0);
    QCOMPARE(motion.display(), reached);

    stage.motion.resumeKenBurns();
    QVERIFY(!motion.kenBurnsPaused());
    QVERIFY(motion.hasKenBurnsTimer());
    QCOMPARE(motion.kenBurnsStartTime(), std::optional(stage.now()));
    stage.clock.advance(tavrino::seconds(remaining / 2));
    // Halfway through the remaining time is halfway from the framing reached to the target. For
    // the pause at 2 s the scale is then 1.105, between 1.06 and 1.15.
    QVERIFY(near(motion.frameAt(stage.now()), between(reached, target, 0.5)));
    stage.advance(remaining / 2 + frame);
    QCOMPARE(motion.display(), target);
    QVERIFY(!motion.hasKenBurnsTimer());
}

void KenBurnsMotionTest::secondPauseChangesNothing()
{
    Stage stage;
    stage.showAndStart();
    stage.advance(2.0);
    stage.motion.pauseKenBurns();
    const KenBurnsFrame start = stage.motion.start();
    const double remaining = stage.motion.kenBurnsTotalDuration();
    // Created after the first pause, so the signals of that pause are not counted.
    const SignalCounter emitted(&stage.motion);

    // Lets time pass so that a second measurement would show. The start time is kept, so 3 s would
    // have elapsed by then and nothing would be left of the remaining 3 s.
    stage.advance(1.0);
    stage.motion.pauseKenBurns();

    QCOMPARE(emitted.total(), 0);
    QCOMPARE(stage.motion.start(), start);
    QCOMPARE(stage.motion.kenBurnsTotalDuration(), remaining);
    QVERIFY(stage.motion.kenBurnsPaused());
}

void KenBurnsMotionTest::resumeNeedsAPhotoWithKenBurns_data()
{
    addConditionRows();
}

void KenBurnsMotionTest::resumeNeedsAPhotoWithKenBurns()
{
    QFETCH(Condition, condition);
    Stage stage;
    stage.showAndStart();
    stage.advance(2.0);
    stage.motion.pauseKenBurns();
    const KenBurnsFrame reached = stage.motion.display();

    apply(stage, condition);
    stage.motion.resumeKenBurns();

    // The paused flag goes even though no motion starts; otherwise the photo would stay paused in
    // a running show.
    QVERIFY(!stage.motion.kenBurnsPaused());
    QVERIFY(!stage.motion.hasKenBurnsTimer());
    stage.advance(5.0);
    QCOMPARE(stage.motion.display(), reached);
}

void KenBurnsMotionTest::tickAtOrAfterTheEndSetsTheTarget_data()
{
    QTest::addColumn<double>("late");
    QTest::addColumn<quint32>("zoomDraw");

    // The first column is the time in seconds by which the tick misses the end; 0.7 s is about 42
    // ticks.
    QTest::newRow("on time, zoom in") << 0.0 << 0u;
    QTest::newRow("on time, zoom out") << 0.0 << 1u;
    QTest::newRow("late tick") << 0.005 << 1u;
    QTest::newRow("many dropped ticks") << 0.7 << 0u;
}

void KenBurnsMotionTest::tickAtOrAfterTheEndSetsTheTarget()
{
    QFETCH(double, late);
    QFETCH(quint32, zoomDraw);
    Stage stage;
    stage.showAndStart({zoomDraw, 1});
    stage.advance(1.0);
    stage.motion.pauseKenBurns();
    // Pausing and resuming at 1 s starts a new segment with 4 s left, so the end is measured from
    // this moment.
    stage.motion.resumeKenBurns();

    // The timer falls behind: its first tick comes only at or after the end.
    stage.clock.advance(tavrino::seconds(4.0 + late));
    stage.scheduler.runDue();

    // Without a limit a tick 0.7 s late would overshoot: 4.7 of 4 s is a fraction of 1.175, and a
    // zoom from 1.03 would reach about 1.171 instead of 1.15.
    QCOMPARE(stage.motion.display(), stage.motion.target());
    QVERIFY(!stage.motion.hasKenBurnsTimer());
    QCOMPARE(stage.scheduler.pendingCount(), 0);
}

void KenBurnsMotionTest::sampledFramesMatchTheTicks()
{
    Stage stage;
    stage.showAndStart({1, 2});
    KenBurnsMotion &motion = stage.motion;
    const double end = stage.now() + 5.0;

    // At the timer's own ticks the view's sample and the display agree.
    for (int tick = 0; tick < 60; ++tick) {
        stage.advance(frame);
        QCOMPARE(motion.frameAt(stage.now()), motion.display());
    }
    // The view samples at its own frame times; a tick at that time sets the same framing.
    for (const double step : {0.003, 0.017, 0.04, 0.001, 0.25, 0.5, 1.3}) {
        stage.clock.advance(tavrino::seconds(step));
        const KenBurnsFrame sampled = motion.frameAt(stage.now());
        // Called directly because only the clock was moved. The steps add up to 2.111 s after the
        // first second, so the motion is still running at the last of them.
        motion.kenBurnsTick();
        QCOMPARE(motion.display(), sampled);
    }
    // Ends because the tick at or after the end stops the timer.
    while (motion.hasKenBurnsTimer())
        stage.advance(frame);
    QCOMPARE(motion.display(), motion.target());
    QCOMPARE(motion.frameAt(end + 10.0), motion.target());
}

void KenBurnsMotionTest::unchangedValuesDoNotNotify()
{
    Stage stage;
    QSignalSpy scale(&stage.motion, &KenBurnsMotion::kenBurnsDisplayScaleChanged);
    QSignalSpy offsetX(&stage.motion, &KenBurnsMotion::kenBurnsDisplayOffsetXChanged);
    QSignalSpy offsetY(&stage.motion, &KenBurnsMotion::kenBurnsDisplayOffsetYChanged);
    QSignalSpy paused(&stage.motion, &KenBurnsMotion::kenBurnsPausedChanged);

    // Zoom in at the centre: the offsets stay 0 all the way.
    stage.showAndStart({0, 4});
    stage.advance(6.0);

    // Five seconds at 60 ticks a second give about 300 changes; 100 is a loose lower bound that
    // shows the motion really ran.
    QVERIFY(scale.count() > 100);
    QCOMPARE(offsetX.count(), 0);
    QCOMPARE(offsetY.count(), 0);
    QCOMPARE(paused.count(), 0);
}

void KenBurnsMotionTest::cancelKeepsTheFramingReached()
{
    Stage stage;
    stage.showAndStart({0, 3});
    const std::optional<double> startTime = stage.motion.kenBurnsStartTime();
    // No tick runs here, so cancelling has to sample the framing at the current time, as pausing
    // does.
    stage.clock.advance(1234ms);
    const KenBurnsFrame reached = stage.motion.frameAt(stage.now());

    stage.motion.cancelKenBurns();

    QVERIFY(!stage.motion.hasKenBurnsTimer());
    QCOMPARE(stage.motion.display(), reached);
    QCOMPARE(stage.motion.kenBurnsStartTime(), startTime);
    QCOMPARE(stage.motion.kenBurnsTotalDuration(), 5.0);
    stage.advance(3.0);
    QCOMPARE(stage.motion.display(), reached);
    // The start time and the duration are still those of the running motion, and 4.234 s of its 5
    // s have passed. The sample has to stay put all the same, because the timer is stopped.
    QCOMPARE(stage.motion.frameAt(stage.now()), reached);
}

void KenBurnsMotionTest::resetForgetsTheMotion()
{
    Stage stage;
    stage.showAndStart();
    stage.advance(2.0);
    stage.motion.pauseKenBurns();
    const KenBurnsFrame reached = stage.motion.display();

    // A route slide takes the screen while paused; the show resumes on it.
    stage.motion.reset();
    // The reset has cleared the paused flag, the duration and the start time, so the resume has
    // nothing to continue. Only the display is kept.
    stage.motion.resumeKenBurns();

    QVERIFY(!stage.motion.kenBurnsPaused());
    QCOMPARE(stage.motion.kenBurnsTotalDuration(), 0.0);
    QCOMPARE(stage.motion.kenBurnsStartTime(), std::optional<double>());
    QVERIFY(!stage.motion.hasKenBurnsTimer());
    stage.advance(5.0);
    QCOMPARE(stage.motion.display(), reached);
}

void KenBurnsMotionTest::staleDelayDoesNothing()
{
    Stage stage(Stage::Timers::uncancellable);
    stage.settings().setTransition(SlideTransition::crossfade);
    stage.show();
    stage.advance(0.1);
    // The next photo comes before the first one's delay is over.
    stage.settings().setTransition(SlideTransition::slideLeft);
    stage.show();
    // The first delay would end at 0.55 s. The second began at 0.1 s and lasts 0.35 s, so its
    // motion starts at 0.45 s, before the old delay fires.
    stage.advance(0.35);
    const std::optional<double> startTime = stage.motion.kenBurnsStartTime();
    QVERIFY(startTime);

    stage.advance(1.0);

    QCOMPARE(stage.motion.kenBurnsStartTime(), startTime);
    // One second into the motion the scale is 1.03. Had the old delay restarted it at 0.55 s, only
    // 0.9 s would have passed and the scale would be 1.027.
    QVERIFY(near(stage.motion.frameAt(stage.now()).scale, 1.0 + 0.15 * (1.0 / 5.0)));
}

void KenBurnsMotionTest::ticksOfAStoppedTimerDoNothing()
{
    Stage stage(Stage::Timers::uncancellable);
    stage.showAndStart();
    stage.advance(2.0);
    stage.motion.pauseKenBurns();
    const KenBurnsFrame reached = stage.motion.display();

    // The old timer keeps firing during these two seconds, and its ticks have to leave the paused
    // framing alone.
    stage.advance(2.0);

    QCOMPARE(stage.motion.display(), reached);
}

TAVRINO_TEST_MAIN(KenBurnsMotionTest)
#include "tst_kenburnsmotion.moc"
