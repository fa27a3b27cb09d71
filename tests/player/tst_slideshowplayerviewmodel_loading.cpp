// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PlayerHarness.h"
#include "player/motion/PanoramaPan.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::test;

namespace {

// The last field is true for an item the library can deliver; missing() sets it to false to make
// the load fail.
ItemSpec kindOf(const QString &id, MediaKind kind)
{
    return {id, kind, {}, {}, true};
}

ItemSpec missing(const QString &id, MediaKind kind = MediaKind::photo)
{
    return {id, kind, {}, {}, false};
}

// Takes the item by value, so the caller's spec stays unchanged. Noon local time keeps the date
// well away from midnight.
ItemSpec on(ItemSpec item, QDate day)
{
    item.created = QDateTime(day, QTime(12, 0));
    return item;
}

using Kind = FakePhotoLibrary::RequestKind;

// A video plays to its end, however long it is.
void noVideoLimit(PlaylistSettings &settings)
{
    // An empty optional means no limit. Tests use it where only the player's own end or failure
    // may move the show, not a timer.
    settings.setMaxVideoDuration(std::nullopt);
}

} // namespace

// Every test builds its own harness, so no clock, library or settings state passes from one test
// or row to the next.
class PlayerLoadingTest : public QObject
{
    Q_OBJECT

private slots:
    void loadingIndicatorWaitsForSlowLoads_data();
    void loadingIndicatorWaitsForSlowLoads();
    void aCachedPhotoShowsNoIndicator();
    void aStaleLoadChangesNothing();
    void failedLoadShowsItsMessage_data();
    void failedLoadShowsItsMessage();
    void failureSkipsOnceAfterASlide_data();
    void failureSkipsOnceAfterASlide();
    void unplayableVideoIsAFailedLoad_data();
    void unplayableVideoIsAFailedLoad();
    void livePhotoClipEnd_data();
    void livePhotoClipEnd();
    void videoEndMovesOnOnlyWhilePlaying();
    void panoramaMovesOnByItsPanOnly();
    void emptyPlaylistClearsTheDisplay();
    void toggleMute_data();
    void toggleMute();
    void cleanupTwiceLeavesNothingRunning();
    void dateOverlayOnANewDay();
    void dateOverlayNeedsTravelInformation();
    void placeNameOfTheItemShownLast();
    void cleanupWithdrawsOnlyItsOwnLookups();
};

void PlayerLoadingTest::loadingIndicatorWaitsForSlowLoads_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("delayMs");
    // Milliseconds from the start of the show to the indicator; -1 means it must not appear at
    // all.
    QTest::addColumn<int>("indicatorAfterMs");

    // The indicator of a photo waits 250 ms. A load of 200 ms ends before that, one of 1000 ms
    // does not; a video shows the indicator at once.
    QTest::newRow("fast photo") << int(MediaKind::photo) << 200 << -1;
    QTest::newRow("slow photo") << int(MediaKind::photo) << 1000 << 250;
    QTest::newRow("video") << int(MediaKind::video) << 200 << 0;
}

void PlayerLoadingTest::loadingIndicatorWaitsForSlowLoads()
{
    QFETCH(int, kind);
    QFETCH(int, delayMs);
    QFETCH(int, indicatorAfterMs);

    PlayerHarness h;
    h.makePlaylist({kindOf(u"a"_s, MediaKind(kind)), photo(u"b"_s)});
    const Duration delay = std::chrono::milliseconds(delayMs);
    // Photos are loaded as images and videos as player items. Both get the delay, so the same code
    // serves every row.
    h.library.setScript(Kind::image, {delay});
    h.library.setScript(Kind::playerItem, {delay});
    SlideshowPlayerViewModel &model = h.make();
    h.play();
    QVERIFY(model.isLoading());
    // Keeps only the first appearance; the check for an empty value makes later changes leave it
    // alone.
    std::optional<Duration> shownAt;
    const Duration begin = h.clock.monotonicNow();
    QObject::connect(&model, &SlideshowPlayerViewModel::showLoadingIndicatorChanged, &model, [&] {
        if (model.showLoadingIndicator() && !shownAt)
            shownAt = h.clock.monotonicNow() - begin;
    });
    // For a video the indicator is already up before the connection above exists, so no signal
    // would report it. That case counts as 0 ms.
    if (model.showLoadingIndicator())
        shownAt = Duration::zero();
    // The limit of 5 s is harness time and leaves ample room for the slowest row, which loads for
    // 1 s.
    QVERIFY(h.runUntil([&] { return !model.isLoading(); }, 5s));
    QVERIFY(!model.showLoadingIndicator());
    if (indicatorAfterMs < 0)
        QVERIFY(!shownAt);
    else
        QCOMPARE(std::chrono::duration_cast<std::chrono::milliseconds>(*shownAt).count(), indicatorAfterMs);
}

