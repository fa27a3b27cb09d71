// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/Playlist.h"
#include "model/PlaylistSettings.h"
#include "player/motion/MotionSegment.h"
#include "player/motion/MotionTiming.h"
#include "support/TestEnvironment.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <optional>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrino;

namespace {

// Checks the timing rules of the slides: how a motion segment turns a time into values, and how
// slide duration, transition and pin count give delays and reveal times. The functions under test
// take the time as an argument, so no clock or event loop is involved. A stored duration may be
// zero, negative, infinite or not a number; the tables feed in such values and expect a usable
// result. The title frame and route tests build on the rule of usableSlideDuration(), which
// replaces an unusable duration by 5 s.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();

bool near(double actual, double expected)
{
    return std::abs(actual - expected) <= 1e-9;
}

} // namespace

// Makes the optional types known to Qt's meta type system, through which addColumn and QFETCH pass
// values. The macro specialises a Qt template and so must stand outside the anonymous namespace
// above.
Q_DECLARE_METATYPE(std::optional<SlideTransition>)
Q_DECLARE_METATYPE(std::optional<double>)

class MotionTimingTest : public QObject
{
    Q_OBJECT

private slots:
    void segmentFraction_data();
    void segmentFraction();
    void segmentEndsExactlyOnItsValues_data();
    void segmentEndsExactlyOnItsValues();
    void segmentRemainingTime_data();
    void segmentRemainingTime();
    void transitionTimes_data();
    void transitionTimes();
    void usableSlideDuration_data();
    void usableSlideDuration();
    void playlistSettingsReadSafely_data();
    void playlistSettingsReadSafely();
    void titleFrameDuration_data();
    void titleFrameDuration();
    void pinsAppearAtTheirInterval_data();
    void pinsAppearAtTheirInterval();
    void routeRevealTiming_data();
    void routeRevealTiming();
    void routeLineProgress_data();
    void routeLineProgress();
};

void MotionTimingTest::segmentFraction_data()
{
    QTest::addColumn<std::optional<double>>("startTime");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("now");
    QTest::addColumn<double>("expected");

    // A segment without a start or with an unusable duration counts as not begun: its fraction is
    // 0 even at a time past the start.
    QTest::newRow("no start") << std::optional<double>() << 5.0 << 3.0 << 0.0;
    QTest::newRow("zero duration") << std::optional(10.0) << 0.0 << 12.0 << 0.0;
    QTest::newRow("negative duration") << std::optional(10.0) << -5.0 << 12.0 << 0.0;
    QTest::newRow("not a number duration") << std::optional(10.0) << notANumber << 12.0 << 0.0;
    QTest::newRow("before the start") << std::optional(10.0) << 5.0 << 9.0 << 0.0;
    QTest::newRow("at the start") << std::optional(10.0) << 5.0 << 10.0 << 0.0;
    // Otherwise the fraction is elapsed time over duration, kept within 0 to 1: (12 - 10) / 5 =
    // 0.4.
    QTest::newRow("40 percent") << std::optional(10.0) << 5.0 << 12.0 << 0.4;
    QTest::newRow("at the end") << std::optional(10.0) << 5.0 << 15.0 << 1.0;
    QTest::newRow("long after the end") << std::optional(10.0) << 5.0 << 1000.0 << 1.0;
    QTest::newRow("time not a number") << std::optional(10.0) << 5.0 << notANumber << 0.0;
    QTest::newRow("endless segment") << std::optional(10.0) << infinite << 1e9 << 0.0;
}

void MotionTimingTest::segmentFraction()
{
    QFETCH(std::optional<double>, startTime);
    QFETCH(double, duration);
    QFETCH(double, now);
    QFETCH(double, expected);

    const MotionSegment<1> segment{{0.0}, {1.0}, startTime, duration};

    QVERIFY2(near(segment.fraction(now), expected), qPrintable(QString::number(segment.fraction(now), 'g', 17)));
    // The segment runs from 0 to 1, so its value equals the fraction itself; this also shows that
    // the motion is linear.
    QVERIFY(near(segment.valueAt(now)[0], expected));
}

void MotionTimingTest::segmentEndsExactlyOnItsValues_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");

    QTest::newRow("zoom out") << 1.15 << 1.0;
    QTest::newRow("zoom in") << 1.0 << 1.15;
    QTest::newRow("offset through zero") << -20.0 << 20.0;
    // Values for which start + (end - start) x 1 misses the end by a rounding step.
    QTest::newRow("downwards") << 0.7 << 0.1;
    QTest::newRow("scale from a pause") << 1.15 << 0.3;
    QTest::newRow("offset from a pause") << 15.736804947476521 << -29.873636798933358;
}

