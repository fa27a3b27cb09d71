// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/playerwindow/PlaybackNotifications.h"
#include "app/playerwindow/PlayerViewCommands.h"
#include "player/PlayerHarness.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::test;

namespace {

// Sends one input to PlayerViewCommands and compares what the player does with a table of
// expectations. A row picks a starting state and an input, which arrives as a key press, a menu
// notification posted to the shared PlaybackNotifications instance, or a pointer call. The harness
// then advances by 10 ms before the title frame, play state, current order, close requests and
// controls are read. A second test lets two players listen to that same shared instance and
// expects a single post to move both.
enum class State { titleFrame, playing, paused };

// What reaches the stage: a key, one of the menu's notifications, or the pointer.
enum class Input { right, left, space, escape, up, toggleNotice, nextNotice, previousNotice, hover, click };

} // namespace

// The macro specialises a template in the global namespace, so it has to stand outside the unnamed
// namespace that holds the enums.
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(Input)

class PlayerViewCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void inputActsByState_data();
    void inputActsByState();
    void everyPlayerHearsTheMenu();
};

void PlayerViewCommandsTest::inputActsByState_data()
{
    // Input and state set a row up, the other six columns are its expected outcome. The values of
    // a row must follow this order and these exact types. An orderAfter of -1 goes with a title
    // frame that is still showing, when there is no current item.
    QTest::addColumn<Input>("input");
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<bool>("titleFrameAfter");
    QTest::addColumn<bool>("playingAfter");
    QTest::addColumn<int>("orderAfter");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("controlsShown");

    // The show stands at item 1 of 3 with the controls hidden, unless the title frame shows.
    // Only the pointer shows the controls; pausing shows them by itself.
    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
    // From item 1, right leads to 2 and keeps the play state: a paused show stays paused. From the
    // title frame it starts the show at 0 instead. Left has nowhere to go from the title frame,
    // yet the key still counts as handled.
    row("right playing") << Input::right << State::playing << true << false << true << 2 << false << false;
    row("right paused") << Input::right << State::paused << true << false << false << 2 << false << false;
    row("right in title") << Input::right << State::titleFrame << true << false << true << 0 << false << false;
    row("left playing") << Input::left << State::playing << true << false << true << 0 << false << false;
    row("left in title") << Input::left << State::titleFrame << true << true << false << -1 << false << false;
    row("space playing") << Input::space << State::playing << true << false << false << 1 << false << true;
    row("space paused") << Input::space << State::paused << true << false << true << 1 << false << false;
    row("space in title") << Input::space << State::titleFrame << true << false << true << 0 << false << false;
    // Escape does more than ask for closing: the playing row ends paused on the same item. The
    // controls come up in both rows, even over the title frame.
    row("escape playing") << Input::escape << State::playing << true << false << false << 1 << true << true;
    row("escape in title") << Input::escape << State::titleFrame << true << true << false << -1 << true << true;
    // The one row that is not handled, so the key stays free for others, and playback goes on
    // unchanged.
    row("up passes on") << Input::up << State::playing << false << false << true << 1 << false << false;
    // The three toggle rows expect the same outcomes as the three space rows, so a change to one
    // group normally needs the same change in the other.
    row("toggle playing") << Input::toggleNotice << State::playing << true << false << false << 1 << false << true;
    row("toggle paused") << Input::toggleNotice << State::paused << true << false << true << 1 << false << false;
    row("toggle in title") << Input::toggleNotice << State::titleFrame << true << false << true << 0 << false << false;
    row("next notice") << Input::nextNotice << State::paused << true << false << false << 2 << false << false;
    row("next notice in title") << Input::nextNotice << State::titleFrame << true << false << true << 0 << false
                                << false;
    row("previous notice") << Input::previousNotice << State::playing << true << false << true << 0 << false << false;
    row("previous notice in title") << Input::previousNotice << State::titleFrame << true << true << false << -1
                                    << false << false;
    // Hovering shows the controls of a running show but not over the title frame. A click on a
    // paused show leaves it paused and shows the controls, while a click on the title frame starts
    // the show.
    row("hover playing") << Input::hover << State::playing << true << false << true << 1 << false << true;
    row("hover in title") << Input::hover << State::titleFrame << true << true << false << -1 << false << false;
    row("click paused") << Input::click << State::paused << true << false << false << 1 << false << true;
    row("click in title") << Input::click << State::titleFrame << true << false << true << 0 << false << false;
}