void PlayerLoadingTest::aCachedPhotoShowsNoIndicator()
{
    PlayerHarness h;
    SlideshowPlayerViewModel &model = h.playing({photo(u"a"_s), photo(u"b"_s)});
    // The prefetch of b runs while a shows.
    QVERIFY(h.runUntil([&] { return model.assetLoader().isCached(u"b"_s, MediaKind::photo); }, 2s));
    // Set only after b is cached. A new request would now take a full second, so b being ready
    // after 10 ms shows that it came from the cache.
    h.library.setScript(Kind::image, {1s});
    QSignalSpy indicator(&model, &SlideshowPlayerViewModel::showLoadingIndicatorChanged);
    model.next();
    h.advance(10ms);
    QCOMPARE(h.currentOrder(), 1);
    QVERIFY(!model.isLoading());
    // The signal must not fire even once, which also rules out a brief flash that the final state
    // would hide.
    QCOMPARE(indicator.size(), 0);
}

void PlayerLoadingTest::aStaleLoadChangesNothing()
{
    PlayerHarness h;
    h.makePlaylist({photo(u"a"_s), kindOf(u"pano"_s, MediaKind::panorama), photo(u"c"_s)});
    // Only a is slow; the panorama loads at normal speed and so overtakes it.
    h.library.setScript(Kind::image, u"a"_s, {2s});
    SlideshowPlayerViewModel &model = h.make();
    h.play();
    // Past the 250 ms after which the indicator of a photo appears, and well before a arrives at 2
    // s.
    h.advanceSeconds(0.5);
    QVERIFY(model.isLoading());
    QVERIFY(model.showLoadingIndicator());
    model.next();
    QVERIFY(h.runUntil([&] { return !model.isLoading(); }, 1s));
    QCOMPARE(model.currentAssetSize(), QSizeF(12000, 2000));
    // Created after the panorama has loaded, so anything they count can only come from the late
    // answer for a.
    QSignalSpy image(&model, &SlideshowPlayerViewModel::currentImageChanged);
    QSignalSpy size(&model, &SlideshowPlayerViewModel::currentAssetSizeChanged);
    // At least 2.5 s have passed since the start, so the 2 s load of a has run out within this
    // span.
    h.advanceSeconds(2.0);
    QCOMPARE(image.size(), 0);
    QCOMPARE(size.size(), 0);
    QVERIFY(!model.showLoadingIndicator());
    // The request for a is gone as well, not merely ignored while it still waits.
    QCOMPARE(h.library.pendingRequestCount(), 0);
}

