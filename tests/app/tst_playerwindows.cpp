// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frame/LibraryWindowAfterShow.h"
#include "app/playerwindow/FirstFrameReport.h"
#include "app/playerwindow/PlaybackNotifications.h"
#include "app/playerwindow/PlayerWindows.h"
#include "app/playerwindow/StageImage.h"
#include "app/playerwindow/WindowVideoOutputs.h"
#include "model/ModelSchema.h"
#include "model/PlaybackState.h"
#include "platform/system/InputMonitor.h"
#include "player/PlayerHarness.h"
#include "playlists/LibraryServices.h"
#include "playlists/sidebar/PlaylistListCommands.h"
#include "support/QuickItemSearch.h"
#include "support/TemporaryStore.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Drives real player windows with fake media around them: the photo library, the clock and
// scheduler, and the video players come from the harness, while the QML engine, the windows and
// their focus are Qt's own. Tests of whole shows build a Players, open a show from its opener
// window, step the fake clock with h.advance() and then read the view model, the window or the
// store. Waits on Qt itself, such as exposure, focus, deletion and rendered frames, run in real
// time through the QTRY macros and qWaitFor calls instead. PlaybackNotifications is a singleton
// for the process, so a posted notification is not addressed to one window. A few tests leave the
// shows out and check frame reporting, video outputs and start-time parsing alone.
Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::test;

namespace {

// Player windows over a temporary store and the player harness's fakes (library, clock and
// scheduler, place names, video players); a shown window opens them.
struct Players
{
    // Builds a show of four items whose order equals their position: photo a at 0, video v at 1,
    // photo c at 2 and photo d at 3. The expected orders throughout the tests are these numbers,
    // so inserting or moving an item here changes what they mean.
    Players()
    {
        // Lets the engine find QML modules that are embedded in the binary's resources under this
        // path.
        engine.addImportPath(u"qrc:/qt/qml"_s);
        AssetLoaderOptions options;
        options.temporaryParent = h.temporaryParent.path();
        // Every video counts as playable at once, so no row depends on a real clip or a decoder.
        options.playabilityProbe = [](std::shared_ptr<VideoItem>, CancelToken) -> QCoro::Task<bool> { co_return true; };
        options.availabilityService = std::make_shared<NothingLocal>();
        windows = std::make_unique<PlayerWindows>(
            PlayerWindows::Services{engine, store.context(), h.library, h.clock, h.scheduler, monitor, h.placeNames,
                                    [] { return std::make_unique<FakeDisplaySleepInhibitor>(); },
                                    [this](std::shared_ptr<VideoItem> item, QObject *parent) -> VideoPlayer * {
                                        // The player belongs to the parent it is given; the
                                        // harness only notes it, so the pointer in h.players does
                                        // not keep it alive.
                                        auto *player = new FakeVideoPlayer(std::move(item), parent);
                                        h.players << player;
                                        return player;
                                    },
                                    options});
        QList<MediaItem *> items;
        const QList<ItemSpec> specs{photo(u"a"_s), {u"v"_s, MediaKind::video}, photo(u"c"_s), photo(u"d"_s)};
        for (qsizetype order = 0; order < specs.size(); ++order) {
            // The library must know the asset under the same identifier that the item carries, or
            // the show would ask for a photo the fake cannot find.
            h.addAsset(specs[order]);
            items << new MediaItem(QUuid::createUuid(), specs[order].id, specs[order].kind, order);
        }
        playlist = new Playlist(u"Reise"_s, items, h.clock);
        store.context().insert(playlist);
        // Shown before any show opens: the player takes its screen from this window and gives the
        // keyboard focus back to it.
        opener.resize(400, 300);
        opener.show();
    }

    // Opens the player at `startAt` without the title frame and lets its item load.
    QQuickWindow *play(int startAt = 0)
    {
        // The third argument skips the title frame; tests that need the title frame call
        // windows->open() themselves with false.
        QQuickWindow *window = windows->open(playlist, startAt, true, &opener);
        // QVERIFY cannot stand here, since it returns without a value from a function that owes a
        // pointer. A null window is passed on, so callers check the result where it matters.
        if (window) [[maybe_unused]]
            const bool exposed = QTest::qWaitForWindowExposed(window);
        // The load runs on the fake scheduler, so without this step the item would not arrive
        // however long the test waited. Every other open show moves on by the same 10 ms, too
        // little to end a slide that has just begun.
        h.advance(10ms);
        return window;
    }

    SlideshowPlayerViewModel *viewModel(QQuickWindow *window) const { return windows->viewModelOf(window); }

    // The order of the item on screen, or -1 while there is none, which no real item has.
    int currentOrder(QQuickWindow *window) const
    {
        const MediaItem *item = viewModel(window)->engine()->currentItem();
        return item ? int(item->order()) : -1;
    }

    // An order outside 0 to 3 gives null instead of an assertion, as QList::value() returns a
    // default for it.
    MediaItem *item(int order) const { return playlist->items().value(order); }

