// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PlayerHarness.h"
#include "player/motion/KenBurnsMotion.h"
#include "player/motion/PanoramaPan.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::test;

namespace {

// Items about 11 km apart along a meridian, far enough for the default 5 km threshold.
ItemSpec far(const QString &id, int step)
{
    return at(photo(id), 48.0 + 0.1 * step, 11.0);
}

// These photos carry no location, so they bring up neither the map title frame nor route slides.
QList<ItemSpec> photos(int count)
{
    QList<ItemSpec> specs;
    for (int i = 0; i < count; ++i)
        specs << photo(u"p%1"_s.arg(i));
    return specs;
}

} // namespace

// Follows the show from start() through its title frame to the first slides, and checks what a
// pause does to the timers running at that moment. Each test sets up a playlist and its settings
// before start(), then moves the simulated clock to just before and just after the point where
// something should happen. The engine receives the playlist only when the title frame is over, so
// until then there is no current item to ask for.
class PlayerStartTest : public QObject
{
    Q_OBJECT

private slots:
    void newModelShowsControlsAndNothingElse();
    void titleFrameOrNot_data();
    void titleFrameOrNot();
    void titleFrameLasts_data();
    void titleFrameLasts();
    void thumbnailsOfTheFirstFortyOutliveCleanup();
    void subtitleIsTheDateRange();
    void secondStartNeverShowsATitleFrame();
    void pauseDuringTheTitleFrameStillStartsTheShow();
    void kenBurnsPausesWithoutAJump();
    void showMovesOnAfterPauseAndResume_data();
    void showMovesOnAfterPauseAndResume();
    void pauseKeepsRouteAndErrorTimersRunning_data();
    void pauseKeepsRouteAndErrorTimersRunning();
    void videoPauseDropsTheEndTime();
};

void PlayerStartTest::newModelShowsControlsAndNothingElse()
{
    PlayerHarness h;
    InputMonitor monitor;
    SlideshowPlayerViewModel &model = h.make(&monitor);
    QVERIFY(model.showControls());
    QCOMPARE(model.currentAssetSize(), QSizeF(16, 9));
    QCOMPARE(model.currentMediaKind(), MediaKind::photo);
    QCOMPARE(model.kenBurns()->kenBurnsDisplayScale(), 1.0);
    QCOMPARE(model.kenBurns()->kenBurnsDisplayOffsetX(), 0.0);
    QVERIFY(!model.engine()->currentPlaylist());
    // No playlist is set yet, so this is the default duration and not a setting that was read.
    QCOMPARE(model.slideDuration(), 5.0);
    QVERIFY(!model.isMuted());
    QVERIFY(!model.transitionId().isNull());
    QVERIFY(model.hasKeyEventMonitor());
    QVERIFY(model.hasMouseEventMonitor());
    // Display sleep is held off from start() on, not from construction.
    QVERIFY(!model.hasAssertion());

    // Equal values notify nobody.
    QSignalSpy controls(&model, &SlideshowPlayerViewModel::showControlsChanged);
    model.setShowControls(true);
    QCOMPARE(controls.size(), 0);
}

void PlayerStartTest::titleFrameOrNot_data()
{
    QTest::addColumn<int>("startAt");
    QTest::addColumn<bool>("skip");
    QTest::addColumn<bool>("titleFrame");
    QTest::addColumn<int>("firstOrder");

    QTest::newRow("from the beginning") << 0 << false << true << 0;
    // A negative index counts as the beginning: the title frame shows and the show opens with item
    // 0.
    QTest::newRow("before the beginning") << -2 << false << true << 0;
    // Starting in the middle leaves out the title frame even though the skip flag is not set.
    QTest::newRow("from an item") << 3 << false << false << 3;
    QTest::newRow("from here, skipped") << 0 << true << false << 0;
}