void PlayerLoadingTest::failedLoadShowsItsMessage_data()
{
    QTest::addColumn<int>("kind");
    // The test stands in for an unreachable folder by setting the library's authorization to
    // denied.
    QTest::addColumn<bool>("libraryFolderMissing");
    QTest::addColumn<QString>("message");

    // The full text for a video with the storage hint. Photos and live photos get their short
    // message plus folderHint instead, so the hint for a video names the video and not the folder.
    const QString videoMessage = u"Video konnte nicht geladen werden.\nPrüfe die Verbindung zum Speicherort – das "
                                 u"Video ist möglicherweise nicht auf diesem Rechner gespeichert."_s;
    const QString folderHint = u"\nPrüfe die Verbindung zum Speicherort – der Mediathek-Ordner ist nicht erreichbar."_s;
    QTest::newRow("photo") << int(MediaKind::photo) << false << u"Foto konnte nicht geladen werden."_s;
    QTest::newRow("panorama") << int(MediaKind::panorama) << false << u"Foto konnte nicht geladen werden."_s;
    QTest::newRow("live photo") << int(MediaKind::livePhoto) << false << u"Live Photo konnte nicht geladen werden."_s;
    // A video gone from the library is no question of its storage.
    QTest::newRow("video") << int(MediaKind::video) << false << u"Video konnte nicht geladen werden."_s;
    QTest::newRow("photo, library folder missing")
        << int(MediaKind::photo) << true << u"Foto konnte nicht geladen werden."_s + folderHint;
    QTest::newRow("live photo, library folder missing")
        << int(MediaKind::livePhoto) << true << u"Live Photo konnte nicht geladen werden."_s + folderHint;
    QTest::newRow("video, library folder missing") << int(MediaKind::video) << true << videoMessage;
}

void PlayerLoadingTest::failedLoadShowsItsMessage()
{
    QFETCH(int, kind);
    QFETCH(bool, libraryFolderMissing);
    QFETCH(QString, message);

    PlayerHarness h;
    h.makePlaylist({missing(u"gone"_s, MediaKind(kind)), photo(u"b"_s)});
    // Set before the model is made, so the status is already in place when the load fails.
    if (libraryFolderMissing)
        h.library.setAuthorizationStatus(AuthorizationStatus::denied);
    SlideshowPlayerViewModel &model = h.make();
    model.start(h.playlist.get(), 0, true);
    // Paused before time moves on, so the failure arrives in a paused show.
    model.pause();
    h.advance(10ms);
    // The message replaces the whole display: neither image nor player remains, and loading counts
    // as finished.
    QCOMPARE(model.loadingError(), std::optional(message));
    QVERIFY(model.currentImage().isNull());
    QVERIFY(!model.currentVideoPlayer());
    QVERIFY(!model.isLoading());
    // While paused nothing skips the message.
    QVERIFY(!model.hasErrorAutoSkipTimer());
    // Far longer than any slide or skip delay used in these tests.
    h.advanceSeconds(30.0);
    QCOMPARE(h.currentOrder(), 0);
    // The next load clears it.
    model.next();
    h.advance(10ms);
    QVERIFY(!model.loadingError());
}

void PlayerLoadingTest::failureSkipsOnceAfterASlide_data()
{
    QTest::addColumn<int>("kind");
    // Seconds until the show leaves the failed item. The photo row ends with its 3 s slide, the
    // video row with the 2 s video limit.
    QTest::addColumn<double>("firstMove");

    QTest::newRow("photo, both timers at once") << int(MediaKind::photo) << 3.0;
    QTest::newRow("video, its limit first") << int(MediaKind::video) << 2.0;
}

// After a failed load the engine's slide timer and the error timer both run. Whichever moves the
// show first, the other does not move it again: one item is skipped, not two.
void PlayerLoadingTest::failureSkipsOnceAfterASlide()
{
    QFETCH(int, kind);
    QFETCH(double, firstMove);

    PlayerHarness h;
    SlideshowPlayerViewModel &model = h.playing(
        {missing(u"gone"_s, MediaKind(kind)), photo(u"b"_s), photo(u"c"_s), photo(u"d"_s)},
        [](PlaylistSettings &settings) {
            settings.setSlideDuration(3.0);
            settings.setMaxVideoDuration(2.0);
        });
    h.advance(10ms);
    QVERIFY(model.loadingError());
    QVERIFY(model.hasErrorAutoSkipTimer());
    QVERIFY(model.engine()->hasSlideTimer());
    // Stops just short of the move, so a skip that comes too early fails here.
    h.advanceSeconds(firstMove - 0.1);
    QCOMPARE(h.currentOrder(), 0);
    h.advanceSeconds(0.1);
    // Gives b time to load, which is what clears the message.
    h.advance(10ms);
    QCOMPARE(h.currentOrder(), 1);
    QVERIFY(!model.loadingError());
    // b lasts its full three seconds.
    h.advanceSeconds(2.9);
    QCOMPARE(h.currentOrder(), 1);
    h.advanceSeconds(0.1);
    QCOMPARE(h.currentOrder(), 2);
}