void PlayerViewCommandsTest::inputActsByState()
{
    QFETCH(Input, input);
    QFETCH(State, state);
    QFETCH(bool, handled);
    QFETCH(bool, titleFrameAfter);
    QFETCH(bool, playingAfter);
    QFETCH(int, orderAfter);
    QFETCH(bool, closes);
    QFETCH(bool, controlsShown);

    PlayerHarness h;
    h.makePlaylist({photo(u"a"_s), photo(u"b"_s), photo(u"c"_s)});
    SlideshowPlayerViewModel &model = h.make();
    PlayerViewCommands commands;
    commands.setViewModel(&model);
    commands.setPlaylist(h.playlist.get());
    // The start index handed to the commands matches the state: 0 for the title frame, from which
    // the rows expect the show to begin at order 0, and 1 for a show already at its second item.
    if (state == State::titleFrame) {
        model.start(h.playlist.get(), 0, false);
        commands.setStartAt(0);
    } else {
        h.play(1);
        commands.setStartAt(1);
        if (state == State::paused)
            model.pause();
    }
    h.settle();
    // Hiding comes after the setup because pausing shows the controls by itself. Done earlier,
    // "right paused" would find them visible although its input never shows them.
    model.setShowControls(false);
    // The spy is created after the setup, so it counts just the close requests that the input
    // causes.
    QSignalSpy close(&PlaybackNotifications::instance(), &PlaybackNotifications::closeRequested);

    auto &notifications = PlaybackNotifications::instance();
    // Only keyPressed reports whether it used the input. For notifications and pointer calls this
    // stays true, which is why their rows carry true in the handled column.
    bool wasHandled = true;
    switch (input) {
    case Input::right:
        wasHandled = commands.keyPressed(Qt::Key_Right);
        break;
    case Input::left:
        wasHandled = commands.keyPressed(Qt::Key_Left);
        break;
    case Input::space:
        wasHandled = commands.keyPressed(Qt::Key_Space);
        break;
    case Input::escape:
        wasHandled = commands.keyPressed(Qt::Key_Escape);
        break;
    case Input::up:
        wasHandled = commands.keyPressed(Qt::Key_Up);
        break;
    case Input::toggleNotice:
        // A post that fails ends the row here, so that it isn't mistaken for a player that ignored
        // the notification.
        QVERIFY(notifications.post(PlaybackNotifications::slideshowTogglePlayPause));
        break;
    case Input::nextNotice:
        QVERIFY(notifications.post(PlaybackNotifications::slideshowNext));
        break;
    case Input::previousNotice:
        QVERIFY(notifications.post(PlaybackNotifications::slideshowPrevious));
        break;
    case Input::hover:
        commands.pointerEntered();
        break;
    case Input::click:
        commands.clicked();
        break;
    }
    h.advance(10ms);

    QCOMPARE(wasHandled, handled);
    QCOMPARE(model.showTitleFrame(), titleFrameAfter);
    QCOMPARE(model.engine()->isPlaying(), playingAfter);
    QCOMPARE(h.currentOrder(), orderAfter);
    QCOMPARE(close.size(), closes ? 1 : 0);
    QCOMPARE(model.showControls(), controlsShown);
}

// Every open player reacts to each notification of the menu.
void PlayerViewCommandsTest::everyPlayerHearsTheMenu()
{
    PlayerHarness first;
    PlayerHarness second;
    QList<PlayerHarness *> harnesses{&first, &second};
    // Keeps the commands objects alive until the post; as plain locals of the loop they would be
    // gone by then. Being declared after the harnesses, the vector is also destroyed before the
    // models and playlists its objects were given.
    std::vector<std::unique_ptr<PlayerViewCommands>> views;
    for (PlayerHarness *h : harnesses) {
        h->makePlaylist({photo(u"a"_s), photo(u"b"_s)});
        h->make();
        h->play();
        auto commands = std::make_unique<PlayerViewCommands>();
        commands->setViewModel(h->model.get());
        commands->setPlaylist(h->playlist.get());
        views.push_back(std::move(commands));
    }
    // Posted once, outside the loop. If one player consumed the notification, the other would
    // remain at its first item and fail the comparison with order 1.
    QVERIFY(PlaybackNotifications::instance().post(PlaybackNotifications::slideshowNext));
    for (PlayerHarness *h : harnesses) {
        h->advance(10ms);
        QCOMPARE(h->currentOrder(), 1);
    }
}

// The test class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included at
// the end, after the class.
TAVRINO_GUI_TEST_MAIN(PlayerViewCommandsTest)
#include "tst_playerviewcommands.moc"