    // Members are destroyed from the last to the first, so the player windows go before the
    // monitor, the engine, the harness and the store they hold references to. Keep `windows`
    // declared after those four.
    TemporaryStore store{ModelSchema::schema()};
    PlayerHarness h;
    QQmlEngine engine;
    InputMonitor monitor;
    std::unique_ptr<PlayerWindows> windows;
    // Removed through the store's context in some closing rows, after which this pointer must not
    // be followed.
    Playlist *playlist = nullptr;
    QWindow opener;
};

// Each value is a row of closing_data() and a case of the switch in closing(); a new one needs
// both, or its row would close nothing and time out waiting for the window to go.
enum class CloseBy { notification, escape, windowManager, playlistDeleted, sidebarDelete };

// Keeps a quit from ending the test's process; filters installed earlier hear events later.
class QuitSwallower : public QObject
{
protected:
    // Returning true ends the event's delivery, so the application object never acts on a quit;
    // all other events pass.
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::Quit; }
};

} // namespace

// Tests that open shows build a Players of their own on the stack, so no playlist, clock or store
// carries over from one row to the next.
class PlayerWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void opensFullScreenOnTheOpenersScreen();
    void everyOpenStartsAShowOfItsOwn();
    void closing_data();
    void closing();
    void closingWithoutAnItemPostsNoStop();
    void windowGoesRightAfterOutputsAreAskedFor();
    void inputReachesThePlayer_data();
    void inputReachesThePlayer();
    void keysActOnTheShowInFront_data();
    void keysActOnTheShowInFront();
    void escapeClosesEveryShow();
    void cursorHidesWhilePlayingAndComesBackOnMovement();
    void openingPhotoDecodesWhileTheWindowLoads_data();
    void openingPhotoDecodesWhileTheWindowLoads();
    void firstPhotoFrameIsReportedOnce();
    void firstPhotoFrameIsOneSynchronizedWhileThePhotoIsDrawn();
    void photoIsDrawnOnlyWhereItCanBeSeen_data();
    void photoIsDrawnOnlyWhereItCanBeSeen();
    void controlsComeOnceTheOpeningPhotoIsShownOrNeeded_data();
    void controlsComeOnceTheOpeningPhotoIsShownOrNeeded();
    void stagePaintsOnlyOverTheUpcomingPhoto();
    void libraryWindowOpensWhenTheFirstShowEnds_data();
    void libraryWindowOpensWhenTheFirstShowEnds();
    void processStartTime_data();
    void processStartTime();
};

void PlayerWindowsTest::opensFullScreenOnTheOpenersScreen()
{
    Players players;
    // Starts at c, a photo, so that there is an image to check below; item 1 is a video.
    QQuickWindow *window = players.play(2);
    QVERIFY(window);
    QCOMPARE(window->screen(), players.opener.screen());
    QVERIFY(window->windowStates() & Qt::WindowFullScreen);
    QCOMPARE(window->geometry(), players.opener.screen()->geometry());
    QCOMPARE(window->color(), QColor(Qt::black));
    QVERIFY(window->title().isEmpty());
    QCOMPARE(players.currentOrder(window), 2);
    QVERIFY(players.viewModel(window)->engine()->isPlaying());
    QVERIFY(!players.viewModel(window)->currentImage().isNull());
    const QScreen &screen = *players.opener.screen();
    // The limit is the screen in device pixels plus 15 percent: 1920 by 1080 at a pixel ratio of 1
    // gives 2208 by 1242, and at a ratio of 2 it gives 4416 by 2484.
    QCOMPARE(PlayerWindows::photoDecodeLimit(screen),
             (QSizeF(screen.size()) * screen.devicePixelRatio() * 1.15).toSize());
}

// Each editor of a main window starts shows of its own; which window a start only brings to the
// front is the editor's to know.
void PlayerWindowsTest::everyOpenStartsAShowOfItsOwn()
{
    Players players;
    QQuickWindow *window = players.play(0);
    // Long enough for photo a to have its turn, which leaves the first show on the video at 1. The
    // two shows are then on different items, so a mix-up between them would be seen.
    players.h.advance(5s);
    QCOMPARE(players.currentOrder(window), 1);

    QQuickWindow *other = players.play(3);
    QVERIFY(other && other != window);
    // The list keeps the order in which the shows were opened.
    QCOMPARE(players.windows->windows(), (QList<QQuickWindow *>{window, other}));
    QCOMPARE(players.currentOrder(other), 3);
    QCOMPARE(players.currentOrder(window), 1);
    QVERIFY(players.viewModel(window)->engine()->isPlaying());
}

void PlayerWindowsTest::closing_data()
{
    QTest::addColumn<CloseBy>("by");
    QTest::newRow("close notification") << CloseBy::notification;
    QTest::newRow("Escape in the window") << CloseBy::escape;
    QTest::newRow("window manager") << CloseBy::windowManager;
    QTest::newRow("playlist deleted") << CloseBy::playlistDeleted;
    QTest::newRow("deleted from the sidebar") << CloseBy::sidebarDelete;
}