void PlayerLoadingTest::unplayableVideoIsAFailedLoad_data()
{
    QTest::addColumn<bool>("playing");
    // Decides whether the message gets the storage hint; the library reports the video as not
    // available on this machine.
    QTest::addColumn<bool>("storedElsewhere");
    QTest::addColumn<QString>("message");

    const QString plain = u"Video konnte nicht geladen werden."_s;
    QTest::newRow("playing, damaged on this machine") << true << false << plain;
    QTest::newRow("paused, damaged on this machine") << false << false << plain;
    // Only a video whose storage may be out of reach hints at it.
    QTest::newRow("playing, stored elsewhere") << true << true
                                               << plain
            + u"\nPrüfe die Verbindung zum Speicherort – das Video ist möglicherweise nicht auf diesem "
              u"Rechner gespeichert."_s;
}

void PlayerLoadingTest::unplayableVideoIsAFailedLoad()
{
    QFETCH(bool, playing);
    QFETCH(bool, storedElsewhere);
    QFETCH(QString, message);

    PlayerHarness h;
    SlideshowPlayerViewModel &model = h.playing({kindOf(u"v"_s, MediaKind::video), photo(u"b"_s)}, noVideoLimit);
    h.advance(10ms);
    // Changed only after the video has loaded, so the load itself succeeds and the failure comes
    // from the player.
    if (storedElsewhere)
        h.library.setResourceAvailability(u"v"_s, false);
    model.videoLayerShown();
    // The model drops the player when it fails. A QPointer turns null if the object is destroyed,
    // where a plain pointer would dangle.
    QPointer<FakeVideoPlayer> player = h.videoPlayer();
    QVERIFY(player);
    if (!playing)
        model.pause();
    // The checks follow without any advance of time, so the model has to handle the failure within
    // this call.
    player->fail();
    QVERIFY(!model.currentVideoPlayer());
    QCOMPARE(model.loadingError(), std::optional(message));
    // As with a failed load, only a playing show skips on; a paused one keeps the message.
    QCOMPARE(model.hasErrorAutoSkipTimer(), playing);
    h.advanceSeconds(5.0);
    h.advance(10ms);
    QCOMPARE(h.currentOrder(), playing ? 1 : 0);
}

void PlayerLoadingTest::livePhotoClipEnd_data()
{
    QTest::addColumn<bool>("skipStill");

    QTest::newRow("with still") << false;
    QTest::newRow("still skipped") << true;
}

