// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/MediaItem.h"
#include "model/ModelSchema.h"
#include "model/PlaybackState.h"
#include "model/Playlist.h"
#include "model/PlaylistSettings.h"
#include "platform/media/PlaybackControl.h"
#include "player/SlideshowPlaybackEngine.h"
#include "support/FakeScheduler.h"
#include "support/TemporaryStore.h"
#include "support/TestEnvironment.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace std::chrono_literals;
using namespace tavrino;

namespace {

// Checks how SlideshowPlaybackEngine steps through a playlist, arms its slide timer, steers an
// attached player and stores its state. Each test builds its own Show, which ties a playlist, a
// fake clock and scheduler, and a seeded random source to the engine. The test then calls the
// engine and compares the item orders that its callback logged. Timers fire when a test advances
// the scheduler, so they can be checked to the millisecond. The player class here writes its calls
// down as text, which lets a test compare their sequence.
class FakePlayer final : public PlaybackControl
{
public:
    void play() override { calls << QStringLiteral("play"); }
    void pause() override { calls << QStringLiteral("pause"); }
    // Formatting a double this way drops a trailing fraction of zero, so 1.0 is logged as "volume
    // 1", the spelling the expected lists use.
    void setVolume(double volume) override { calls << QStringLiteral("volume %1").arg(volume); }

    QStringList calls;
};

QList<MediaKind> repeated(MediaKind kind, int count)
{
    return QList<MediaKind>(count, kind);
}

// A playlist whose item with order i sits at index i of the play order, although the items are
// stored in reverse, driven by an engine on a fake scheduler with a seeded random source. Every
// reported item is logged by its order (-1 for none).
struct Show
{
    explicit Show(const QList<MediaKind> &kinds, bool repeatAll = true, bool shuffle = false)
    {
        QList<MediaItem *> items;
        // Three kinds create the items 2, 1, 0 in that sequence, each with the kind at its own
        // order. An engine that walked the stored list instead of the orders would begin with 2
        // and be noticed.
        for (int order = int(kinds.size()) - 1; order >= 0; --order)
            items << new MediaItem(QUuid::createUuid(), QStringLiteral("asset-%1").arg(order), kinds[order], order);
        playlist = std::make_unique<Playlist>(QStringLiteral("Urlaub"), items, clock);
        settings().setRepeatMode(repeatAll ? RepeatMode::all : RepeatMode::off);
        settings().setShuffleEnabled(shuffle);
        // A call without an item is logged too, so a test can tell "reported no item" from
        // "reported nothing".
        engine.setOnItemChanged([this](MediaItem *item) { reported << (item ? int(item->order()) : -1); });
        engine.setOnPlaybackFinished([this] { ++finished; });
    }

    PlaylistSettings &settings() { return *playlist->settings(); }

    // Loading reports the start item. Clearing the log afterwards leaves just the reports caused
    // by the steps of the test.
    void load(int startAt)
    {
        engine.load(playlist.get(), startAt);
        reported.clear();
    }

    // The new order equals the present item count, so the item goes to the end of the play order:
    // with three items it gets order 3. Setting its playlist is what makes it part of the show.
    void append(MediaKind kind)
    {
        const int order = int(playlist->items().size());
        auto *item = new MediaItem(QUuid::createUuid(), QStringLiteral("asset-%1").arg(order), kind, order);
        item->setPlaylist(playlist.get());
    }

    // Runs a script of actions separated by spaces. A jump carries its index directly behind the
    // word, so "jump3" goes to 3 and "jump-1" passes -1 on to the engine. On an unknown word QFAIL
    // leaves this function, not the calling test, which goes on to its comparisons with the
    // failure already recorded.
    void run(const QString &script)
    {
        for (const QString &action : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (action == QLatin1String("next"))
                engine.next();
            else if (action == QLatin1String("previous"))
                engine.previous();
            else if (action.startsWith(QLatin1String("jump")))
                engine.jump(action.mid(4).toInt());
            else
                QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
        }
    }

    // Turns item pointers into orders, so that expectations can be written as plain numbers and a
    // mismatch prints readable lists.
    QList<int> orders(const QList<MediaItem *> &items) const
    {
        QList<int> result;
        for (const MediaItem *item : items)
            result << int(item->order());
        return result;
    }

    // Members are built in this order and destroyed in reverse. The scheduler needs the clock, and
    // the engine needs the scheduler and the generator, so the engine must stay below them.
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    // The fixed seed gives the same shuffle orders on each run.
    // changedItemCountDrawsANewOrderBeforeStepping depends on it, so a new seed may need another
    // try there.
    QRandomGenerator generator{20240331};
    int draws = 0;
    std::unique_ptr<Playlist> playlist;
    // Counts the draws as well as serving them. Tests use the count to tell whether the engine
    // drew a new order or kept the old one.
    SlideshowPlaybackEngine engine{scheduler, [this](quint32 bound) {
                                       ++draws;
                                       return generator.bounded(bound);
                                   }};
    QList<int> reported;
    int finished = 0;
};

// Takes a copy to sort, then expects index i to hold i. A duplicate shows up as a shift: {0, 0, 1}
// fails at index 1. A list that is too short yields the default -1 instead of reading past its
// end, and the final size check rejects extra entries.
bool isPermutation(QList<int> indices, int count)
{
    std::sort(indices.begin(), indices.end());
    for (int i = 0; i < count; ++i) {
        if (indices.value(i, -1) != i)
            return false;
    }
    return indices.size() == count;
}

// An invalid variant means no limit, while a variant holding 0.0 is valid and stays 0.0. The timer
// rows need both cases.
std::optional<double> optionalSeconds(const QVariant &value)
{
    return value.isValid() ? std::optional(value.toDouble()) : std::nullopt;
}

} // namespace