// Every way of closing stops the player once: it reports the item on screen, pauses, stores its
// state and lets go of its view model and video players before the window goes, and hands the
// keyboard back to its opener.
void PlayerWindowsTest::closing()
{
    QFETCH(CloseBy, by);
    Players players;
    // Starts at the video, since the test also follows the end of a video player.
    QQuickWindow *window = players.play(1);
    QVERIFY(players.h.lastPlayer());
    // Read before the show closes: two of the rows delete the playlist, and its items could not be
    // asked afterwards.
    const QUuid shown = players.item(1)->id();
    const QUuid playlistId = players.playlist->id();

    QStringList destroyed;
    connect(players.viewModel(window), &QObject::destroyed, this, [&] { destroyed << u"view model"_s; });
    connect(players.h.lastPlayer(), &QObject::destroyed, this, [&] { destroyed << u"video player"_s; });
    connect(window, &QObject::destroyed, this, [&] { destroyed << u"window"_s; });
    // The spy has to exist before the close, because a signal sent earlier would not be counted.
    QSignalSpy stops(&PlaybackNotifications::instance(), &PlaybackNotifications::didStop);
    QPointer<QQuickWindow> guard(window);

    switch (by) {
    case CloseBy::notification:
        QVERIFY(PlaybackNotifications::instance().post(PlaybackNotifications::slideshowClose));
        break;
    case CloseBy::escape:
        QTest::keyClick(window, Qt::Key_Escape);
        players.h.advance(10ms);
        break;
    case CloseBy::windowManager:
        window->close();
        break;
    case CloseBy::playlistDeleted:
        // The player is told nothing directly here; it has to notice that its playlist left the
        // model.
        players.store.context().remove(players.playlist);
        break;
    case CloseBy::sidebarDelete: {
        // These services work on the same store context as the player, so the sidebar's deletion
        // reaches the very playlist that is being shown.
        LibraryServices services(
            {players.store.context(), players.h.library, players.h.clock, players.h.scheduler, players.h.placeNames},
            players.engine);
        PlaylistListCommands sidebar;
        sidebar.setServices(&services);
        sidebar.deletePlaylist(players.playlist);
        break;
    }
    }
    // The window is deleted through the event loop, not necessarily inside the call that closed
    // it; the QPointer turns null when it is gone.
    QTRY_VERIFY(!guard);
    QVERIFY(players.windows->windows().isEmpty());
    // Keyboard focus goes back to the window the show was started from, window manager or not.
    QTRY_COMPARE(QGuiApplication::focusWindow(), &players.opener);
    // Three entries mean that each object went exactly once. The view model and the video player
    // may go in either order; only the window has to be last.
    QCOMPARE(destroyed.size(), 3);
    QCOMPARE(destroyed.last(), u"window"_s);
    QCOMPARE(stops.size(), 1);
    QCOMPARE(stops.first().first().toUuid(), shown);

    // A second close request, now that no show is left, must not bring a second stop.
    QVERIFY(PlaybackNotifications::instance().post(PlaybackNotifications::slideshowClose));
    QCOMPARE(stops.size(), 1);

    // Read through a reopened store, so the checks see what was saved and not objects still in
    // memory. The state is there even when its playlist was deleted, and still carries that
    // playlist's id.
    ModelContext &reopened = players.store.reopen();
    const QList<PlaybackState *> states = reopened.fetch<PlaybackState>();
    QCOMPARE(states.size(), 1);
    QCOMPARE(states.first()->playlistId(), std::optional(playlistId));
    QCOMPARE(states.first()->currentIndex(), qint64(1));
    QVERIFY(!states.first()->isPlaying());
}

void PlayerWindowsTest::closingWithoutAnItemPostsNoStop()
{
    Players players;
    // With the title frame on and the clock never advanced, the show has no current item when it
    // closes. A stop names the item on screen, so none is posted, yet the playback state is stored
    // all the same.
    QQuickWindow *window = players.windows->open(players.playlist, 0, false, &players.opener);
    QVERIFY(window);
    QVERIFY(players.viewModel(window)->showTitleFrame());
    QSignalSpy stops(&PlaybackNotifications::instance(), &PlaybackNotifications::didStop);
    QPointer<QQuickWindow> guard(window);
    window->close();
    QTRY_VERIFY(!guard);
    QCOMPARE(stops.size(), 0);
    QCOMPARE(players.store.reopen().fetch<PlaybackState>().size(), 1);
}