void PlayerStartTest::titleFrameOrNot()
{
    QFETCH(int, startAt);
    QFETCH(bool, skip);
    QFETCH(bool, titleFrame);
    QFETCH(int, firstOrder);

    PlayerHarness h;
    h.makePlaylist(photos(5));
    SlideshowPlayerViewModel &model = h.make();
    model.start(h.playlist.get(), startAt, skip);
    h.settle();

    // True in all four rows, even where no title frame appeared: start() marks it as done either
    // way, which keeps a later start from showing one.
    QVERIFY(model.titleFrameShown());
    QVERIFY(model.hasAssertion());
    QCOMPARE(model.showTitleFrame(), titleFrame);
    QCOMPARE(model.showControls(), !titleFrame);
    // The engine has no playlist while the title frame shows, so slide timers cannot run behind
    // it.
    QCOMPARE(model.engine()->currentPlaylist() == nullptr, titleFrame);
    if (titleFrame) {
        h.advanceSeconds(4.9);
        QVERIFY(model.showTitleFrame());
        h.advanceSeconds(0.1);
        QVERIFY(!model.showTitleFrame());
        QVERIFY(!model.hasTitleFrameTimer());
        // The controls come back on mouse activity or a pause, not with the show.
        QVERIFY(!model.showControls());
    }
    h.advance(10ms);
    QVERIFY(model.engine()->isPlaying());
    QCOMPARE(h.currentOrder(), firstOrder);
    QVERIFY(!model.currentImage().isNull());
}

void PlayerStartTest::titleFrameLasts_data()
{
    QTest::addColumn<bool>("travel");
    QTest::addColumn<int>("located");
    QTest::addColumn<int>("unlocated");
    QTest::addColumn<bool>("map");
    QTest::addColumn<double>("seconds");

    // Each pin after the first adds time to the basic 5 s: four pins make three steps of 1.25 s,
    // 8.75 s in all.
    QTest::newRow("four pins") << true << 4 << 0 << true << 5.0 + 3 * 1.25;
    // With many pins the step is shorter: 29 steps of 0.33 s add 9.57 s, so the frame lasts 14.57
    // s.
    QTest::newRow("thirty pins") << true << 30 << 0 << true << 5.0 + 29 * 0.33;
    // One located item among three is enough for the map, and with no step to add the frame keeps
    // its 5 s.
    QTest::newRow("one pin") << true << 1 << 2 << true << 5.0;
    QTest::newRow("no located item") << true << 0 << 3 << false << 5.0;
    QTest::newRow("travel off") << false << 4 << 0 << false << 5.0;
}

void PlayerStartTest::titleFrameLasts()
{
    QFETCH(bool, travel);
    QFETCH(int, located);
    QFETCH(int, unlocated);
    QFETCH(bool, map);
    QFETCH(double, seconds);

    PlayerHarness h;
    QList<ItemSpec> specs;
    for (int i = 0; i < located; ++i)
        specs << far(u"l%1"_s.arg(i), i);
    for (int i = 0; i < unlocated; ++i)
        specs << photo(u"u%1"_s.arg(i));
    h.makePlaylist(specs);
    h.settings().setTravelInfoEnabled(travel);
    SlideshowPlayerViewModel &model = h.make();
    model.start(h.playlist.get(), 0, false);

    QCOMPARE(model.useTravelTitleFrame(), map);
    // Only located items become pins.
    QCOMPARE(model.titleFrameCoordinates().size(), map ? located : 0);
    // The local variable hides the function of the same name, so the call needs its namespace. One
    // millisecond short of the end, the frame must still be there.
    h.scheduler.advance(tavrino::seconds(seconds) - 1ms);
    QVERIFY(model.showTitleFrame());
    h.advance(1ms);
    QVERIFY(!model.showTitleFrame());
    // The map variant shows no thumbnails; the grid shows one per item.
    h.settle();
    QCOMPARE(model.titleFrameThumbnails().size(), map ? 0 : located + unlocated);
}

void PlayerStartTest::thumbnailsOfTheFirstFortyOutliveCleanup()
{
    PlayerHarness h;
    QList<ItemSpec> specs = photos(45);
    // At index 3 this item falls within the first forty, which are then p0 to p2, the missing one
    // and p3 to p38.
    specs.insert(3, ItemSpec{u"missing"_s, MediaKind::photo, {}, {}, false});
    h.makePlaylist(specs);
    SlideshowPlayerViewModel &model = h.make();
    model.start(h.playlist.get(), 0, false);
    // Cleanup comes before the clock or the event loop has moved, so the image requests are still
    // open and must be delivered afterwards.
    model.cleanup();
    h.settle();
    // One of the first forty has no asset and is left out.
    QCOMPARE(model.titleFrameThumbnails().size(), 39);
    // No request goes out for the item without an asset, none for the items after the fortieth,
    // and no slide has been loaded.
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::requestImage), 39);
    for (const QImage &image : model.titleFrameThumbnails())
        QCOMPARE(std::min(image.width(), image.height()), 160);
}