void MotionTimingTest::segmentEndsExactlyOnItsValues()
{
    QFETCH(double, from);
    QFETCH(double, to);
    // The second component mirrors the first with the opposite sign, so mixing up the two would
    // show.
    const MotionSegment<2> segment{{from, -from}, {to, -to}, 100.0, 3.0};

    for (const double now : {103.0, 103.0000001, 250.0}) {
        QCOMPARE(segment.valueAt(now)[0], to);
        QCOMPARE(segment.valueAt(now)[1], -to);
    }
    for (const double now : {99.0, 100.0})
        QCOMPARE(segment.valueAt(now)[0], from);
    // Half of the 3 s has passed at 101.5: a zoom from 1.15 to 1.0 then stands at 1.075.
    QVERIFY(near(segment.valueAt(101.5)[0], (from + to) / 2));
}

void MotionTimingTest::segmentRemainingTime_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<double>("remaining");

    QTest::newRow("40 percent of 5 s") << 5.0 << 2.0 << 3.0;
    QTest::newRow("not started") << 5.0 << 0.0 << 5.0;
    QTest::newRow("over") << 5.0 << 9.0 << 0.0;
    // With no duration nothing remains, although the fraction of such a segment is 0. A fraction
    // below 1 therefore does not mean that time is left.
    QTest::newRow("no duration") << 0.0 << 1.0 << 0.0;
}

void MotionTimingTest::segmentRemainingTime()
{
    QFETCH(double, duration);
    QFETCH(double, elapsed);
    QFETCH(double, remaining);
    // The start is far from zero, so a result that forgot to subtract it would be an hour off.
    const MotionSegment<1> segment{{0.0}, {1.0}, 3600.0, duration};

    QVERIFY(near(segment.remainingAt(3600.0 + elapsed), remaining));
}

void MotionTimingTest::transitionTimes_data()
{
    QTest::addColumn<std::optional<SlideTransition>>("transition");
    QTest::addColumn<int>("delayMilliseconds");
    QTest::addColumn<double>("animationSeconds");

    QTest::newRow("none") << std::optional(SlideTransition::none) << 50 << 0.0;
    // The delay is the animation time plus 50 ms, here 500 + 50 = 550. Without a playlist this
    // link does not hold: the delay is that of no transition, the animation time that of a
    // crossfade.
    QTest::newRow("crossfade") << std::optional(SlideTransition::crossfade) << 550 << 0.5;
    QTest::newRow("slideLeft") << std::optional(SlideTransition::slideLeft) << 350 << 0.3;
    QTest::newRow("slideRight") << std::optional(SlideTransition::slideRight) << 350 << 0.3;
    QTest::newRow("no playlist") << std::optional<SlideTransition>() << 50 << 0.5;
}

void MotionTimingTest::transitionTimes()
{
    QFETCH(std::optional<SlideTransition>, transition);
    QFETCH(int, delayMilliseconds);
    QFETCH(double, animationSeconds);

    QCOMPARE(transitionDelay(transition), std::chrono::milliseconds(delayMilliseconds));
    QCOMPARE(transitionAnimationSeconds(transition), animationSeconds);
}

void MotionTimingTest::usableSlideDuration_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("used");

    QTest::newRow("ordinary") << 7.5 << 7.5;
    QTest::newRow("very short") << 1e-9 << 1e-9;
    QTest::newRow("zero") << 0.0 << 5.0;
    QTest::newRow("negative zero") << -0.0 << 5.0;
    QTest::newRow("negative") << -3.0 << 5.0;
    QTest::newRow("not a number") << notANumber << 5.0;
    QTest::newRow("infinite") << infinite << 5.0;
    QTest::newRow("minus infinite") << -infinite << 5.0;
}

void MotionTimingTest::usableSlideDuration()
{
    QFETCH(double, stored);
    QFETCH(double, used);

    // The qualified name is needed because the test slot of the same name hides the function
    // inside this class. QCOMPARE scales its tolerance with the values, so 1e-9 is still told
    // apart from 0, which near() with its fixed 1e-9 would not do.
    QCOMPARE(tavrino::usableSlideDuration(stored), used);
}