// A video output shares the window's graphics, so its set-up must have ended before the window
// lets go of them. Outputs asked for while the window hides, as a closing show's last video asks
// for its successor's, are never set up; each round deletes the window at once after asking.
void PlayerWindowsTest::windowGoesRightAfterOutputsAreAskedFor()
{
    QQmlEngine engine;
    for (int round = 0; round < 5; ++round) {
        auto window = std::make_unique<QQuickWindow>();
        window->resize(320, 240);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The first request below can only be met once the window has its graphics, so the round
        // waits for them.
        QTRY_VERIFY(window->isSceneGraphInitialized());
        WindowVideoOutputs &outputs = WindowVideoOutputs::of(*window, engine);
        QObject requester;
        int handedOut = 0;
        outputs.request(requester, [&](QQuickItem &) { ++handedOut; });
        // The hand-over may come in a later turn of the event loop. Reaching 1 shows that this
        // window does set up outputs, so the requests made after hiding meet a working provider.
        QTRY_COMPARE(handedOut, 1);

        // No event loop turn may come between hiding, asking and deleting: a wait here would let
        // the requests settle first and the test would no longer cover a window that goes with
        // requests still open.
        window->hide();
        for (int asked = 0; asked < 3; ++asked)
            outputs.request(requester, [](QQuickItem &) {});
        // Deletes the window while the requester still lives, so the requests are not withdrawn by
        // the requester's own end.
        window.reset();
    }
}

void PlayerWindowsTest::inputReachesThePlayer_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("notification");
    QTest::addColumn<int>("presses");
    QTest::addColumn<bool>("playingAfter");
    QTest::addColumn<int>("orderAfter");

    // An empty notification marks a row typed on the keyboard; in the menu rows the key is 0 and
    // is not used. Every row starts playing at 1, so next leads to 2 and previous to 0, and two
    // toggles end where they began.
    const QString byKey;
    QTest::newRow("Space pauses") << int(Qt::Key_Space) << byKey << 1 << false << 1;
    QTest::newRow("Space again resumes") << int(Qt::Key_Space) << byKey << 2 << true << 1;
    QTest::newRow("right arrow") << int(Qt::Key_Right) << byKey << 1 << true << 2;
    QTest::newRow("left arrow") << int(Qt::Key_Left) << byKey << 1 << true << 0;
    QTest::newRow("menu play/pause") << 0 << PlaybackNotifications::slideshowTogglePlayPause << 1 << false << 1;
    QTest::newRow("menu play/pause twice") << 0 << PlaybackNotifications::slideshowTogglePlayPause << 2 << true << 1;
    QTest::newRow("menu next") << 0 << PlaybackNotifications::slideshowNext << 1 << true << 2;
    QTest::newRow("menu previous") << 0 << PlaybackNotifications::slideshowPrevious << 1 << true << 0;
}

void PlayerWindowsTest::inputReachesThePlayer()
{
    QFETCH(int, key);
    QFETCH(QString, notification);
    QFETCH(int, presses);
    QFETCH(bool, playingAfter);
    QFETCH(int, orderAfter);
    Players players;
    QQuickWindow *window = players.play(1);
    QCOMPARE(players.currentOrder(window), 1);

    for (int press = 0; press < presses; ++press) {
        if (notification.isEmpty())
            QTest::keyClick(window, Qt::Key(key));
        else
            QVERIFY(PlaybackNotifications::instance().post(notification));
        // Inside the loop, so that each press takes effect before the next: the second toggle has
        // to find the show already paused.
        players.h.advance(10ms);
    }
    QCOMPARE(players.viewModel(window)->engine()->isPlaying(), playingAfter);
    QCOMPARE(players.currentOrder(window), orderAfter);
    // None of these inputs may close the show.
    QVERIFY(window->isVisible());
}

// Two shows are open, the older at 0 behind the newer at 2; a key is typed in the newer's window,
// or in the editor's window after the newer was in front.
void PlayerWindowsTest::keysActOnTheShowInFront_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("inEditor");
    QTest::addColumn<bool>("frontPlaying");
    QTest::addColumn<int>("frontOrder");

    // Space leaves the show in front paused at 2, while the arrows move it to 3 or 1 and keep it
    // playing. The rows typed in the editor expect the same results as those typed in the player.
    QTest::newRow("Space") << int(Qt::Key_Space) << false << false << 2;
    QTest::newRow("right arrow") << int(Qt::Key_Right) << false << true << 3;
    QTest::newRow("left arrow") << int(Qt::Key_Left) << false << true << 1;
    QTest::newRow("Space in the editor") << int(Qt::Key_Space) << true << false << 2;
    QTest::newRow("right arrow in the editor") << int(Qt::Key_Right) << true << true << 3;
}

void PlayerWindowsTest::keysActOnTheShowInFront()
{
    QFETCH(int, key);
    QFETCH(bool, inEditor);
    QFETCH(bool, frontPlaying);
    QFETCH(int, frontOrder);
    Players players;
    QQuickWindow *behind = players.play(0);
    QVERIFY(behind);
    // Each window has to be active before the next step, otherwise a late activation could change
    // which show counts as the one in front.
    QVERIFY(QTest::qWaitForWindowActive(behind));
    QQuickWindow *front = players.play(2);
    QVERIFY(front);
    QVERIFY(QTest::qWaitForWindowActive(front));
    if (inEditor) {
        // Moves the focus to the opener without closing or hiding a show, so the newer one is
        // still the last show that was in front.
        players.opener.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&players.opener));
    }

    QTest::keyClick(inEditor ? static_cast<QWindow *>(&players.opener) : front, Qt::Key(key));
    players.h.advance(10ms);
    QCOMPARE(players.viewModel(front)->engine()->isPlaying(), frontPlaying);
    QCOMPARE(players.currentOrder(front), frontOrder);
    // The older show must be untouched by the key. Only a few steps of 10 ms have passed on the
    // clock, so it is also still in its first slide.
    QVERIFY(players.viewModel(behind)->engine()->isPlaying());
    QCOMPARE(players.currentOrder(behind), 0);
}