// The class has no fields, so nothing is carried from one test or row to the next.
class SlideshowPlaybackEngineTest : public QObject
{
    Q_OBJECT

private slots:
    void loadClampsTheStartAndReportsIt_data();
    void loadClampsTheStartAndReportsIt();
    void emptyOrMissingPlaylistDoesNothing_data();
    void emptyOrMissingPlaylistDoesNothing();
    void sequentialSteps_data();
    void sequentialSteps();
    void itemsAddedDuringTheShowAreSeenAtTheNextStep();
    void destroyedPlaylistReadsAsNone();
    void shuffleWalksTheOrderThenRepeatsOrFinishes_data();
    void shuffleWalksTheOrderThenRepeatsOrFinishes();
    void shuffleNeverWrapsBackward_data();
    void shuffleNeverWrapsBackward();
    void shuffleSwitchedOnAndOffMidShow();
    void changedItemCountDrawsANewOrderBeforeStepping_data();
    void changedItemCountDrawsANewOrderBeforeStepping();
    void upcomingItemsSequential_data();
    void upcomingItemsSequential();
    void upcomingItemsShuffled_data();
    void upcomingItemsShuffled();
    void slideTimerByKind_data();
    void slideTimerByKind();
    void secondTimerForTheSameItemReplacesTheFirst_data();
    void secondTimerForTheSameItemReplacesTheFirst();
    void timerFiringWhilePaused_data();
    void timerFiringWhilePaused();
    void staleTimerDoesNotAdvance_data();
    void staleTimerDoesNotAdvance();
    void propertiesNotifyOnlyOnChange();
    void attachedPlayerFollowsTheShow_data();
    void attachedPlayerFollowsTheShow();
    void destroyedPlayerIsForgotten();
    void savePlaybackState_data();
    void savePlaybackState();
};

void SlideshowPlaybackEngineTest::loadClampsTheStartAndReportsIt_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("startAt");
    QTest::addColumn<int>("expected"); // -1: no item

    // The start is clamped to the range from 0 to count - 1: with ten items, -3 becomes 0 and 50
    // becomes 9, and with one item 5 becomes 0.
    QTest::newRow("inside") << 10 << 4 << 4;
    QTest::newRow("negative start gives the first") << 10 << -3 << 0;
    QTest::newRow("start past the end gives the last") << 10 << 50 << 9;
    QTest::newRow("one item") << 1 << 5 << 0;
    QTest::newRow("no items") << 0 << 7 << -1;
}

void SlideshowPlaybackEngineTest::loadClampsTheStartAndReportsIt()
{
    QFETCH(int, count);
    QFETCH(int, startAt);
    QFETCH(int, expected);
    Show show(repeated(MediaKind::photo, count));

    // Calls the engine directly, because Show::load would clear the very report that is checked
    // here.
    show.engine.load(show.playlist.get(), startAt);

    QCOMPARE(show.engine.currentPlaylist(), show.playlist.get());
    // Without items the index still reads 0, so it can't tell an empty playlist from the first
    // item. The missing item and the reported -1 do that.
    QCOMPARE(show.engine.currentIndex(), std::max(expected, 0));
    QCOMPARE(show.reported, QList<int>{expected});
    QCOMPARE(show.engine.currentItem() ? int(show.engine.currentItem()->order()) : -1, expected);
    // Loading neither starts playback nor arms a timer; both take calls of their own.
    QVERIFY(!show.engine.isPlaying());
    QVERIFY(!show.engine.hasSlideTimer());
}

void SlideshowPlaybackEngineTest::emptyOrMissingPlaylistDoesNothing_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QList<int>>("reportsOnNext");

    // An empty playlist and no playlist look alike through the getters below. They differ in that
    // next reports -1 for the first and stays silent for the second.
    QTest::newRow("empty playlist reports no item") << true << QList<int>{-1};
    QTest::newRow("nothing loaded reports nothing") << false << QList<int>{};
}

void SlideshowPlaybackEngineTest::emptyOrMissingPlaylistDoesNothing()
{
    QFETCH(bool, loaded);
    QFETCH(QList<int>, reportsOnNext);
    Show show({});
    if (loaded)
        show.load(0);

    // Without an item to show, play leaves the engine stopped and startSlideTimer arms nothing.
    show.engine.play();
    QVERIFY(!show.engine.isPlaying());
    show.engine.startSlideTimer();
    QVERIFY(!show.engine.hasSlideTimer());
    show.engine.next();
    // Compared right after next, so the table makes no statement about reports from the previous
    // and jump calls that follow.
    QCOMPARE(show.reported, reportsOnNext);
    show.engine.previous();
    // The direction changes to backward even though there was nothing to step to.
    QVERIFY(!show.engine.lastNavigationWasForward());
    show.engine.jump(0);

    QCOMPARE(show.engine.currentIndex(), 0);
    QCOMPARE(show.engine.currentItem(), nullptr);
    // Progress is absent here, rather than a pair such as 0 of 0.
    QCOMPARE(show.engine.progress(), std::nullopt);
    QVERIFY(show.engine.upcomingItems(3).isEmpty());
    // Running out of items that never existed does not count as the end of a show, so the finished
    // callback stays silent.
    QCOMPARE(show.finished, 0);
}