void PlayerStartTest::subtitleIsTheDateRange()
{
    PlayerHarness h;
    ItemSpec first = photo(u"a"_s);
    first.created = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
    ItemSpec last = photo(u"b"_s);
    last.created = QDateTime(QDate(2024, 5, 3), QTime(10, 0));
    // The undated photo in between must not disturb the range or suppress the subtitle.
    h.makePlaylist({first, photo(u"undated"_s), last});
    SlideshowPlayerViewModel &model = h.make();
    model.start(h.playlist.get(), 0, false);
    QVERIFY(model.titleFrameSubtitle());
    // The month name is German, so the check depends on the locale the test runs in. Only month
    // and year are compared, not the form of the whole range.
    QVERIFY2(model.titleFrameSubtitle()->contains(u"Mai 2024"_s), qPrintable(*model.titleFrameSubtitle()));

    PlayerHarness undated;
    undated.makePlaylist({photo(u"x"_s)});
    SlideshowPlayerViewModel &other = undated.make();
    other.start(undated.playlist.get(), 0, false);
    // Without a single date there is no subtitle at all, as opposed to an empty one.
    QVERIFY(!other.titleFrameSubtitle());
}

void PlayerStartTest::secondStartNeverShowsATitleFrame()
{
    PlayerHarness h;
    h.makePlaylist(photos(3));
    SlideshowPlayerViewModel &model = h.make();
    h.play(1);
    model.pause();
    // On a new model these arguments would bring up the title frame; here the show has already
    // been started once.
    model.start(h.playlist.get(), 0, false);
    h.advance(10ms);
    QVERIFY(!model.showTitleFrame());
    QVERIFY(model.engine()->isPlaying());
    QCOMPARE(h.currentOrder(), 0);
}

void PlayerStartTest::pauseDuringTheTitleFrameStillStartsTheShow()
{
    PlayerHarness h;
    h.makePlaylist(photos(3));
    SlideshowPlayerViewModel &model = h.make();
    model.start(h.playlist.get(), 0, false);
    QVERIFY(model.hasAssertion());
    // The pause lets the display sleep again and brings back the controls, but does not stop the
    // title frame's timer.
    model.pause();
    QVERIFY(!model.hasAssertion());
    QCOMPARE(h.inhibitor.outstanding(), 0);
    QVERIFY(model.showControls());
    h.advanceSeconds(5.0);
    QVERIFY(!model.showTitleFrame());
    h.advance(10ms);
    // The end of the title frame starts the show in spite of the earlier pause, and the display is
    // kept awake again.
    QVERIFY(model.engine()->isPlaying());
    QVERIFY(model.hasAssertion());
    QCOMPARE(h.currentOrder(), 0);
}

void PlayerStartTest::kenBurnsPausesWithoutAJump()
{
    PlayerHarness h;
    SlideshowPlayerViewModel &model = h.playing(photos(3), [](PlaylistSettings &settings) {
        settings.setKenBurnsEnabled(true);
        settings.setTransition(SlideTransition::none);
    });
    h.advance(10ms);
    const KenBurnsMotion &motion = *model.kenBurns();
    // Copied now, because the pause overwrites the motion's start scale with the scale reached so
    // far.
    const double from = motion.kenBurnsStartScale();
    const double to = motion.kenBurnsTargetScaleValue();
    // The motion may zoom in or out, so only the size of the change is fixed.
    QCOMPARE(std::abs(to - from), 0.15);

    // 50 ms of delay, then 2 s of a 5 s motion: 40 %.
    h.advanceSeconds(2.04);
    model.pause();
    const double reached = motion.kenBurnsDisplayScale();
    // A pause turns the rest into a new motion: it starts at the current scale and has 3 of the 5
    // s left, so a resume has nothing to jump over.
    QCOMPARE(motion.kenBurnsStartScale(), reached);
    QVERIFY(qAbs(reached - (from + 0.4 * (to - from))) < 0.005);
    QVERIFY(qAbs(motion.kenBurnsTotalDuration() - 3.0) < 0.02);
    h.advanceSeconds(30.0);
    QCOMPARE(motion.kenBurnsDisplayScale(), reached);
    QCOMPARE(h.currentOrder(), 0);

    model.resume();
    h.advance(20ms);
    // The resume must continue from the scale on screen. The tolerance covers the few milliseconds
    // of motion since then.
    QVERIFY(qAbs(motion.kenBurnsDisplayScale() - reached) < 0.005);
    h.advanceSeconds(3.0);
    QCOMPARE(motion.kenBurnsDisplayScale(), to);
    // The slide restarts at full length after a resume.
    QCOMPARE(h.currentOrder(), 0);
    // The motion is over after its remaining 3 s, but the slide counts 5 s from the resume, so
    // these 2 s bring the next item.
    h.advanceSeconds(2.0);
    QCOMPARE(h.currentOrder(), 1);
}