// Escape in the show in front closes every show.
void PlayerWindowsTest::escapeClosesEveryShow()
{
    Players players;
    // Held in QPointers because both windows are deleted during the test; plain pointers would
    // dangle in the check below.
    QPointer<QQuickWindow> behind = players.play(0);
    QVERIFY(behind);
    QPointer<QQuickWindow> front = players.play(2);
    QVERIFY(front);
    QVERIFY(QTest::qWaitForWindowActive(front));
    QTest::keyClick(front, Qt::Key_Escape);
    players.h.advance(10ms);
    QTRY_VERIFY(!front && !behind);
    QVERIFY(players.windows->windows().isEmpty());
}

void PlayerWindowsTest::cursorHidesWhilePlayingAndComesBackOnMovement()
{
    Players players;
    QQuickWindow *window = players.play(0);
    const QPoint centre(window->width() / 2, window->height() / 2);
    // Gives the hiding delay a known start. The delay is 3 s: after 2900 ms the arrow is still
    // there, and 100 ms later it is gone.
    QTest::mouseMove(window, centre);
    players.h.advance(2900ms);
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
    players.h.advance(100ms);
    QCOMPARE(window->cursor().shape(), Qt::BlankCursor);

    // Goes to another point than before, so that it counts as a movement.
    QTest::mouseMove(window, centre + QPoint(20, 10));
    players.h.advance(10ms);
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);

    // Paused, the cursor stays.
    QTest::keyClick(window, Qt::Key_Space);
    // Well past the 3 s after which the cursor would hide in a playing show.
    players.h.advance(5s);
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
}

void PlayerWindowsTest::openingPhotoDecodesWhileTheWindowLoads_data()
{
    QTest::addColumn<int>("startAt");
    QTest::addColumn<QString>("decoding");
    QTest::newRow("a photo") << 2 << u"c"_s;
    QTest::newRow("a video waits for its load") << 1 << QString();
    // The playlist has four items, so 9 is brought back to 3, which is photo d.
    QTest::newRow("past the end: the last photo") << 9 << u"d"_s;
}

// The photo the show opens with is decoding when open() returns, before the window's first turn
// of the event loop; the view model's load takes that decode over instead of starting another.
void PlayerWindowsTest::openingPhotoDecodesWhileTheWindowLoads()
{
    QFETCH(int, startAt);
    QFETCH(QString, decoding);
    Players players;
    // Called directly and not through play(), whose wait and clock step would already finish the
    // load that is to be seen under way.
    QQuickWindow *window = players.windows->open(players.playlist, startAt, true, &players.opener);
    QVERIFY(window);
    SlideshowPlayerViewModel *viewModel = players.viewModel(window);
    const QSet<QString> expected = decoding.isEmpty() ? QSet<QString>() : QSet<QString>{decoding};
    QCOMPARE(viewModel->assetLoader().prefetchingIdentifiers(), expected);
    // One request for a photo, none for the video; with the clock standing still, nothing else may
    // have asked yet.
    QCOMPARE(players.h.library.callCount(FakePhotoLibrary::Call::requestImage), int(expected.size()));
    if (decoding.isEmpty())
        return;

    // The upcoming items' prefetches may ask for their photos once the opening photo is shown.
    int requestsWhenShown = -1;
    connect(viewModel, &SlideshowPlayerViewModel::currentImageChanged, this, [&] {
        // Keeps the count from the first image change only; -1 stands for no change so far.
        if (requestsWhenShown < 0)
            requestsWhenShown = players.h.library.callCount(FakePhotoLibrary::Call::requestImage);
    });
    players.h.advance(10ms);
    QVERIFY(!viewModel->currentImage().isNull());
    QCOMPARE(viewModel->engine()->currentItem()->localIdentifier(), decoding);
    // Still the one request made by open(): had the load started a decode of its own, there would
    // be 2.
    QCOMPARE(requestsWhenShown, 1);
}