void SlideshowPlaybackEngineTest::sequentialSteps_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("repeatAll");
    QTest::addColumn<int>("startAt");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QList<int>>("reported");
    QTest::addColumn<int>("finished");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<int>("position");

    // Stepping past the end calls the finished callback, stops playback and reports item 9 once
    // more. Position counts from 1, so index 9 reads as 10.
    QTest::newRow("end without repeat: finish, then the last item again")
        << 10 << false << 9 << QStringLiteral("next") << QList<int>{9} << 1 << false << 10;
    // The first next has already stopped the show, yet the second finishes and reports again.
    // Finishing is therefore not limited to one call per show.
    QTest::newRow("end without repeat, twice")
        << 10 << false << 9 << QStringLiteral("next next") << QList<int>{9, 9} << 2 << false << 10;
    // With repeat all the step from 9 lands on 0, playback goes on and no finish is counted.
    QTest::newRow("end with repeat all wraps to the first")
        << 10 << true << 9 << QStringLiteral("next") << QList<int>{0} << 0 << true << 1;
    QTest::newRow("start with repeat all wraps back to the last")
        << 10 << true << 0 << QStringLiteral("previous") << QList<int>{9} << 0 << true << 10;
    // Going back from the first item without repeat reports item 0 again and, unlike the step past
    // the end, neither stops playback nor finishes.
    QTest::newRow("start without repeat stays on the first")
        << 10 << false << 0 << QStringLiteral("previous") << QList<int>{0} << 0 << true << 1;
    // Wrapping leads back to the same item, which is still reported for each step.
    QTest::newRow("one item with repeat all")
        << 1 << true << 0 << QStringLiteral("next next") << QList<int>{0, 0} << 0 << true << 1;
    QTest::newRow("one item without repeat")
        << 1 << false << 0 << QStringLiteral("next") << QList<int>{0} << 1 << false << 1;
    // From 1 the steps give 2, 3, 2, 1, 0. The show reaches the last item but is never asked to go
    // past it, so nothing finishes.
    QTest::newRow("forth and back through the middle")
        << 4 << false << 1 << QStringLiteral("next next previous previous previous") << QList<int>{2, 3, 2, 1, 0} << 0
        << true << 1;
    QTest::newRow("jump, then on from there")
        << 5 << true << 0 << QStringLiteral("jump3 next next") << QList<int>{3, 4, 0} << 0 << true << 1;
    // With five items the valid targets are 0 to 4. Both jumps are dropped without a report, so
    // next still starts from 2 and gives 3, which is position 4.
    QTest::newRow("jump outside the items is ignored")
        << 5 << true << 2 << QStringLiteral("jump5 jump-1 next") << QList<int>{3} << 0 << true << 4;
}

void SlideshowPlaybackEngineTest::sequentialSteps()
{
    QFETCH(int, count);
    QFETCH(bool, repeatAll);
    QFETCH(int, startAt);
    QFETCH(QString, script);
    QFETCH(QList<int>, reported);
    QFETCH(int, finished);
    QFETCH(bool, playing);
    QFETCH(int, position);
    Show show(repeated(MediaKind::photo, count), repeatAll);
    show.load(startAt);
    // Playback is switched on before the script, so a false in the playing column can come only
    // from reaching the end.
    show.engine.play();

    show.run(script);

    QCOMPARE(show.reported, reported);
    QCOMPARE(show.finished, finished);
    QCOMPARE(show.engine.isPlaying(), playing);
    QCOMPARE(show.engine.progress(), (SlideshowPlaybackEngine::Progress{position, count}));
    // The expected direction is read off the script, which works because a script containing
    // "previous" also ends with it. A row such as "previous next" would need a column of its own.
    QCOMPARE(show.engine.lastNavigationWasForward(), !script.contains(QLatin1String("previous")));
}

void SlideshowPlaybackEngineTest::itemsAddedDuringTheShowAreSeenAtTheNextStep()
{
    Show show(repeated(MediaKind::photo, 3), false);
    // Starts on the last of three items without repeat, where a next would normally finish the
    // show.
    show.load(2);
    show.engine.play();

    show.append(MediaKind::video);
    show.engine.next();

    // Item 3 was added after loading, so the engine must look at the present items when it steps.
    // Progress then reads 4 of 4, and no finish is counted.
    QCOMPARE(show.reported, QList<int>{3});
    QCOMPARE(show.finished, 0);
    QCOMPARE(show.engine.progress(), (SlideshowPlaybackEngine::Progress{4, 4}));
}

void SlideshowPlaybackEngineTest::destroyedPlaylistReadsAsNone()
{
    Show show(repeated(MediaKind::photo, 3));
    show.load(1);
    show.engine.play();
    show.engine.startSlideTimer();

    // The playlist goes away while a slide timer is pending. The minute that follows is well past
    // the default photo slide, so both a late timer and a manual next meet the missing playlist,
    // and neither may report anything.
    show.playlist.reset();
    show.scheduler.advance(1min);
    show.engine.next();

    QCOMPARE(show.engine.currentPlaylist(), nullptr);
    QCOMPARE(show.engine.currentItem(), nullptr);
    QCOMPARE(show.engine.progress(), std::nullopt);
    QVERIFY(show.engine.upcomingItems(2).isEmpty());
    QCOMPARE(show.reported, QList<int>{});
}

void SlideshowPlaybackEngineTest::shuffleWalksTheOrderThenRepeatsOrFinishes_data()
{
    QTest::addColumn<bool>("repeatAll");

    QTest::newRow("repeat all draws a new order") << true;
    QTest::newRow("no repeat finishes on the last of the order") << false;
}