// Every kind of slide, paused at some point of its life and resumed 10 s later, gives way to the
// next item, and only to that one.
void PlayerStartTest::showMovesOnAfterPauseAndResume_data()
{
    // Names what ends the slide: its timer, the pan, the end of the video or clip, or the video
    // limit. The test derives settings from it and decides whether a player must be finished by
    // hand.
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("pauseAfter");
    QTest::addColumn<bool>("startPaused");

    QTest::newRow("photo mid-way") << u"timer"_s << int(MediaKind::photo) << 2.0 << false;
    QTest::newRow("photo shown while paused") << u"timer"_s << int(MediaKind::photo) << 0.0 << true;
    // Together with the 10 ms spent on loading this is 0.03 s, still inside the 50 ms before the
    // motion begins.
    QTest::newRow("photo in its motion's delay") << u"timer"_s << int(MediaKind::photo) << 0.02 << false;
    QTest::newRow("panorama mid-pan") << u"pan"_s << int(MediaKind::panorama) << 4.0 << false;
    QTest::newRow("panorama in its start delay") << u"pan"_s << int(MediaKind::panorama) << 0.02 << false;
    // The pan runs from 0.05 s to 7.55 s, so a pause at 7.66 s falls after its end but before the
    // show has moved on.
    QTest::newRow("panorama in its completion wait") << u"pan"_s << int(MediaKind::panorama) << 7.65 << false;
    QTest::newRow("panorama shown while paused") << u"pan"_s << int(MediaKind::panorama) << 0.0 << true;
    QTest::newRow("video without limit") << u"video end"_s << int(MediaKind::video) << 2.0 << false;
    QTest::newRow("video without limit shown while paused") << u"video end"_s << int(MediaKind::video) << 0.0 << true;
    QTest::newRow("video with limit") << u"video limit"_s << int(MediaKind::video) << 2.0 << false;
    QTest::newRow("live photo with still") << u"timer"_s << int(MediaKind::livePhoto) << 1.0 << false;
    QTest::newRow("live photo without still") << u"clip end"_s << int(MediaKind::livePhoto) << 1.0 << false;
    QTest::newRow("live photo without still shown while paused")
        << u"clip end"_s << int(MediaKind::livePhoto) << 0.0 << true;
}

void PlayerStartTest::showMovesOnAfterPauseAndResume()
{
    QFETCH(QString, scenario);
    QFETCH(int, kind);
    QFETCH(double, pauseAfter);
    QFETCH(bool, startPaused);

    PlayerHarness h;
    h.makePlaylist({{u"first"_s, MediaKind(kind), {}, {}, true}, photo(u"b"_s), photo(u"c"_s)});
    h.settings().setKenBurnsEnabled(true);
    // No transition: the pan starts 50 ms after the panorama shows and ends 7.5 s later.
    h.settings().setTransition(SlideTransition::none);
    h.settings().setSkipLivePhotoStill(scenario == u"clip end"_s);
    h.settings().setMaxVideoDuration(scenario == u"video limit"_s ? std::optional(4.0) : std::nullopt);
    SlideshowPlayerViewModel &model = h.make();
    // The pause follows start() at once, before the first image has loaded, so the item appears in
    // a show that is already paused.
    if (startPaused) {
        model.start(h.playlist.get(), 0, true);
        model.pause();
        h.advance(10ms);
    } else {
        h.play();
        h.advance(10ms);
        model.videoLayerShown();
        h.advanceSeconds(pauseAfter);
        model.pause();
    }
    QCOMPARE(h.currentOrder(), 0);
    QVERIFY(!model.isLoading());
    QVERIFY(!model.loadingError());
    // Longer than a slide, the whole pan or the 4 s video limit, so a timer that survived the
    // pause would have fired.
    h.advanceSeconds(10.0);
    QCOMPARE(h.currentOrder(), 0);

    model.resume();
    h.settle();
    if (scenario == u"video end"_s) {
        QVERIFY(h.videoPlayer() && h.videoPlayer()->isPlaying());
        // Without a limit only the end of the video moves the show on; 30 s on the clock alone
        // change nothing.
        h.advanceSeconds(30.0);
        QCOMPARE(h.currentOrder(), 0);
        h.videoPlayer()->finish();
    } else if (scenario == u"clip end"_s) {
        QVERIFY(h.clipPlayer() && h.clipPlayer()->isPlaying());
        h.clipPlayer()->finish();
    }
    // A pan of 12000 px lasts 1.5 slides; nothing waits longer than that after a resume.
    QVERIFY(h.runUntil([&] { return h.currentOrder() != 0; }, 8s));
    QCOMPARE(h.currentOrder(), 1);
    QVERIFY(model.engine()->isPlaying());
}