void PlayerWindowsTest::firstPhotoFrameIsReportedOnce()
{
    Players players;
    QQuickWindow *window = players.windows->open(players.playlist, 0, false, &players.opener);
    QVERIFY(window);
    int reports = 0;
    // Watches a show that begins with its title frame, so that frames reach the screen before any
    // photo does; the first check makes sure those are not reported.
    FirstFrameReport report(*window, *players.viewModel(window),
                            [&](std::chrono::steady_clock::time_point) { ++reports; });
    QVERIFY(QTest::qWaitForWindowExposed(window));
    players.h.advance(10ms);
    QVERIFY(players.viewModel(window)->currentImage().isNull());
    QCOMPARE(reports, 0);

    // Leaves the title frame for the first photo.
    QTest::keyClick(window, Qt::Key_Right);
    players.h.advance(10ms);
    QVERIFY(!players.viewModel(window)->currentImage().isNull());
    QTRY_COMPARE(reports, 1);
    // Created after the report, so the frames it counts are later ones. The explicit update() asks
    // for such a frame even if moving on to the next item should not cause one.
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    QTest::keyClick(window, Qt::Key_Right);
    players.h.advance(10ms);
    window->update();
    QTRY_VERIFY(!frames.isEmpty());
    QCOMPARE(reports, 1);
}

// A frame already on its way to the screen when the photo arrived does not show it, nor does one
// in which the photo is still fully transparent at the start of its transition: the report waits
// for the frame synchronized from items that draw it. The frames here are played by hand on a
// window that never renders.
void PlayerWindowsTest::firstPhotoFrameIsOneSynchronizedWhileThePhotoIsDrawn()
{
    Players players;
    QQuickWindow *window = players.windows->open(players.playlist, 0, false, &players.opener);
    QVERIFY(window);
    SlideshowPlayerViewModel *viewModel = players.viewModel(window);
    // Never shown, so the only frame signals it sends are those emitted below, and each step of a
    // frame can be placed exactly. The view model still belongs to the real player window.
    QQuickWindow frames;
    StageImage photo(frames.contentItem());
    photo.setSize(QSizeF(40, 30));
    photo.setOpacity(0);
    int reports = 0;
    std::chrono::steady_clock::time_point presented;
    FirstFrameReport report(frames, *viewModel, [&](std::chrono::steady_clock::time_point at) {
        ++reports;
        presented = at;
    });
    // One whole frame in the order the scene graph signals it: items are ready, they are
    // synchronized, the result is on screen. Handling events afterwards lets a report that was
    // queued from the swap arrive.
    const auto playFrame = [&frames] {
        emit frames.afterAnimating();
        emit frames.afterSynchronizing();
        emit frames.frameSwapped();
        QCoreApplication::processEvents();
    };
    // Only the first half of a frame: it is synchronized before the photo exists and swapped after
    // the photo has arrived, so it must not count.
    emit frames.afterAnimating();
    emit frames.afterSynchronizing();
    QTest::keyClick(window, Qt::Key_Right);
    players.h.advance(10ms);
    QVERIFY(!viewModel->currentImage().isNull());
    photo.setImage(viewModel->currentImage());

    emit frames.frameSwapped();
    QCoreApplication::processEvents();
    QCOMPARE(reports, 0);
    // This frame has the photo, but at opacity 0, so it still shows nothing of it.
    playFrame();
    QCOMPARE(reports, 0);
    photo.setOpacity(0.05);
    // The time handed on is the frame's presentation, not the later moment the report is heard.
    const std::chrono::steady_clock::time_point beforeFrame = std::chrono::steady_clock::now();
    // Spelled out instead of calling playFrame(), because the end time has to be taken after the
    // swap and before events are handled. A time read only when the report is heard would fall
    // after it and fail the check.
    emit frames.afterAnimating();
    emit frames.afterSynchronizing();
    emit frames.frameSwapped();
    const std::chrono::steady_clock::time_point afterSwap = std::chrono::steady_clock::now();
    QTRY_COMPARE(reports, 1);
    QVERIFY(beforeFrame <= presented && presented <= afterSwap);
    playFrame();
    QCOMPARE(reports, 1);
}

void PlayerWindowsTest::photoIsDrawnOnlyWhereItCanBeSeen_data()
{
    QTest::addColumn<bool>("sameImage");
    QTest::addColumn<bool>("photoVisible");
    QTest::addColumn<qreal>("layerOpacity");
    QTest::addColumn<QSizeF>("photoSize");
    QTest::addColumn<QSizeF>("clipSize");
    QTest::addColumn<bool>("drawn");
    // An empty clip size means that the slot does not clip. The rows cover the edges: 2 percent
    // opacity counts as drawn, while a width of 0 or a clip of one pixel does not.
    const QSizeF screen(1920, 1080);
    QTest::newRow("shown") << true << true << 1.0 << screen << QSizeF() << true;
    QTest::newRow("faintly, as a fade begins") << true << true << 0.02 << screen << QSizeF() << true;
    QTest::newRow("another photo") << false << true << 1.0 << screen << QSizeF() << false;
    QTest::newRow("hidden") << true << false << 1.0 << screen << QSizeF() << false;
    QTest::newRow("layer transparent") << true << true << 0.0 << screen << QSizeF() << false;
    QTest::newRow("without a size") << true << true << 1.0 << QSizeF(0, 1080) << QSizeF() << false;
    QTest::newRow("clipped to a pixel") << true << true << 1.0 << screen << QSizeF(1, 1) << false;
    QTest::newRow("clipped to a part") << true << true << 1.0 << screen << QSizeF(300, 200) << true;
}