void SlideshowPlaybackEngineTest::shuffleWalksTheOrderThenRepeatsOrFinishes()
{
    QFETCH(bool, repeatAll);
    const int count = 6;
    Show show(repeated(MediaKind::photo, count), repeatAll, true);
    show.load(2);
    show.engine.play();

    // The loaded start stays an item index, and the engine finds its place in the drawn order. If
    // the order were 4, 2, 0, 5, 1, 3, item 2 would sit at position 1 and progress would read 2 of
    // 6.
    const QList<int> order = show.engine.shuffledIndices();
    QVERIFY(isPermutation(order, count));
    QCOMPARE(show.engine.currentIndex(), 2);
    const int start = int(order.indexOf(2));
    QCOMPARE(show.engine.shufflePosition(), start);
    QCOMPARE(show.engine.progress(), (SlideshowPlaybackEngine::Progress{start + 1, count}));

    // Walks to the end of the order without going past it. In the order 4, 2, 0, 5, 1, 3 that
    // takes four steps and reports 0, 5, 1, 3.
    for (int position = start + 1; position < count; ++position)
        show.engine.next();
    QCOMPARE(show.reported, order.mid(start + 1));
    QCOMPARE(show.engine.progress(), (SlideshowPlaybackEngine::Progress{count, count}));

    show.reported.clear();
    // Remembered before the step past the end, so that the difference shows what this one step
    // drew.
    const int drawsBefore = show.draws;
    show.engine.next();
    if (repeatAll) {
        // A new order of six items costs five draws, one fewer than the items, since the last
        // remaining item has just one place left. The show goes on at the start of that new order.
        QCOMPARE(show.draws, drawsBefore + count - 1);
        QVERIFY(isPermutation(show.engine.shuffledIndices(), count));
        QCOMPARE(show.engine.shufflePosition(), 0);
        QCOMPARE(show.reported, QList<int>{show.engine.shuffledIndices().first()});
        QVERIFY(show.engine.isPlaying());
        QCOMPARE(show.finished, 0);
    } else {
        // Without repeat nothing is drawn and the order stays as it was. The last item is reported
        // again and playback stops, as in the sequential case.
        QCOMPARE(show.draws, drawsBefore);
        QCOMPARE(show.engine.shuffledIndices(), order);
        QCOMPARE(show.engine.shufflePosition(), count - 1);
        QCOMPARE(show.reported, QList<int>{order.last()});
        QVERIFY(!show.engine.isPlaying());
        QCOMPARE(show.finished, 1);
    }
}

void SlideshowPlaybackEngineTest::shuffleNeverWrapsBackward_data()
{
    QTest::addColumn<bool>("repeatAll");

    QTest::newRow("repeat all") << true;
    QTest::newRow("no repeat") << false;
}

void SlideshowPlaybackEngineTest::shuffleNeverWrapsBackward()
{
    QFETCH(bool, repeatAll);
    Show show(repeated(MediaKind::photo, 5), repeatAll, true);
    show.load(0);
    // The drawn order isn't known beforehand, so the test asks for its first item and jumps there
    // to stand at position 0.
    const int first = show.engine.shuffledIndices().first();
    show.engine.jump(first);
    QCOMPARE(show.engine.shufflePosition(), 0);
    // The jump reported an item as well; clearing leaves just the report of previous.
    show.reported.clear();

    show.engine.previous();

    // Previous stays on the first item of the order even with repeat all, whereas a sequential
    // show wraps back to its last item.
    QCOMPARE(show.reported, QList<int>{first});
    QCOMPARE(show.engine.shufflePosition(), 0);
    QCOMPARE(show.finished, 0);
}

void SlideshowPlaybackEngineTest::shuffleSwitchedOnAndOffMidShow()
{
    const int count = 8;
    Show show(repeated(MediaKind::photo, count), true);
    // Loaded without shuffle, so the order below is drawn while item 4 is already showing.
    show.load(4);
    show.engine.play();

    show.engine.setShuffleEnabled(true);
    // The order is drawn before the test reads it. Drawing must not change the current item: it
    // stays 4, and just its position in the order is looked up.
    show.engine.generateShuffleOrder();
    const QList<int> order = show.engine.shuffledIndices();
    const int position = int(order.indexOf(4));
    QCOMPARE(show.engine.currentIndex(), 4);
    QCOMPARE(show.engine.shufflePosition(), position);
    QList<int> expected;
    // The expected look-ahead wraps by remainder: from position 6 of eight, the next three are at
    // positions 7, 0 and 1.
    for (int i = 1; i <= 3; ++i)
        expected << order[(position + i) % count];
    QCOMPARE(show.orders(show.engine.upcomingItems(3)), expected);

    show.engine.next();
    QCOMPARE(show.reported, QList<int>{expected.first()});
    // With shuffle off, the show continues from the item on screen, not from its place in the
    // order: after item 5 comes 6, and after 7 comes 0.
    show.engine.setShuffleEnabled(false);
    show.reported.clear();
    show.engine.next();
    QCOMPARE(show.reported, QList<int>{(expected.first() + 1) % count});
    // Switching shuffle on the engine leaves the settings of the playlist untouched.
    QVERIFY(!show.settings().isShuffleEnabled());
}

void SlideshowPlaybackEngineTest::changedItemCountDrawsANewOrderBeforeStepping_data()
{
    QTest::addColumn<bool>("addItem");

    QTest::newRow("item added") << true;
    QTest::newRow("item removed") << false;
}