void PlayerLoadingTest::livePhotoClipEnd()
{
    QFETCH(bool, skipStill);

    PlayerHarness h;
    SlideshowPlayerViewModel &model = h.playing(
        {kindOf(u"live"_s, MediaKind::livePhoto), photo(u"b"_s)},
        [skipStill](PlaylistSettings &settings) { settings.setSkipLivePhotoStill(skipStill); });
    QVERIFY(h.runUntil([&] { return !model.isLoading(); }, 2s));
    QCOMPARE(model.currentMediaKind(), MediaKind::livePhoto);
    // The clip of a live photo has a player of its own, reached through clipPlayer(); the player
    // for videos stays unset.
    QVERIFY(!model.currentVideoPlayer());
    FakeVideoPlayer *clip = h.clipPlayer();
    QVERIFY(clip);
    QVERIFY(clip->isPlaying());
    // With the still skipped no image is set at all, so there is nothing to show once the clip
    // ends.
    QCOMPARE(model.currentImage().isNull(), skipStill);
    QVERIFY(model.isObservingLivePhotoVideoEnd());
    // With a still, the slide timer moves the show on. Without it no timer runs and the end of the
    // clip has to do so.
    QCOMPARE(model.engine()->hasSlideTimer(), !skipStill);

    h.advanceSeconds(1.0);
    clip->finish();
    h.settle();
    // The clip player goes away at its end in both rows; only the row without a still also moves
    // on at once.
    QVERIFY(!model.currentLivePhotoVideoPlayer());
    QCOMPARE(h.currentOrder(), skipStill ? 1 : 0);
    if (!skipStill) {
        QVERIFY(!model.currentImage().isNull());
        // The second the clip played counts towards the slide: 1.0 s and 4.0 s make up the 5 s
        // slide duration.
        h.advanceSeconds(4.0);
        QCOMPARE(h.currentOrder(), 1);
    }
}

void PlayerLoadingTest::videoEndMovesOnOnlyWhilePlaying()
{
    PlayerHarness h;
    // Without a limit no timer can move the show, so order 0 at the end depends on the video's end
    // alone.
    SlideshowPlayerViewModel &model = h.playing({kindOf(u"v"_s, MediaKind::video), photo(u"b"_s)}, noVideoLimit);
    h.advance(10ms);
    QVERIFY(model.showLoadingIndicator() == false);
    FakeVideoPlayer *player = h.videoPlayer();
    QVERIFY(player);
    // A loaded video waits until its layer is on screen; videoLayerShown() starts it.
    QVERIFY(!player->isPlaying());
    QCOMPARE(player->referenceSize(), QSizeF(1920, 1080));
    model.videoLayerShown();
    QVERIFY(player->isPlaying());
    QVERIFY(model.isObservingVideoEnd());
    // The end arrives after a pause: the video stays.
    model.pause();
    // Started directly on the player, behind the model's back, so that an end can arrive while the
    // model is paused.
    player->play();
    player->finish();
    h.settle();
    QCOMPARE(h.currentOrder(), 0);
}

void PlayerLoadingTest::panoramaMovesOnByItsPanOnly()
{
    PlayerHarness h;
    SlideshowPlayerViewModel &model = h.playing(
        {kindOf(u"pano"_s, MediaKind::panorama), photo(u"b"_s)},
        [](PlaylistSettings &settings) { settings.setTransition(SlideTransition::none); });
    h.advance(10ms);
    QCOMPARE(model.currentMediaKind(), MediaKind::panorama);
    // A slide timer would cut the pan short, since the pan takes longer than one slide.
    QVERIFY(!model.engine()->hasSlideTimer());
    QCOMPARE(model.currentAssetSize(), QSizeF(12000, 2000));
    // 12000 px pan for 1.5 slide durations, 50 ms after showing, then 0.3 s.
    h.advanceSeconds(7.8);
    QCOMPARE(h.currentOrder(), 0);
    QVERIFY(model.panorama()->panoramaProgress() > 0.99);
    h.advanceSeconds(0.1);
    // At 7.91 s the 7.85 s have passed and the next item shows.
    QCOMPARE(h.currentOrder(), 1);
}

void PlayerLoadingTest::emptyPlaylistClearsTheDisplay()
{
    PlayerHarness h;
    h.makePlaylist({});
    SlideshowPlayerViewModel &model = h.make();
    model.start(h.playlist.get(), 0, false);
    QVERIFY(model.showTitleFrame());
    // The title frame gives way to the show after this time. With no items there is nothing to
    // display, and the engine stays stopped.
    h.advanceSeconds(5.0);
    h.advance(10ms);
    QVERIFY(!model.showTitleFrame());
    QVERIFY(model.currentImage().isNull());
    QVERIFY(!model.engine()->currentItem());
    QVERIFY(!model.engine()->isPlaying());
    QVERIFY(!model.engine()->hasSlideTimer());
    // The display-sleep hold taken at the start goes with the next pause.
    QVERIFY(model.hasAssertion());
    model.pause();
    QVERIFY(!model.hasAssertion());
    QCOMPARE(h.inhibitor.outstanding(), 0);
}