void MotionTimingTest::playlistSettingsReadSafely_data()
{
    QTest::addColumn<double>("storedDuration");
    QTest::addColumn<QString>("storedTransition");
    QTest::addColumn<double>("duration");
    QTest::addColumn<SlideTransition>("transition");

    QTest::newRow("as stored") << 3.0 << u"slideRight"_s << 3.0 << SlideTransition::slideRight;
    QTest::newRow("zero duration") << 0.0 << u"none"_s << 5.0 << SlideTransition::none;
    // Each setting falls back on its own: the duration to 5 s, the unknown transition to
    // crossfade. The row above keeps its transition although its duration is replaced.
    QTest::newRow("duration not a number, unknown transition")
        << notANumber << u"wipe"_s << 5.0 << SlideTransition::crossfade;
}

void MotionTimingTest::playlistSettingsReadSafely()
{
    QFETCH(double, storedDuration);
    QFETCH(QString, storedTransition);
    QFETCH(double, duration);
    QFETCH(SlideTransition, transition);
    Playlist playlist(u"Urlaub"_s);
    playlist.settings()->setSlideDuration(storedDuration);
    playlist.settings()->setTransitionRawValue(storedTransition);

    QCOMPARE(slideDuration(&playlist), duration);
    QCOMPARE(playlistTransition(&playlist), std::optional(transition));
    // Reading never rewrites what is stored.
    const double kept = playlist.settings()->slideDuration();
    // NaN is not equal to itself, so a stored NaN needs its own check.
    QVERIFY(kept == storedDuration || (std::isnan(kept) && std::isnan(storedDuration)));
    QCOMPARE(playlist.settings()->transitionRawValue(), storedTransition);

    // Without a playlist the duration has a default, but the transition stays empty instead of
    // becoming crossfade. The "no playlist" row of transitionTimes_data() covers that empty value.
    QCOMPARE(slideDuration(nullptr), 5.0);
    QCOMPARE(playlistTransition(nullptr), std::optional<SlideTransition>());
}

void MotionTimingTest::titleFrameDuration_data()
{
    QTest::addColumn<double>("slideDuration");
    QTest::addColumn<bool>("travel");
    QTest::addColumn<int>("pins");
    QTest::addColumn<double>("expected");

    // The pins share one slide duration, 5 / 4 = 1.25 s apart, so the last appears at 3.75 s. A
    // full slide duration follows, giving 8.75 s.
    QTest::newRow("4 pins at 5 s") << 5.0 << true << 4 << 8.75;
    // 5 / 30 would be about 0.17 s, so the minimum interval of 0.33 s applies: 29 x 0.33 + 5 =
    // 14.57.
    QTest::newRow("30 pins: the interval keeps its minimum") << 5.0 << true << 30 << 14.57;
    QTest::newRow("1 pin") << 5.0 << true << 1 << 5.0;
    QTest::newRow("no pin") << 5.0 << true << 0 << 5.0;
    QTest::newRow("thumbnails") << 5.0 << false << 0 << 5.0;
    QTest::newRow("thumbnails ignore pins") << 5.0 << false << 12 << 5.0;
    QTest::newRow("2 pins on a short slide") << 0.5 << true << 2 << 0.83;
    QTest::newRow("stored duration not a number") << notANumber << true << 4 << 8.75;
    QTest::newRow("stored duration zero") << 0.0 << false << 0 << 5.0;
}

void MotionTimingTest::titleFrameDuration()
{
    QFETCH(double, slideDuration);
    QFETCH(bool, travel);
    QFETCH(int, pins);
    QFETCH(double, expected);

    const double seconds = titleFrameSeconds(slideDuration, travel, pins);

    QVERIFY2(near(seconds, expected), qPrintable(QString::number(seconds, 'g', 17)));
}

void MotionTimingTest::pinsAppearAtTheirInterval_data()
{
    QTest::addColumn<double>("slideDuration");
    QTest::addColumn<int>("pins");
    QTest::addColumn<QList<double>>("times");

    QTest::newRow("4 pins at 5 s") << 5.0 << 4 << QList<double>{0.0, 1.25, 2.5, 3.75};
    // Only the first four of the thirty times are listed; the test checks as many as the row
    // gives.
    QTest::newRow("many pins at least 0.33 s apart") << 5.0 << 30 << QList<double>{0.0, 0.33, 0.66, 0.99};
    QTest::newRow("one pin") << 5.0 << 1 << QList<double>{0.0};
    // The duration is replaced before it is divided: 5 / 2 = 2.5.
    QTest::newRow("stored duration negative") << -1.0 << 2 << QList<double>{0.0, 2.5};
}