void SlideshowPlaybackEngineTest::changedItemCountDrawsANewOrderBeforeStepping()
{
    QFETCH(bool, addItem);
    Show show(repeated(MediaKind::photo, 5), false, true);
    show.load(2);
    show.engine.play();
    if (addItem) {
        show.append(MediaKind::photo);
    } else {
        // The list is copied, shortened and written back. The item removed is order 4, not the
        // current item 2, so the show keeps its place.
        QList<MediaItem *> items = show.playlist->items();
        items.removeIf([](const MediaItem *item) { return item->order() == 4; });
        show.playlist->setItemsStorage(items);
    }
    const int count = int(show.playlist->items().size());
    // Taken after the change and before the step, so the draws counted below belong to next.
    const int drawsBefore = show.draws;

    show.engine.next();

    // The order is redrawn for the new item count: five draws for six items, three for four.
    QCOMPARE(show.draws, drawsBefore + count - 1);
    const QList<int> order = show.engine.shuffledIndices();
    QVERIFY(isPermutation(order, count));
    // The step starts from where item 2 sits in the new order, not from its old position.
    const int previousPosition = int(order.indexOf(2));
    // If item 2 came last in the new order, next would finish the show instead of stepping, as
    // there is no repeat. The check then stops the test with a hint, before the comparisons below
    // fail in a puzzling way.
    QVERIFY2(previousPosition < count - 1, "choose a seed that does not put the current item last");
    QCOMPARE(show.engine.shufflePosition(), previousPosition + 1);
    QCOMPARE(show.reported, QList<int>{order[previousPosition + 1]});
}

void SlideshowPlaybackEngineTest::upcomingItemsSequential_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("repeatAll");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("wanted");
    QTest::addColumn<QList<int>>("expected");

    // From index 8 of ten, item 9 is all that remains without repeat. With repeat all the list
    // goes on with 0 and 1.
    QTest::newRow("near the end without repeat") << 10 << false << 8 << 3 << QList<int>{9};
    QTest::newRow("near the end with repeat all") << 10 << true << 8 << 3 << QList<int>{9, 0, 1};
    // With three items and five wanted, the list goes round: 1, 2, then the current item 0, then 1
    // and 2 again.
    QTest::newRow("more than the items with repeat all") << 3 << true << 0 << 5 << QList<int>{1, 2, 0, 1, 2};
    QTest::newRow("last item without repeat") << 10 << false << 9 << 2 << QList<int>{};
    // Nothing wanted and a negative count both give an empty list, even with repeat all.
    QTest::newRow("none wanted") << 10 << true << 2 << 0 << QList<int>{};
    QTest::newRow("negative count") << 10 << true << 2 << -1 << QList<int>{};
}

void SlideshowPlaybackEngineTest::upcomingItemsSequential()
{
    QFETCH(int, count);
    QFETCH(bool, repeatAll);
    QFETCH(int, current);
    QFETCH(int, wanted);
    QFETCH(QList<int>, expected);
    Show show(repeated(MediaKind::photo, count), repeatAll);
    show.load(current);

    QCOMPARE(show.orders(show.engine.upcomingItems(wanted)), expected);
}

void SlideshowPlaybackEngineTest::upcomingItemsShuffled_data()
{
    QTest::addColumn<bool>("repeatAll");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("wanted");
    // These are positions in the drawn order, not item orders, because the order is known only
    // once the show has loaded.
    QTest::addColumn<QList<int>>("expectedPositions");

    QTest::newRow("inside the order") << true << 0 << 2 << QList<int>{1, 2};
    QTest::newRow("near the end without repeat") << false << 3 << 3 << QList<int>{4};
    // The look-ahead returns to the start of the current order. Actually stepping past the end
    // draws a new one, so these wrapped items are a preview that may not come true.
    QTest::newRow("near the end with repeat all follows the current order") << true << 3 << 3 << QList<int>{4, 0, 1};
    // Twelve are wanted, but the list ends after one wrap: four items after position 0 and one
    // full pass of five make nine. The sequential list has no such limit in its own rows.
    QTest::newRow("at most one wrap") << true << 0 << 12 << QList<int>{1, 2, 3, 4, 0, 1, 2, 3, 4};
}

void SlideshowPlaybackEngineTest::upcomingItemsShuffled()
{
    QFETCH(bool, repeatAll);
    QFETCH(int, position);
    QFETCH(int, wanted);
    QFETCH(QList<int>, expectedPositions);
    Show show(repeated(MediaKind::photo, 5), repeatAll, true);
    show.load(0);
    const QList<int> order = show.engine.shuffledIndices();
    // Jumping to the item at the wanted position puts the show there whichever order was drawn.
    show.engine.jump(order[position]);

    QList<int> expected;
    for (int p : expectedPositions)
        expected << order[p];
    QCOMPARE(show.orders(show.engine.upcomingItems(wanted)), expected);
    QCOMPARE(show.engine.progress(), (SlideshowPlaybackEngine::Progress{position + 1, 5}));
}