void PlayerWindowsTest::photoIsDrawnOnlyWhereItCanBeSeen()
{
    QFETCH(bool, sameImage);
    QFETCH(bool, photoVisible);
    QFETCH(qreal, layerOpacity);
    QFETCH(QSizeF, photoSize);
    QFETCH(QSizeF, clipSize);
    QFETCH(bool, drawn);
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::green);
    // A deep copy with equal pixels. It has to count as another photo, so images are told apart by
    // identity and not by content.
    QImage other = image.copy();
    // A chain of root, layer, slot and photo, with the opacity set on the layer and the clip on
    // the slot, so both have to be found on the photo's ancestors. Parents are declared before
    // their children: the children are destroyed first, and no parent deletes an item that lives
    // on the stack.
    QQuickItem root;
    QQuickItem layer(&root);
    layer.setOpacity(layerOpacity);
    QQuickItem slot(&layer);
    slot.setClip(!clipSize.isEmpty());
    slot.setSize(clipSize);
    StageImage photo(&slot);
    photo.setSize(photoSize);
    photo.setVisible(photoVisible);
    photo.setImage(sameImage ? image : other);
    QCOMPARE(FirstFrameReport::drawsImage(root, image), drawn);
    // A null image is never drawn, whatever the items hold.
    QVERIFY(!FirstFrameReport::drawsImage(root, QImage()));
}

// What brings the controls into the window: the photo itself, or one of three needs that come
// before it.
enum class ControlsNeed { photoShown, askedFor, slowOpening, unreadableOpening };

void PlayerWindowsTest::controlsComeOnceTheOpeningPhotoIsShownOrNeeded_data()
{
    QTest::addColumn<ControlsNeed>("need");
    QTest::newRow("the opening photo is on screen") << ControlsNeed::photoShown;
    QTest::newRow("asked for before it") << ControlsNeed::askedFor;
    QTest::newRow("the opening photo loads slowly") << ControlsNeed::slowOpening;
    QTest::newRow("the opening photo cannot be read") << ControlsNeed::unreadableOpening;
}

// The frames that bring the opening photo on screen draw no controls; they come after it, or at
// once when they are needed first.
void PlayerWindowsTest::controlsComeOnceTheOpeningPhotoIsShownOrNeeded()
{
    QFETCH(ControlsNeed, need);
    Players players;
    FakePhotoLibrary::Script script;
    // Longer than the 1900 ms within which the loading indicator is awaited below, so the
    // indicator is sure to come before the photo.
    if (need == ControlsNeed::slowOpening)
        script.delay = 2s;
    if (need == ControlsNeed::unreadableOpening)
        script.failure = PhotoError{PhotoError::notFound, u"weg"_s};
    // Far beyond the time this test plays, so the photo cannot be what brings the controls.
    if (need == ControlsNeed::askedFor)
        script.delay = 1h;
    // Has to be set before open(), which already asks the library for the opening photo.
    players.h.library.setScript(FakePhotoLibrary::RequestKind::image, u"a"_s, script);
    QQuickWindow *window = players.windows->open(players.playlist, 0, true, &players.opener);
    QVERIFY(window);
    SlideshowPlayerViewModel *viewModel = players.viewModel(window);
    const auto controls = [window] { return findItem(window->contentItem(), u"controlsOverlay"_s); };
    // The view model wants its controls from the start; what is held back is the overlay item,
    // which does not exist in the window yet.
    QVERIFY(viewModel->showControls());
    QVERIFY(!controls());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(!controls());

    switch (need) {
    case ControlsNeed::photoShown:
        players.h.advance(10ms);
        QVERIFY(!viewModel->currentImage().isNull());
        break;
    case ControlsNeed::askedFor:
        // The value is true already, so it goes through false to make the second call a change
        // that the window hears of.
        viewModel->setShowControls(false);
        viewModel->setShowControls(true);
        QVERIFY(controls());
        break;
    case ControlsNeed::slowOpening:
        QVERIFY(players.h.runUntil([&] { return viewModel->showLoadingIndicator(); }, 1900ms));
        QVERIFY(controls());
        // They stay when the photo comes and the spinner goes.
        QVERIFY(players.h.runUntil([&] { return !viewModel->currentImage().isNull(); }, 6s));
        QVERIFY(!viewModel->showLoadingIndicator());
        QVERIFY(controls());
        break;
    case ControlsNeed::unreadableOpening:
        players.h.advance(10ms);
        QVERIFY(viewModel->loadingError().has_value());
        QVERIFY(controls());
        break;
    }
    // Polled, because in the row where the photo is shown the overlay follows a frame that is
    // really rendered, not a step of the fake clock.
    QTRY_VERIFY(controls() && controls()->isVisible());
}