void PlayerLoadingTest::toggleMute_data()
{
    QTest::addColumn<int>("kind");
    // Passed on as the last argument of start(). False leaves the model in the title frame without
    // a loaded playlist.
    QTest::addColumn<bool>("loaded");

    QTest::newRow("video") << int(MediaKind::video) << true;
    QTest::newRow("live photo clip") << int(MediaKind::livePhoto) << true;
    QTest::newRow("photo, no player") << int(MediaKind::photo) << true;
    QTest::newRow("title frame, no playlist") << int(MediaKind::photo) << false;
}

void PlayerLoadingTest::toggleMute()
{
    QFETCH(int, kind);
    QFETCH(bool, loaded);

    PlayerHarness h;
    // The second item is always a video, so every row finds a player to check after next().
    h.makePlaylist({kindOf(u"a"_s, MediaKind(kind)), kindOf(u"v"_s, MediaKind::video)});
    SlideshowPlayerViewModel &model = h.make();
    model.start(h.playlist.get(), 0, loaded);
    QVERIFY(h.runUntil([&] { return !model.isLoading(); }, 2s));
    model.toggleMute();
    // Without a loaded playlist the toggle has no effect: neither the settings nor the model
    // become muted.
    if (!loaded) {
        QVERIFY(!h.settings().isMuted());
        QVERIFY(!model.isMuted());
        return;
    }
    QVERIFY(h.settings().isMuted());
    QVERIFY(model.isMuted());
    // A photo has no player; the pointer is read only for the other kinds.
    FakeVideoPlayer *player = MediaKind(kind) == MediaKind::video ? h.videoPlayer() : h.clipPlayer();
    if (MediaKind(kind) != MediaKind::photo)
        QCOMPARE(player->volume(), 0.0);
    // The next player starts at the new volume.
    model.next();
    h.advance(10ms);
    QVERIFY(h.videoPlayer());
    QCOMPARE(h.videoPlayer()->volume(), 0.0);
    // Unmuting reaches the running player at once, without a change of item.
    model.toggleMute();
    QCOMPARE(h.videoPlayer()->volume(), 1.0);
}

void PlayerLoadingTest::cleanupTwiceLeavesNothingRunning()
{
    PlayerHarness h;
    h.makePlaylist({kindOf(u"live"_s, MediaKind::livePhoto), photo(u"b"_s)});
    InputMonitor monitor;
    SlideshowPlayerViewModel &model = h.make(&monitor);
    h.play();
    QVERIFY(h.runUntil([&] { return !model.isLoading(); }, 2s));
    // Leaves a hidden cursor behind, so that cleanup() has something to restore.
    model.scheduleControlsAutoHide();
    h.advanceSeconds(3.0);
    QVERIFY(h.cursor.isCursorHidden());
    model.pause();
    // The second round checks that cleanup() can be repeated: everything stays off, and the cursor
    // gets no second show call.
    for (int round = 0; round < 2; ++round) {
        model.cleanup();
        QVERIFY(!model.hasKeyEventMonitor());
        QVERIFY(!model.hasMouseEventMonitor());
        QVERIFY(!model.isObservingLivePhotoVideoEnd());
        QVERIFY(!model.hasControlsTimer());
        QVERIFY(!model.hasErrorAutoSkipTimer());
        QVERIFY(!model.hasTitleFrameTimer());
        QVERIFY(!model.hasMapRouteTimer());
        QVERIFY(!h.cursor.isCursorHidden());
        QCOMPARE(h.cursor.showCalls, 1);
    }
    h.advanceSeconds(60.0);
    QCOMPARE(h.currentOrder(), 0);
    // Nothing may be left in the scheduler; a remaining task could otherwise run after the window
    // has closed.
    QCOMPARE(h.scheduler.pendingCount(), 0);
}