void SlideshowPlaybackEngineTest::slideTimerByKind_data()
{
    QTest::addColumn<MediaKind>("kind");
    QTest::addColumn<double>("slideDuration");
    QTest::addColumn<QVariant>("maxVideoDuration"); // invalid: no limit
    QTest::addColumn<bool>("skipStill");
    QTest::addColumn<qint64>("expectedMs"); // -1: no timer

    // NaN and infinity stand for settings that can't be turned into an interval.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Rows for photos, live photos and panoramas carry this limit as well, to show that a limit
    // for videos doesn't shape their timers.
    const QVariant tenSeconds(10.0);

    QTest::newRow("photo") << MediaKind::photo << 2.5 << tenSeconds << false << qint64(2500);
    QTest::newRow("live photo") << MediaKind::livePhoto << 5.0 << tenSeconds << false << qint64(5000);
    // When the still of a live photo is skipped there is no slide to time, so no timer is armed.
    QTest::newRow("live photo skipping its still") << MediaKind::livePhoto << 5.0 << tenSeconds << true << qint64(-1);
    QTest::newRow("panorama lasts two slides") << MediaKind::panorama << 5.0 << tenSeconds << false << qint64(10000);
    // A video is timed by its limit, not by the slide duration: 7.5 gives 7500 ms although a slide
    // lasts 5 s.
    QTest::newRow("video at its limit") << MediaKind::video << 5.0 << QVariant(7.5) << false << qint64(7500);
    QTest::newRow("video without limit") << MediaKind::video << 5.0 << QVariant() << false << qint64(-1);
    // A limit that is zero, negative, NaN or infinite counts as no limit, so the video gets no
    // timer.
    QTest::newRow("video with limit 0") << MediaKind::video << 5.0 << QVariant(0.0) << false << qint64(-1);
    QTest::newRow("video with negative limit") << MediaKind::video << 5.0 << QVariant(-3.0) << false << qint64(-1);
    QTest::newRow("video with NaN limit") << MediaKind::video << 5.0 << QVariant(nan) << false << qint64(-1);
    QTest::newRow("video with infinite limit") << MediaKind::video << 5.0 << QVariant(infinity) << false << qint64(-1);
    // A slide duration that isn't positive and finite falls back to 5 s when the timer is armed.
    // The panorama row shows the sequence: first 0 becomes 5 s, then it is doubled to 10000 ms.
    QTest::newRow("zero slide duration reads as 5 s") << MediaKind::photo << 0.0 << tenSeconds << false << qint64(5000);
    QTest::newRow("negative slide duration reads as 5 s")
        << MediaKind::photo << -1.0 << tenSeconds << false << qint64(5000);
    QTest::newRow("NaN slide duration reads as 5 s")
        << MediaKind::livePhoto << nan << tenSeconds << false << qint64(5000);
    QTest::newRow("infinite slide duration reads as 5 s")
        << MediaKind::photo << infinity << tenSeconds << false << qint64(5000);
    QTest::newRow("panorama of an unusable duration")
        << MediaKind::panorama << 0.0 << tenSeconds << false << qint64(10000);
    // The duration would come to 10^15 ms. The cap of 2000000000 ms stays below the largest 32-bit
    // signed integer.
    QTest::newRow("absurdly long slide is capped")
        << MediaKind::photo << 1.0e12 << tenSeconds << false << qint64(2000000000);
}

void SlideshowPlaybackEngineTest::slideTimerByKind()
{
    QFETCH(MediaKind, kind);
    QFETCH(double, slideDuration);
    QFETCH(QVariant, maxVideoDuration);
    QFETCH(bool, skipStill);
    QFETCH(qint64, expectedMs);
    Show show(repeated(kind, 3));
    show.settings().setSlideDuration(slideDuration);
    show.settings().setMaxVideoDuration(optionalSeconds(maxVideoDuration));
    show.settings().setSkipLivePhotoStill(skipStill);
    show.load(0);
    show.engine.play();

    show.engine.startSlideTimer();

    const double stored = show.settings().slideDuration();
    // The stored setting keeps the value it was given, so the fallback belongs to the timer and
    // not to the settings. NaN never equals itself, hence the separate test for it.
    QVERIFY(stored == slideDuration || (std::isnan(stored) && std::isnan(slideDuration)));
    if (expectedMs < 0) {
        QVERIFY(!show.engine.hasSlideTimer());
        // Thirty days of fake time exceed the longest interval in the table, the capped one of
        // about 23 days, so a timer armed by mistake would show itself here.
        show.scheduler.advance(std::chrono::hours(24 * 30));
        QCOMPARE(show.reported, QList<int>{});
        return;
    }
    QVERIFY(show.engine.slideTimer().isActive());
    // Stops one millisecond short of the interval, then takes the last one: a 2500 ms slide must
    // be silent at 2499 and move on at 2500.
    show.scheduler.advance(std::chrono::milliseconds(expectedMs - 1));
    QCOMPARE(show.reported, QList<int>{});
    show.scheduler.advance(1ms);
    QCOMPARE(show.reported, QList<int>{1});
    // Firing moves the show to item 1 but doesn't arm a timer for it; that takes another call of
    // startSlideTimer.
    QVERIFY(!show.engine.hasSlideTimer());
}

void SlideshowPlaybackEngineTest::secondTimerForTheSameItemReplacesTheFirst_data()
{
    QTest::addColumn<MediaKind>("kind");
    QTest::addColumn<int>("intervalMs");

    // The test sets no durations, so these intervals rest on the default settings: 5 s for a
    // slide, doubled for a panorama, and a 10 s limit for a video. Changing a default means
    // changing these rows.
    QTest::newRow("photo") << MediaKind::photo << 5000;
    QTest::newRow("live photo") << MediaKind::livePhoto << 5000;
    QTest::newRow("panorama") << MediaKind::panorama << 10000;
    QTest::newRow("video") << MediaKind::video << 10000;
}

void SlideshowPlaybackEngineTest::secondTimerForTheSameItemReplacesTheFirst()
{
    QFETCH(MediaKind, kind);
    QFETCH(int, intervalMs);
    const std::chrono::milliseconds interval(intervalMs);
    Show show(repeated(kind, 3));
    show.load(0);
    show.engine.play();

    show.engine.startSlideTimer();
    // Keeps a handle to the first timer, so that its state can still be asked for after the engine
    // has replaced it.
    const ScheduledTimer first = show.engine.slideTimer();
    show.scheduler.advance(interval / 2);
    show.engine.startSlideTimer();

    QVERIFY(!first.isActive());
    QCOMPARE(show.scheduler.pendingCount(), 1);
    // For a photo, the first timer was armed at 0 and the second at 2500 ms. At 5000 ms the first
    // would have fired, so silence here proves that it was cancelled. The second moves the show at
    // 7500 ms.
    show.scheduler.advance(interval / 2);
    QCOMPARE(show.reported, QList<int>{});
    show.scheduler.advance(interval / 2);
    QCOMPARE(show.reported, QList<int>{1});
}

