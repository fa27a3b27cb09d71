// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PlayerHarness.h"
#include "support/TestEnvironment.h"

#include <QMouseEvent>
#include <QRandomGenerator>
#include <QWindow>
#include <QtTest>

#include <algorithm>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::test;

namespace {

// Longer than the 1.5 s video limit set in the test, so that limit, not this value, is the bound
// timed moves are checked against.
constexpr double slideSeconds = 2.0;
// The shortest timer of an item: the video limit. Time alone never moves the show faster.
constexpr Duration shortestSlide = std::chrono::milliseconds(1500);

// The order carries meaning: the walk draws a value as a plain int, and nameOf() uses that int as
// an index into its list. A new step goes before quickLoads, which has to stay last because
// stepKinds is derived from it, and its name goes at the same place in the list.
enum class Step {
    next,
    previous,
    pause,
    resume,
    mute,
    mouse,
    time,
    clipEnds,
    clipFails,
    slowLoads,
    failingLoads,
    quickLoads
};
// quickLoads is 11, so this is 12, and random.bounded(12) yields 0 to 11: each draw is a valid
// Step.
constexpr int stepKinds = int(Step::quickLoads) + 1;

QString nameOf(Step step)
{
    // Static, so the list is built once and not in each of the ten thousand rounds.
    static const QStringList names{u"next"_s,       u"previous"_s,   u"pause"_s,         u"resume"_s,
                                   u"mute"_s,       u"mouse"_s,      u"time"_s,          u"clip ends"_s,
                                   u"clip fails"_s, u"slow loads"_s, u"failing loads"_s, u"quick loads"_s};
    return names.at(int(step));
}

} // namespace

// One test function, run once per data row: a seed fixes the whole sequence of steps, and the
// harness's clock and scheduler supply the time, so a failing round can be repeated from the row's
// name and the round number in its message.
class PlayerWalkTest : public QObject
{
    Q_OBJECT

private slots:
    void randomWalkKeepsThePlayerSound_data();
    void randomWalkKeepsThePlayerSound();
};

void PlayerWalkTest::randomWalkKeepsThePlayerSound_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("shuffle");

    // The streamed types have to match the columns exactly, hence the u suffix: a plain int would
    // not fit a quint32 column.
    QTest::newRow("in order") << 20261216u << false;
    QTest::newRow("shuffled") << 4711u << true;
}