void PlayerLoadingTest::dateOverlayOnANewDay()
{
    PlayerHarness h;
    SlideshowPlayerViewModel &model = h.playing({on(photo(u"a"_s), QDate(2024, 5, 1)),
                                                 on(photo(u"b"_s), QDate(2024, 5, 1)), photo(u"undated"_s),
                                                 on(photo(u"c"_s), QDate(2024, 5, 2))},
                                                [](PlaylistSettings &settings) {
                                                    settings.setTravelInfoEnabled(true);
                                                    settings.setSlideDuration(4.0);
                                                });
    const PlayerOverlays &overlays = *model.overlays();
    h.advance(10ms);
    // Nothing to compare the first date with.
    QVERIFY(!overlays.showDateOverlay());
    QCOMPARE(overlays.lastKnownDate(), std::optional(QDateTime(QDate(2024, 5, 1), QTime(12, 0))));
    // Order 1 has the same day as a, and order 2 has no date at all; neither counts as a new day.
    for (int order = 1; order <= 2; ++order) {
        h.advanceSeconds(4.0);
        h.advance(10ms);
        QCOMPARE(h.currentOrder(), order);
        QVERIFY(!overlays.showDateOverlay());
        QVERIFY(!overlays.dateOverlayText());
    }
    h.advanceSeconds(4.0);
    h.advance(10ms);
    QCOMPARE(h.currentOrder(), 3);
    // c is compared with 1 May although the undated photo came between, so an item without a date
    // leaves the last known date in place.
    QVERIFY(overlays.showDateOverlay());
    QCOMPARE(overlays.dateOverlayText(), std::optional(u"Donnerstag, 2. Mai 2024"_s));
    // Shown 2.5 s from when c came on screen, 30 ms ago.
    h.advanceSeconds(2.4);
    QVERIFY(overlays.showDateOverlay());
    // 2.43 s on screen is still within the 2.5 s; this step makes it 2.53 s.
    h.advanceSeconds(0.1);
    QVERIFY(!overlays.showDateOverlay());
}

// The two photos lie a day apart, which would bring up the overlay if travel information were on.
void PlayerLoadingTest::dateOverlayNeedsTravelInformation()
{
    PlayerHarness h;
    SlideshowPlayerViewModel &model = h.playing(
        {on(photo(u"a"_s), QDate(2024, 5, 1)), on(photo(u"b"_s), QDate(2024, 5, 2))});
    h.advanceSeconds(5.0);
    h.advance(10ms);
    QCOMPARE(h.currentOrder(), 1);
    QVERIFY(!model.overlays()->showDateOverlay());
    // The date is not even recorded while travel information is off.
    QVERIFY(!model.overlays()->lastKnownDate());
    QVERIFY(h.geocoder.calls().isEmpty());
}