void SlideshowPlaybackEngineTest::timerFiringWhilePaused_data()
{
    QTest::addColumn<MediaKind>("kind");
    QTest::addColumn<bool>("playWhenArmed");
    QTest::addColumn<bool>("pauseAfterArming");
    QTest::addColumn<QList<int>>("reported");

    // A paused show holds a video in place but still lets a photo move on when its timer was armed
    // during the pause. Pausing after the timer was armed cancels it.
    QTest::newRow("video armed while paused stays") << MediaKind::video << false << false << QList<int>{};
    QTest::newRow("photo armed while paused moves on") << MediaKind::photo << false << false << QList<int>{1};
    QTest::newRow("video while playing moves on") << MediaKind::video << true << false << QList<int>{1};
    QTest::newRow("pause cancels a photo timer") << MediaKind::photo << true << true << QList<int>{};
    QTest::newRow("pause cancels a panorama timer") << MediaKind::panorama << true << true << QList<int>{};
}

void SlideshowPlaybackEngineTest::timerFiringWhilePaused()
{
    QFETCH(MediaKind, kind);
    QFETCH(bool, playWhenArmed);
    QFETCH(bool, pauseAfterArming);
    QFETCH(QList<int>, reported);
    Show show(repeated(kind, 3));
    show.load(0);
    if (playWhenArmed)
        show.engine.play();

    show.engine.startSlideTimer();
    if (pauseAfterArming) {
        show.engine.pause();
        QVERIFY(!show.engine.hasSlideTimer());
    }
    // A minute is far longer than the default intervals. A row that moves on still reports just
    // item 1, because the engine doesn't arm a following timer by itself.
    show.scheduler.advance(1min);

    QCOMPARE(show.reported, reported);
}

void SlideshowPlaybackEngineTest::staleTimerDoesNotAdvance_data()
{
    QTest::addColumn<QList<MediaKind>>("kinds");

    QTest::newRow("reloaded onto a photo") << repeated(MediaKind::photo, 4);
    QTest::newRow("reloaded onto a video without limit")
        << QList<MediaKind>{MediaKind::photo, MediaKind::photo, MediaKind::video, MediaKind::photo};
}

void SlideshowPlaybackEngineTest::staleTimerDoesNotAdvance()
{
    QFETCH(QList<MediaKind>, kinds);
    Show show(kinds);
    // Without a limit, the video in the second row can't arm a timer that would replace the
    // pending one.
    show.settings().setMaxVideoDuration(std::nullopt);
    show.load(0);
    show.engine.play();
    // This timer belongs to item 0 and is the one that must come to nothing later.
    show.engine.startSlideTimer();

    // Loading keeps the pending timer, and a video without limit arms none in its place.
    show.load(2);
    // Called for the video alone. For a photo it would arm a fresh timer for item 2, which would
    // rightly move the show and hide the case under test.
    if (kinds[2] == MediaKind::video)
        show.engine.startSlideTimer();
    QVERIFY(show.engine.hasSlideTimer());
    show.scheduler.advance(1min);

    // The old timer has come due by now, but the show has left the item it was armed for, so it
    // must not step on from 2.
    QCOMPARE(show.engine.currentIndex(), 2);
    QCOMPARE(show.reported, QList<int>{});
}

void SlideshowPlaybackEngineTest::propertiesNotifyOnlyOnChange()
{
    Show show(repeated(MediaKind::photo, 3), false);
    show.load(1);
    // The spies start after loading, so changes made by the load itself are not counted.
    QSignalSpy repeatSpy(&show.engine, &SlideshowPlaybackEngine::repeatModeChanged);
    QSignalSpy shuffleSpy(&show.engine, &SlideshowPlaybackEngine::isShuffleEnabledChanged);
    QSignalSpy indexSpy(&show.engine, &SlideshowPlaybackEngine::currentIndexChanged);
    QSignalSpy itemSpy(&show.engine, &SlideshowPlaybackEngine::currentItemChanged);
    QSignalSpy callbackSpy(&show.engine, &SlideshowPlaybackEngine::onPlaybackFinishedChanged);

    show.engine.setRepeatMode(RepeatMode::all);
    // Setting the same mode again must not signal, so the two calls give one notification.
    show.engine.setRepeatMode(RepeatMode::all);
    show.engine.setShuffleEnabled(false);
    // A jump to the item already showing sends no property signals, yet the item callback still
    // runs, which is why 1 appears in the log.
    show.engine.jump(1);
    // Function objects can't be compared with each other, so setting the callback signals each
    // time, even when it is empty twice in a row.
    show.engine.setOnPlaybackFinished({});
    show.engine.setOnPlaybackFinished({});

    QCOMPARE(repeatSpy.count(), 1);
    QCOMPARE(shuffleSpy.count(), 0);
    QCOMPARE(indexSpy.count(), 0);
    QCOMPARE(itemSpy.count(), 0);
    QCOMPARE(show.reported, QList<int>{1});
    QCOMPARE(callbackSpy.count(), 2);
    // The engine changed its own repeat mode; the setting of the playlist still says off.
    QCOMPARE(show.settings().repeatMode(), RepeatMode::off);
}