void MotionTimingTest::pinsAppearAtTheirInterval()
{
    QFETCH(double, slideDuration);
    QFETCH(int, pins);
    QFETCH(QList<double>, times);

    for (qsizetype i = 0; i < times.size(); ++i)
        QVERIFY2(near(titleFramePinSeconds(slideDuration, pins, i), times[i]), qPrintable(QString::number(i)));
    // The frame lasts one slide duration after the last pin.
    if (pins >= 2) {
        // Ties the two functions together: for 4 pins, 3.75 + 5 = 8.75. Both accept the raw stored
        // duration and replace it themselves, so the part added here must go through
        // usableSlideDuration() too.
        QVERIFY(
            near(titleFrameSeconds(slideDuration, true, pins),
                 titleFramePinSeconds(slideDuration, pins, pins - 1) + tavrino::usableSlideDuration(slideDuration)));
    }
}

void MotionTimingTest::routeRevealTiming_data()
{
    QTest::addColumn<double>("slideDuration");
    QTest::addColumn<double>("pin");
    QTest::addColumn<double>("lineStart");
    QTest::addColumn<double>("line");

    QTest::newRow("5 s: fixed times") << 5.0 << 0.7 << 1.2 << 3.0;
    QTest::newRow("10 s: only the line grows") << 10.0 << 0.7 << 1.2 << 6.0;
    // The factor is 4.9 / 5 = 0.98, so 0.7 becomes 0.686 and 1.2 becomes 1.176. At 5 s it reaches
    // 1, so the times do not jump at the limit.
    QTest::newRow("just under 5 s scales") << 4.9 << 0.686 << 1.176 << 2.94;
    QTest::newRow("2.5 s scales") << 2.5 << 0.35 << 0.6 << 1.5;
    QTest::newRow("1 s scales") << 1.0 << 0.14 << 0.24 << 0.6;
    QTest::newRow("stored duration not a number") << notANumber << 0.7 << 1.2 << 3.0;
}

void MotionTimingTest::routeRevealTiming()
{
    QFETCH(double, slideDuration);
    QFETCH(double, pin);
    QFETCH(double, lineStart);
    QFETCH(double, line);

    const RouteRevealTiming timing = tavrino::routeRevealTiming(slideDuration);

    QVERIFY(near(timing.pinSeconds, pin));
    QVERIFY(near(timing.lineStartSeconds, lineStart));
    // At 5 s the line ends at 1.2 + 3.0 = 4.2 s. On shorter slides it ends at 0.24 + 0.6 = 0.84 of
    // the duration, which leaves time to see the whole route.
    QVERIFY(near(timing.lineSeconds, line));
    // The route is complete before the slide leaves.
    QVERIFY(timing.lineStartSeconds + timing.lineSeconds < tavrino::usableSlideDuration(slideDuration));
    QVERIFY(!timing.pinShownAt(timing.pinSeconds - 0.001));
    QVERIFY(timing.pinShownAt(timing.pinSeconds));
}

void MotionTimingTest::routeLineProgress_data()
{
    QTest::addColumn<double>("slideDuration");

    QTest::newRow("5 s") << 5.0;
    QTest::newRow("1 s") << 1.0;
    QTest::newRow("20 s") << 20.0;
}

void MotionTimingTest::routeLineProgress()
{
    QFETCH(double, slideDuration);
    const RouteRevealTiming timing = tavrino::routeRevealTiming(slideDuration);
    const double start = timing.lineStartSeconds;
    const double end = start + timing.lineSeconds;

    // Progress is held at 0 before the line starts and at 1 after it ends, so a caller need not
    // check the range first.
    QCOMPARE(timing.lineProgressAt(0.0), 0.0);
    QCOMPARE(timing.lineProgressAt(start), 0.0);
    QVERIFY(near(timing.lineProgressAt((start + end) / 2), 0.5));
    QCOMPARE(timing.lineProgressAt(end), 1.0);
    QCOMPARE(timing.lineProgressAt(end + 10.0), 1.0);
    // Ease in and out: slower than linear in the first quarter, faster in the middle.
    QVERIFY(timing.lineProgressAt(start + timing.lineSeconds / 4) < 0.25);
    double previous = 0.0;
    // Progress may stand still but must not fall, since the number of points in the drawn line
    // follows from it and a falling value would shorten the line.
    for (int step = 1; step <= 100; ++step) {
        const double progress = timing.lineProgressAt(start + timing.lineSeconds * step / 100.0);
        QVERIFY(progress >= previous);
        previous = progress;
    }
}

TAVRINO_TEST_MAIN(MotionTimingTest)
#include "tst_motiontiming.moc"