void PlayerStartTest::pauseKeepsRouteAndErrorTimersRunning_data()
{
    QTest::addColumn<bool>("route");

    QTest::newRow("route slide") << true;
    QTest::newRow("failed item") << false;
}

// A pause leaves the route slide's and the error message's timers running: the route gives way
// to its item and the failed item is skipped, once, and nothing follows while paused.
void PlayerStartTest::pauseKeepsRouteAndErrorTimersRunning()
{
    QFETCH(bool, route);

    PlayerHarness h;
    if (route)
        h.makePlaylist({far(u"a"_s, 0), far(u"b"_s, 1), photo(u"c"_s), photo(u"d"_s)});
    else
        h.makePlaylist({ItemSpec{u"gone"_s, MediaKind::photo, {}, {}, false}, photo(u"b"_s), photo(u"c"_s)});
    // Set in both rows, but the failing playlist has no locations and so never shows a route.
    h.settings().setTravelInfoEnabled(true);
    SlideshowPlayerViewModel &model = h.make();
    h.play();
    h.advance(10ms);
    if (route) {
        h.advanceSeconds(5.0);
        h.advance(10ms);
    }
    QCOMPARE(route ? model.route()->hasMapRoute() : model.loadingError().has_value(), true);
    // The route row stands at 1, since the engine is already on b, and the failed row at 0.
    const int before = h.currentOrder();
    model.pause();
    h.advanceSeconds(5.0);
    h.advance(10ms);
    if (route) {
        QVERIFY(!model.route()->hasMapRoute());
        // The order stays the same because the route gives way to the item the engine was already
        // on; only the picture changes.
        QCOMPARE(h.currentOrder(), before);
        QVERIFY(!model.currentImage().isNull());
    } else {
        QCOMPARE(h.currentOrder(), before + 1);
        QVERIFY(!model.loadingError());
    }
    // A full minute shows that the item now on screen got no running timer while the show is
    // paused.
    h.advanceSeconds(60.0);
    QCOMPARE(h.currentOrder(), route ? before : before + 1);
    QVERIFY(!model.engine()->isPlaying());
}

void PlayerStartTest::videoPauseDropsTheEndTime()
{
    PlayerHarness h;
    SlideshowPlayerViewModel &model = h.playing({{u"v"_s, MediaKind::video, {}, {}, true}, photo(u"b"_s)},
                                                [](PlaylistSettings &settings) { settings.setMaxVideoDuration(10.0); });
    h.advance(10ms);
    model.videoLayerShown();
    FakeVideoPlayer *player = h.videoPlayer();
    QVERIFY(player);
    QCOMPARE(player->item()->forwardPlaybackEndTime(), std::optional(10.0));
    h.advanceSeconds(6.0);
    model.pause();
    // The end time must leave the player item too, or the video would stop at its old limit of 10
    // s although the count begins anew on resume.
    QVERIFY(player->endTimeCleared());
    QVERIFY(!player->item()->forwardPlaybackEndTime());
    QVERIFY(!player->isPlaying());
    h.advanceSeconds(60.0);
    QCOMPARE(h.currentOrder(), 0);
    // The engine's video timer counts the whole limit again from the resume.
    model.resume();
    QVERIFY(player->isPlaying());
    // If the 6 s played before the pause were counted, the video would give way after 4 s.
    h.advanceSeconds(9.9);
    QCOMPARE(h.currentOrder(), 0);
    h.advanceSeconds(0.1);
    QCOMPARE(h.currentOrder(), 1);
}

TAVRINO_GUI_TEST_MAIN(PlayerStartTest)
#include "tst_slideshowplayerviewmodel_start.moc"