// Ten thousand random steps of a user and of time over a playlist of every kind of item, some
// far apart, one missing. After every step: at most one item load runs, no timer of an earlier
// item acts (time alone never moves the show sooner than its shortest slide), the cursor's hides and
// shows balance, at most one display-sleep hold exists and none after a pause, and the engine's
// position is valid. At the end, after the window's pause and clean-up, every library request
// has ended and nothing is held.
void PlayerWalkTest::randomWalkKeepsThePlayerSound()
{
    QFETCH(quint32, seed);
    QFETCH(bool, shuffle);

    PlayerHarness h;
    // Some items carry a place and some, such as the video, do not. Neighbours a and b are half a
    // degree apart and live and c only a tenth, while pano lies degrees away from both groups, so
    // near and far changes of place both occur.
    h.makePlaylist({at(photo(u"a"_s), 48.0, 11.0), at(photo(u"b"_s), 48.5, 11.0),
                    ItemSpec{u"pano"_s, MediaKind::panorama, GeoCoordinate{50.0, 8.0}, {}, true},
                    ItemSpec{u"video"_s, MediaKind::video, {}, {}, true},
                    ItemSpec{u"live"_s, MediaKind::livePhoto, GeoCoordinate{52.5, 13.4}, {}, true},
                    ItemSpec{u"gone"_s, MediaKind::photo, {}, {}, false}, at(photo(u"c"_s), 52.6, 13.4),
                    photo(u"d"_s)});
    h.settings().setTravelInfoEnabled(true);
    h.settings().setKenBurnsEnabled(true);
    h.settings().setSlideDuration(slideSeconds);
    // The same 1.5 s as shortestSlide. Change both together, or the check on timed moves measures
    // against the wrong bound.
    h.settings().setMaxVideoDuration(1.5);
    h.settings().setShuffleEnabled(shuffle);
    InputMonitor monitor;
    QWindow window;
    SlideshowPlayerViewModel &model = h.make(&monitor);
    SlideshowPlaybackEngine &engine = *model.engine();
    // When time alone last moved the show; a user's step starts afresh.
    std::optional<Duration> lastTimedMove;
    bool timeStep = false;
    bool tooSoon = false;
    // Only sets a flag, because a failed QVERIFY in here would return from the lambda and not from
    // the test; the loop checks the flag after the step. With timed moves at 10.0 s and 11.2 s the
    // gap of 1.2 s is under 1.5 s and sets it; a move at 12.0 s would not.
    QObject::connect(&engine, &SlideshowPlaybackEngine::currentIndexChanged, &engine, [&] {
        if (!timeStep)
            return;
        const Duration now = h.clock.monotonicNow();
        if (lastTimedMove && now - *lastTimedMove < shortestSlide)
            tooSoon = true;
        lastTimedMove = now;
    });
    model.start(h.playlist.get(), 0, false);

    // All draws share this generator, so adding or removing one anywhere in the loop changes every
    // step after it for the same seed.
    QRandomGenerator random(seed);
    const int itemCount = int(h.playlist->items().size());
    for (int round = 0; round < 10000; ++round) {
        const auto step = Step(random.bounded(stepKinds));
        const QString where = u"step %1 (%2)"_s.arg(round).arg(nameOf(step));
        timeStep = step == Step::time;
        // Steps that may change or restart the show forget the last timed move, so the first timed
        // move after next() is recorded but not measured. Mouse and mute are left out: they must
        // not give an early timer an excuse.
        if (!timeStep && step != Step::mouse && step != Step::mute)
            lastTimedMove.reset();
        switch (step) {
        case Step::next:
            model.next();
            break;
        case Step::previous:
            model.previous();
            break;
        case Step::pause:
            model.pause();
            break;
        case Step::resume:
            model.resume();
            break;
        case Step::mute:
            model.toggleMute();
            break;
        case Step::mouse: {
            const QPointF spot(random.bounded(200), random.bounded(100));
            // sendEvent delivers at once and takes no ownership, so the event can live on the
            // stack and has been handled before the checks run.
            QMouseEvent move(QEvent::MouseMove, spot, spot, spot, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &move);
            break;
        }
        case Step::time:
            // The upper bound is exclusive: 10 to 1989 ms, which can pass the video limit but not
            // a whole 2 s slide, so slides get interrupted by other steps midway.
            h.scheduler.advance(std::chrono::milliseconds(random.bounded(10, 1990)));
            break;
        case Step::clipEnds:
        case Step::clipFails:
            // Both pointers are taken before the loop. Should handling the first player delete the
            // second, its QPointer turns null and the loop skips it.
            for (QPointer<FakeVideoPlayer> player : {QPointer(h.videoPlayer()), QPointer(h.clipPlayer())}) {
                if (!player)
                    continue;
                // A failing step fails each living player. An ending step draws per player: 1
                // finishes it, 0 reports the video layer as shown instead.
                if (step == Step::clipFails)
                    player->fail();
                else if (random.bounded(2))
                    player->finish();
                else
                    model.videoLayerShown();
            }
            break;
        case Step::slowLoads:
            // Replaces the script for images only; the one for player items stays as an earlier
            // step left it.
            h.library.setScript(FakePhotoLibrary::RequestKind::image,
                                {std::chrono::milliseconds(random.bounded(100, 1500))});
            break;
        case Step::failingLoads:
            for (const auto kind : {FakePhotoLibrary::RequestKind::image, FakePhotoLibrary::RequestKind::playerItem})
                h.library.setScript(kind, {Duration::zero(), PhotoError{PhotoError::unreadable, u"kaputt"_s}});
            break;
        case Step::quickLoads:
            // The only step that clears the player item script again after failing loads, so
            // without it videos would go on failing to the end of the walk.
            for (const auto kind : {FakePhotoLibrary::RequestKind::image, FakePhotoLibrary::RequestKind::playerItem})
                h.library.setScript(kind, {});
            break;
        }
        h.settle();

        QVERIFY2(model.loadsInFlight() <= 1, qPrintable(where));
        QVERIFY2(!tooSoon, qPrintable(where));
        QCOMPARE(model.cursorState().isHidden, h.cursor.isCursorHidden());
        // Hides minus shows is 0 with the cursor visible and 1 with it hidden. A second hide in a
        // row would give 2, a show without a hide -1.
        QVERIFY2(h.cursor.hideCalls - h.cursor.showCalls >= 0 && h.cursor.hideCalls - h.cursor.showCalls <= 1,
                 qPrintable(where));
        QVERIFY2(h.inhibitor.outstanding() <= 1, qPrintable(where));
        // The model's own view and the inhibitor's count have to agree, so a hold that the model
        // has forgotten is caught here.
        QCOMPARE(model.hasAssertion(), h.inhibitor.outstanding() == 1);
        if (step == Step::pause)
            QVERIFY2(h.inhibitor.outstanding() == 0 && !model.hasAssertion(), qPrintable(where));
        if (engine.currentPlaylist()) {
            QVERIFY2(engine.currentIndex() >= 0 && engine.currentIndex() < itemCount, qPrintable(where));
            // An item's order equals its place in the playlist, which ties the current item to the
            // index.
            QVERIFY2(engine.currentItem() && engine.currentItem()->order() == engine.currentIndex(), qPrintable(where));
            if (engine.isShuffleEnabled()) {
                QCOMPARE(engine.shuffledIndices().size(), itemCount);
                // The index follows from the shuffle: if the order begins 3, 0, 5 and the position
                // is 2, the current index must be 5.
                QCOMPARE(engine.shuffledIndices().at(engine.shufflePosition()), engine.currentIndex());
            }
        }
        // A video and the clip of a live photo never have a player in the model at the same time.
        QVERIFY2(!(model.currentVideoPlayer() && model.currentLivePhotoVideoPlayer()), qPrintable(where));
    }

    // The window closes: pause, then clean up.
    model.pause();
    model.cleanup();
    // Image loads can be delayed by up to 1499 ms, so scheduled work gets a minute of simulated
    // time to run out before the requests are counted.
    h.scheduler.runUntilIdle(std::chrono::minutes(1));
    QCOMPARE(model.loadsInFlight(), 0);
    QCOMPARE(h.library.pendingRequestCount(), 0);
    QCOMPARE(h.inhibitor.outstanding(), 0);
    QVERIFY(!h.cursor.isCursorHidden());
    QVERIFY(!model.hasKeyEventMonitor());
}

// The moc file has to be included after this because the Q_OBJECT class is defined in a .cpp file.
TAVRINO_GUI_TEST_MAIN(PlayerWalkTest)
#include "tst_slideshowplayerviewmodel_walk.moc"