void SlideshowPlaybackEngineTest::attachedPlayerFollowsTheShow_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<MediaKind>("kind");
    QTest::addColumn<QStringList>("calls");

    const QString volume0 = QStringLiteral("volume 0");
    const QString volume1 = QStringLiteral("volume 1");
    const QString play = QStringLiteral("play");
    const QString pause = QStringLiteral("pause");
    // Each row: attach, play, next, pause.
    QTest::newRow("muted video") << true << true << MediaKind::video << QStringList{volume0, play, pause, pause};
    QTest::newRow("video with sound") << true << false << MediaKind::video << QStringList{volume1, play, pause, pause};
    // For a live photo the engine's play makes no call on the player, but the step and the pause
    // still do.
    QTest::newRow("live photo clip is not played by the engine")
        << true << false << MediaKind::livePhoto << QStringList{volume1, pause, pause};
    // With no playlist there is no muted setting to apply and play has no effect, so only the two
    // pauses arrive.
    QTest::newRow("nothing loaded leaves the volume") << false << true << MediaKind::video << QStringList{pause, pause};
}

void SlideshowPlaybackEngineTest::attachedPlayerFollowsTheShow()
{
    QFETCH(bool, loaded);
    QFETCH(bool, muted);
    QFETCH(MediaKind, kind);
    QFETCH(QStringList, calls);
    Show show(repeated(kind, 3));
    show.settings().setMuted(muted);
    if (loaded)
        show.load(0);
    // Declared after the show, so it is destroyed while the engine still has it attached. The next
    // test covers that situation on purpose.
    FakePlayer player;

    show.engine.attachPlayer(&player);
    show.engine.play();
    show.engine.next();
    show.engine.pause();

    QCOMPARE(show.engine.avPlayer(), &player);
    QCOMPARE(player.calls, calls);
}

void SlideshowPlaybackEngineTest::destroyedPlayerIsForgotten()
{
    Show show(repeated(MediaKind::video, 2));
    show.load(0);
    auto player = std::make_unique<FakePlayer>();
    show.engine.attachPlayer(player.get());

    // The player disappears without being detached first. Play, next and pause must then work
    // without it, and the show still moves on to item 1.
    player.reset();
    show.engine.play();
    show.engine.next();
    show.engine.pause();

    QCOMPARE(show.engine.avPlayer(), nullptr);
    QCOMPARE(show.reported, QList<int>{1});
}

void SlideshowPlaybackEngineTest::savePlaybackState_data()
{
    QTest::addColumn<int>("storedRows");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("repeatAll");
    QTest::addColumn<bool>("shuffle");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<QString>("storedRepeat");

    // The repeat mode is stored as text, where off is written as "none".
    QTest::newRow("no row: a new one is inserted") << 0 << true << true << false << false << QStringLiteral("all");
    QTest::newRow("one row: it is updated") << 1 << true << false << false << false << QStringLiteral("none");
    QTest::newRow("two rows: only the first is updated") << 2 << true << true << true << true << QStringLiteral("all");
    // The settings ask for repeat all, but the engine was given no playlist to take them from, so
    // "none" is stored.
    QTest::newRow("nothing loaded: no playlist id") << 1 << false << true << false << false << QStringLiteral("none");
}

void SlideshowPlaybackEngineTest::savePlaybackState()
{
    QFETCH(int, storedRows);
    QFETCH(bool, loaded);
    QFETCH(bool, repeatAll);
    QFETCH(bool, shuffle);
    QFETCH(bool, playing);
    QFETCH(QString, storedRepeat);
    test::TemporaryStore store(ModelSchema::schema());
    // The old rows hold 100 and 101 as their index, values the show can't reach, so a row that
    // wasn't written is easy to spot.
    for (int row = 0; row < storedRows; ++row)
        store.context().insert(new PlaybackState(QUuid::createUuid(), 100 + row, true, true, QStringLiteral("all")));
    // Saving here leaves the context without pending changes. The check for changes at the end
    // then speaks for savePlaybackState alone.
    QVERIFY(store.context().save().succeeded());
    Show show(repeated(MediaKind::photo, 5), repeatAll, shuffle);
    if (loaded) {
        show.load(3);
        if (playing)
            show.engine.play();
    }

    show.engine.savePlaybackState(store.context());

    const QList<PlaybackState *> states = store.context().fetch<PlaybackState>();
    // Existing rows are reused rather than added to. Just the case without a row inserts one,
    // which a fetch already sees although it isn't saved yet.
    QCOMPARE(int(states.size()), std::max(storedRows, 1));
    const PlaybackState *first = states.first();
    QCOMPARE(first->playlistId(), loaded ? std::optional(show.playlist->id()) : std::nullopt);
    QCOMPARE(first->currentIndex(), qint64(loaded ? 3 : 0));
    QCOMPARE(first->isPlaying(), playing);
    // Shuffle is taken from the playlist on loading, so without one it is stored as off.
    QCOMPARE(first->isShuffleEnabled(), loaded && shuffle);
    QCOMPARE(first->repeatModeRawValue(), storedRepeat);
    // The second row must keep its own index of 101, which shows that the update stopped at the
    // first.
    if (storedRows == 2)
        QCOMPARE(states[1]->currentIndex(), qint64(101));
    // The context saves it later; nothing reached the store yet.
    QVERIFY(store.context().hasChanges());
    // The query counts what is in the store itself. With no stored rows the context already holds
    // one state, while the table still counts 0.
    QCOMPARE(store.queryInteger(QStringLiteral("SELECT count(*) FROM PlaybackState")), qint64(storedRows));
}

TAVRINO_TEST_MAIN(SlideshowPlaybackEngineTest)
#include "tst_slideshowplaybackengine.moc"