// The black player window is the stage: the stage's rectangle paints nothing until a photo waits
// in the pixel under it, which it then covers.
void PlayerWindowsTest::stagePaintsOnlyOverTheUpcomingPhoto()
{
    Players players;
    // Starts at c, so that d is still to come and there is an upcoming photo to wait for.
    QQuickWindow *window = players.play(2);
    QVERIFY(window);
    QCOMPARE(window->color(), QColor(Qt::black));
    QQuickItem *stage = findItem(window->contentItem(), u"stage"_s);
    QQuickItem *upcoming = findItem(window->contentItem(), u"upcomingPhoto"_s);
    QVERIFY(stage && upcoming);
    const auto stageColour = [stage] { return stage->property("color").value<QColor>(); };
    // The window's own black shows through the transparent rectangle, so nothing is painted twice
    // while no photo waits.
    QCOMPARE(stageColour().alpha(), 0);
    // The photo waits there once the transition that brought the current one has ended.
    QTRY_VERIFY((players.h.advance(10ms), upcoming->property("aspectRatio").toDouble() > 0));
    QCOMPARE(stageColour(), QColor(Qt::black));
}

void PlayerWindowsTest::libraryWindowOpensWhenTheFirstShowEnds_data()
{
    QTest::addColumn<bool>("quitting");
    QTest::addColumn<bool>("libraryWindowOpen");
    // The expected number is the total after either show: 1 stays 1 when the second show ends.
    QTest::addColumn<int>("opened");
    QTest::newRow("show closed") << false << false << 1;
    QTest::newRow("a library window is open already") << false << true << 0;
    QTest::newRow("the application quits") << true << false << 0;
}

// The library window opens while the player window is hiding, before the application can find
// itself without a window and quit; a later show opens none.
void PlayerWindowsTest::libraryWindowOpensWhenTheFirstShowEnds()
{
    QFETCH(bool, quitting);
    QFETCH(bool, libraryWindowOpen);
    QFETCH(int, opened);
    Players players;
    QuitSwallower swallower;
    // Installed before LibraryWindowAfterShow is made. Qt asks the latest filter first, so a
    // filter added after this one sees the quit before it is swallowed here.
    QCoreApplication::instance()->installEventFilter(&swallower);
    int opens = 0;
    const LibraryWindowAfterShow after(*players.windows, {[&] { return libraryWindowOpen; }, [&] { ++opens; }});

    for (int show = 0; show < 2; ++show) {
        QPointer<QQuickWindow> window = players.play();
        QVERIFY(window);
        if (quitting) {
            // Sent, not posted, so the quit has been delivered by the time the window closes.
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
        }
        window->close();
        // Compared at once, without a QTRY: the library window has to be opened within close(),
        // not in a later turn of the event loop.
        QCOMPARE(opens, opened);
        QTRY_VERIFY(!window);
    }
}

void PlayerWindowsTest::processStartTime_data()
{
    QTest::addColumn<QByteArray>("stat");
    QTest::addColumn<qint64>("bootMs");
    QTest::addColumn<std::optional<qint64>>("expected");

    // Start time 250 ticks = 2.5 s after boot at 100 ticks per second.
    const QByteArray tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 250 99 100\n";
    // The uptime of 3000 ms less the start at 2500 ms leaves 500. The start time is the 20th field
    // behind the name: the letter S, 18 fillers, then 250.
    QTest::newRow("plain name") << QByteArray("42 (tavrino)") + tail << qint64(3000) << std::optional<qint64>(500);
    QTest::newRow("name with spaces and parentheses")
        << QByteArray("42 (a) b (c)") + tail << qint64(2600) << std::optional<qint64>(100);
    // From here on, a line that cannot be read gives no value instead of a wrong one.
    QTest::newRow("no name") << QByteArray("42 tavrino S 1 2") << qint64(3000) << std::optional<qint64>();
    QTest::newRow("too few fields") << QByteArray("42 (tavrino) S 1 2 3") << qint64(3000) << std::optional<qint64>();
    QTest::newRow("start time not a number")
        << QByteArray("42 (tavrino) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 x") << qint64(3000)
        << std::optional<qint64>();
    // A start at 2500 ms with only 2000 ms of uptime would be negative, so there is no value.
    QTest::newRow("start after now") << QByteArray("42 (tavrino)") + tail << qint64(2000) << std::optional<qint64>();
}

void PlayerWindowsTest::processStartTime()
{
    QFETCH(QByteArray, stat);
    QFETCH(qint64, bootMs);
    QFETCH(std::optional<qint64>, expected);
    // The last argument is the ticks per second, given as 100 so that the rows do not depend on
    // the machine.
    QCOMPARE(FirstFrameReport::millisecondsSinceStart(stat, bootMs, 100), expected);
    // The same question put to the running system for this process; only its sign can be known
    // ahead.
    const std::optional<qint64> own = FirstFrameReport::millisecondsSinceProcessStart();
    QVERIFY(own && *own >= 0);
}

QTEST_MAIN(PlayerWindowsTest)
#include "tst_playerwindows.moc"