// A lookup still running when the next item shows can no longer set the name.
void PlayerLoadingTest::placeNameOfTheItemShownLast()
{
    PlayerHarness h;
    h.makePlaylist({at(photo(u"a"_s), 48.14, 11.58), at(photo(u"b"_s), 52.52, 13.40), photo(u"c"_s)});
    h.settings().setTravelInfoEnabled(true);
    // The two places lie about 500 km apart, well below this threshold.
    h.settings().setTravelInfoThresholdKm(1000.0);
    h.geocoder.setAnswer({48.14, 11.58}, ReverseGeocoding::Result::found(u"München, Bayern"_s));
    h.geocoder.setAnswer({52.52, 13.40}, ReverseGeocoding::Result::found(u"Berlin, Berlin"_s));
    // Each answer takes 2 s, which leaves time to change the item while a question is still open.
    h.geocoder.setLatency(2s);
    SlideshowPlayerViewModel &model = h.make();
    const PlayerOverlays &overlays = *model.overlays();
    QSignalSpy texts(&overlays, &PlayerOverlays::locationOverlayTextChanged);
    h.play();
    h.advance(10ms);
    QVERIFY(overlays.isLookingUpPlace());
    h.advanceSeconds(1.0);
    model.next();
    h.advance(10ms);
    QCOMPARE(h.currentOrder(), 1);
    // b's place, prefetched while a showed, was asked first; a's name comes after it and is
    // not shown any more.
    h.advanceSeconds(1.5);
    // About 2.5 s after the start: the first answer, for b, is due at 2 s and belongs to the item
    // now shown.
    QCOMPARE(overlays.locationOverlayText(), std::optional(u"Berlin, Berlin"_s));
    h.advanceSeconds(2.0);
    // The second answer has come by now. Two calls for two places mean that b was not asked again
    // when it came on screen.
    QCOMPARE(h.geocoder.calls().size(), 2);
    QCOMPARE(overlays.locationOverlayText(), std::optional(u"Berlin, Berlin"_s));
    // A single change means that the name of a never appeared, not even for a moment.
    QCOMPARE(texts.size(), 1);
    // c has no location: the name goes and no lookup starts.
    model.next();
    h.advance(10ms);
    QVERIFY(!overlays.locationOverlayText());
    QVERIFY(!overlays.isLookingUpPlace());
    // Clean-up withdraws this window's questions, the cache stays.
    model.cleanup();
    const qsizetype asked = h.geocoder.calls().size();
    // The name of a was never shown, yet its answer went into the cache, so this lookup ends
    // without another call to the geocoder.
    const auto cached = runTask(h.placeNames.placeName(48.14, 11.58), h.scheduler);
    QCOMPARE(cached, std::optional(std::optional(u"München, Bayern"_s)));
    QCOMPARE(h.geocoder.calls().size(), asked);
}

// Two player windows ask for the same place, queued behind the prefetch of the next one; closing
// one window leaves the other's question in the queue.
void PlayerLoadingTest::cleanupWithdrawsOnlyItsOwnLookups()
{
    PlayerHarness h;
    h.makePlaylist({at(photo(u"a"_s), 48.14, 11.58), at(photo(u"b"_s), 52.52, 13.40)});
    h.settings().setTravelInfoEnabled(true);
    h.settings().setTravelInfoThresholdKm(1000.0);
    h.geocoder.setAnswer({48.14, 11.58}, ReverseGeocoding::Result::found(u"München, Bayern"_s));
    h.geocoder.setAnswer({52.52, 13.40}, ReverseGeocoding::Result::found(u"Berlin, Berlin"_s));
    h.geocoder.setLatency(2s);
    h.make();
    // Taken out of the harness so that the second make() does not replace it. Declared after the
    // harness, it is also destroyed before the services it uses.
    std::unique_ptr<SlideshowPlayerViewModel> closing = std::move(h.model);
    SlideshowPlayerViewModel &staying = h.make();
    closing->start(h.playlist.get(), 0, true);
    staying.start(h.playlist.get(), 0, true);
    h.advance(10ms);
    QVERIFY(staying.overlays()->isLookingUpPlace());
    // Only the prefetch of b has reached the geocoder so far. Both windows still wait for a, whose
    // question is queued behind it.
    QCOMPARE(h.geocoder.calls().size(), 1);
    closing->pause();
    closing->cleanup();
    // Two answers of 2 s each, one after the other: b at 2 s, then a at 4 s.
    h.advanceSeconds(4.0);
    QCOMPARE(staying.overlays()->locationOverlayText(), std::optional(u"München, Bayern"_s));
    // The window that was cleaned up gets no name, although the answer for the same place did
    // arrive.
    QVERIFY(!closing->overlays()->locationOverlayText());
}

// The moc output is included below because the Q_OBJECT class is defined in this source and not in
// a header.
TAVRINO_GUI_TEST_MAIN(PlayerLoadingTest)
#include "tst_slideshowplayerviewmodel_loading.moc"
