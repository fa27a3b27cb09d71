// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoaderHarness.h"
#include "loading/MediaAvailabilityServiceProtocol.h"
#include "loading/PrefetchCoordinator.h"
#include "loading/PrefetchPlanning.h"
#include "support/TestEnvironment.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace tavrino;
using test::LoaderHarness;

namespace {

// All items get the same kind, and an empty text gives an empty plan.
QList<MediaRef> refs(const char *ids, MediaKind kind = MediaKind::photo)
{
    QList<MediaRef> list;
    for (const QString &id : QString::fromLatin1(ids).split(u' ', Qt::SkipEmptyParts))
        list.append({id, kind});
    return list;
}

QStringList idsOf(const QList<MediaRef> &items)
{
    QStringList ids;
    for (const MediaRef &item : items)
        ids.append(item.localIdentifier);
    return ids;
}

QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
}

// Answers after a scripted delay on the fake scheduler, so tests decide which check ends first.
class ScriptedAvailability final : public MediaAvailabilityServiceProtocol
{
public:
    explicit ScriptedAvailability(Scheduler &scheduler) : m_scheduler(scheduler) {}

    QCoro::Task<QHash<QString, bool>> checkAvailability(QStringList localIdentifiers) override
    {
        // The delay is taken before the wait, so overlapping calls get their delays in the order
        // they were made, whichever ends first. Once the list is used up, a check waits for zero
        // time.
        ++calls;
        const Duration delay = delays.isEmpty() ? Duration::zero() : delays.takeFirst();
        co_await m_scheduler.sleep(delay);
        QHash<QString, bool> result;
        // Each identifier asked for gets an entry, false unless it is in the local set. The set is
        // read after the delay, so a change made during the wait would count.
        for (const QString &id : localIdentifiers)
            result.insert(id, local.contains(id));
        co_return result;
    }

    QSet<QString> local;
    QList<Duration> delays;
    int calls = 0;

private:
    // Held by reference, so the scheduler has to outlive this service and any check still waiting
    // on it.
    Scheduler &m_scheduler;
};

// The files of the loader's folder with their sizes, the folder's lock aside.
QHash<QString, qint64> copiesIn(const QString &directory)
{
    // Hidden files are listed too, so leftovers with a leading dot are counted as well; that is
    // why the lock file has to be left out by name.
    QHash<QString, qint64> copies;
    for (const QFileInfo &file : QDir(directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (file.fileName() != u".lock"_s)
            copies.insert(file.fileName(), file.size());
    }
    return copies;
}

// Remote videos whose copies are `size` bytes each.
void addRemoteVideos(LoaderHarness &h, const char *ids, qsizetype size = 8)
{
    for (const QString &id : words(ids)) {
        h.addVideo(id);
        h.library.setRemoteOnly(id);
        h.library.setResourceData(id, ResourceType::video, QByteArray(size, 'v'));
    }
}

} // namespace

// The tests climb three levels: the planning functions on plain values, PrefetchCoordinator with
// hand-written jobs, and AssetLoader with a fake photo library behind LoaderHarness. Delays run on
// a fake scheduler, so the tests choose which job, check or request ends first. Where something
// must not happen, they let time pass under a condition that never holds and then count requests
// or files.
class PrefetchTest : public QObject
{
    Q_OBJECT

private slots:
    void lookaheadCoversEightSecondsPlusTwo_data();
    void lookaheadCoversEightSecondsPlusTwo();
    void remoteItemsComeFirst_data();
    void remoteItemsComeFirst();
    void coordinatorRunsAtMostThreeInPlanOrder();
    void newPlanKeepsPlannedJobsAndCancelsTheRest();
    void finishedStaleJobLeavesTheNewerEntry();
    void prefetchedPhotosAreCachedAndNotLoadedTwice();
    void loadWaitingForAPrefetchEndsWithIt_data();
    void loadWaitingForAPrefetchEndsWithIt();
    void prefetchedPhotosStayWithinTheCacheByteLimit_data();
    void prefetchedPhotosStayWithinTheCacheByteLimit();
    void newerPlanWinsOverSlowerOlderCheck();
    void twentyQuickNextPressesDeliverNothingStale();
    void onlyVideosNotOnThisMachineAreCopied_data();
    void onlyVideosNotOnThisMachineAreCopied();
    void videoCopiesGoOnceTheirItemLeavesTheWindow();
    void videoCopiesStayWithinTheirBounds_data();
    void videoCopiesStayWithinTheirBounds();
};

// The finite rows agree with 8 divided by the duration, rounded up, plus 2, and at most 8. For 3 s
// that is 3 + 2 = 5; for 1 s it would be 10 and is capped at 8. Long slides never go below 1 + 2 =
// 3.
void PrefetchTest::lookaheadCoversEightSecondsPlusTwo_data()
{
    QTest::addColumn<double>("slideDuration");
    QTest::addColumn<int>("expected");
    QTest::newRow("0.5 s") << 0.5 << 8;
    QTest::newRow("1 s") << 1.0 << 8;
    QTest::newRow("1.5 s") << 1.5 << 8;
    QTest::newRow("2 s") << 2.0 << 6;
    QTest::newRow("3 s") << 3.0 << 5;
    QTest::newRow("4 s") << 4.0 << 4;
    QTest::newRow("5 s") << 5.0 << 4;
    QTest::newRow("8 s") << 8.0 << 3;
    QTest::newRow("100 s") << 100.0 << 3;
    // 8 / 1e-300 is far outside the range of an int, so the cap has to apply before any conversion
    // to a whole number.
    QTest::newRow("tiny") << 1e-300 << 8;
    QTest::newRow("zero") << 0.0 << 8;
    QTest::newRow("negative") << -5.0 << 8;
    QTest::newRow("not a number") << qQNaN() << 8;
    // Infinity is treated like the other unusable durations and gets the maximum, not the 3 that a
    // very long slide gets.
    QTest::newRow("infinite") << qInf() << 8;
}

void PrefetchTest::lookaheadCoversEightSecondsPlusTwo()
{
    QFETCH(double, slideDuration);
    QFETCH(int, expected);
    QCOMPARE(prefetchLookahead(slideDuration), expected);
}

void PrefetchTest::remoteItemsComeFirst_data()
{
    QTest::addColumn<QStringList>("local");
    QTest::addColumn<QStringList>("remote");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty map keeps order") << QStringList() << QStringList() << words("A B C D");
    // C is in neither list, so the map has no entry for it and it counts as not local. B and C
    // move ahead of A and D, and each pair keeps its plan order.
    QTest::newRow("stable partition") << words("A D") << words("B") << words("B C A D");
    QTest::newRow("all local") << words("A B C D") << QStringList() << words("A B C D");
}

void PrefetchTest::remoteItemsComeFirst()
{
    QFETCH(QStringList, local);
    QFETCH(QStringList, remote);
    QFETCH(QStringList, expected);
    // Items named in neither column get no entry at all, which is a different case from an entry
    // that says false.
    QHash<QString, bool> availability;
    for (const QString &id : local)
        availability.insert(id, true);
    for (const QString &id : remote)
        availability.insert(id, false);
    QCOMPARE(idsOf(orderByAvailability(refs("A B C D"), availability)), expected);
}

void PrefetchTest::coordinatorRunsAtMostThreeInPlanOrder()
{
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    QStringList started;
    PrefetchCoordinator coordinator(3, [&](MediaRef item, CancelToken token) -> QCoro::Task<> {
        started.append(item.localIdentifier);
        // Only A ends after one second, so advancing by that much frees exactly one slot.
        co_await scheduler.sleep(item.localIdentifier == u"A"_s ? 1s : 10s, token);
    });
    coordinator.schedule(refs("A B C D E"));
    // Checked without advancing the scheduler: schedule() itself starts the first three jobs, and
    // the rest wait in plan order.
    QCOMPARE(started, words("A B C"));
    QCOMPARE(idsOf(coordinator.pending()), words("D E"));
    scheduler.advance(1s);
    // D takes the slot A left, so B, C and D are now running and E still waits.
    QCOMPARE(started, words("A B C D"));
    QCOMPARE(coordinator.inFlightCount(), 3);
}

void PrefetchTest::newPlanKeepsPlannedJobsAndCancelsTheRest()
{
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    QStringList started;
    QStringList cancelled;
    PrefetchCoordinator coordinator(3, [&](MediaRef item, CancelToken token) -> QCoro::Task<> {
        started.append(item.localIdentifier);
        // The sleep gives false when its token is cancelled, so the list records the jobs that
        // were cut short and not those that ran to their end.
        if (!co_await scheduler.sleep(10s, token))
            cancelled.append(item.localIdentifier);
    });
    coordinator.schedule(refs("A B"));
    coordinator.schedule(refs("B D"));
    // Lets the cancelled sleep wake without moving the clock; the 10 s sleeps of B and D are not
    // due.
    scheduler.runDue();
    // B is in both plans and appears once: its running job is kept, not started again.
    QCOMPARE(started, words("A B D"));
    QCOMPARE(cancelled, words("A"));
    QCOMPARE(coordinator.inFlightIdentifiers().size(), 2);
    // An empty plan cancels everything.
    coordinator.schedule({});
    scheduler.runDue();
    // The order in which cancelled jobs wake is not part of the test. A is still in the list from
    // the first change of plan.
    cancelled.sort();
    QCOMPARE(cancelled, words("A B D"));
    QCOMPARE(coordinator.inFlightCount(), 0);
}

// A is scheduled, dropped and scheduled again while its first job is still running, so two jobs
// for the same identifier overlap.
void PrefetchTest::finishedStaleJobLeavesTheNewerEntry()
{
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    int runs = 0;
    PrefetchCoordinator coordinator(3, [&](MediaRef, CancelToken) -> QCoro::Task<> {
        // Counted before the delay is chosen, so the first job sleeps 1 s and the second 10 s.
        ++runs;
        // Ignores its cancellation and finishes late.
        co_await scheduler.sleep(runs == 1 ? 1s : 10s);
    });
    coordinator.schedule(refs("A"));
    coordinator.schedule({});
    coordinator.schedule(refs("A"));
    QCOMPARE(runs, 2);
    // Only the first job has ended by now. If its cleanup went by identifier alone, it would
    // remove the entry of the second job, which runs on.
    scheduler.advance(2s);
    QCOMPARE(coordinator.inFlightIdentifiers(), words("A"));
}

void PrefetchTest::prefetchedPhotosAreCachedAndNotLoadedTwice()
{
    LoaderHarness h;
    for (const QString &id : {u"p1"_s, u"p2"_s, u"p3"_s, u"p4"_s})
        h.addPhoto(id);
    AssetLoader::Options options;
    options.availabilityService = std::make_shared<ScriptedAvailability>(h.scheduler);
    AssetLoader &loader = h.make(options);
    loader.prefetch(refs("p1 p2 p3 p4"), u"p0"_s, std::nullopt);
    // Waiting ends when the condition holds or time runs out, so the count is compared again below
    // to turn a timeout into a failure.
    h.settle([&] { return loader.assetCache().count() == 4; });
    QCOMPARE(loader.assetCache().count(), 4);
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::requestImage), 4);
    loader.prefetch(refs("p1 p2 p3 p4"), u"p0"_s, std::nullopt);
    // The condition never holds, so any wrong second request for a cached photo gets time to show
    // up in the count below.
    h.settle([&] { return false; }, 1s);
    for (const QString &id : {u"p1"_s, u"p2"_s, u"p3"_s, u"p4"_s})
        QVERIFY(h.run(loader.load({id, MediaKind::photo}, false, std::nullopt)));
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::requestImage), 4);
}

// The number of requests tells who did the decoding: 1 means the load used the prefetch's result,
// 2 means it made a request of its own after the prefetch ended without one.
void PrefetchTest::loadWaitingForAPrefetchEndsWithIt_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("requests");
    QTest::newRow("prefetch delivers") << u"delivers"_s << true << 1;
    QTest::newRow("prefetch fails") << u"fails"_s << false << 2;
    QTest::newRow("prefetch cancelled") << u"cancelled"_s << true << 2;
    QTest::newRow("another library folder chosen") << u"folder changed"_s << true << 2;
}

// The load of a photo whose prefetch is decoding it waits for that prefetch instead of decoding
// it twice; it must end however the prefetch ends, and leave nothing behind that blocks the next
// load.
void PrefetchTest::loadWaitingForAPrefetchEndsWithIt()
{
    QFETCH(QString, ending);
    QFETCH(bool, loaded);
    QFETCH(int, requests);
    LoaderHarness h;
    h.addPhoto(u"p"_s);
    // Only the prefetch's own request answers on its own; every other ending must come first.
    FakePhotoLibrary::Script slow{ending == u"delivers"_s ? 1s : 1h};
    // This script stays in place for the load's own request too, so that one fails as well: two
    // requests and no photo.
    if (ending == u"fails"_s)
        slow = {1s, PhotoError{PhotoError::notFound, u"weg"_s}};
    h.library.setScript(FakePhotoLibrary::RequestKind::image, slow);
    AssetLoader::Options options;
    options.availabilityService = std::make_shared<ScriptedAvailability>(h.scheduler);
    AssetLoader &loader = h.make(options);
    loader.prefetch(refs("p"), u"p0"_s, std::nullopt);
    // The load may only start once the prefetch is registered for p; earlier it would have nothing
    // to wait for and the test would miss its case.
    h.settle([&] { return loader.prefetchingIdentifiers().contains(u"p"_s); });
    QVERIFY(loader.prefetchingIdentifiers().contains(u"p"_s));

    auto outcome = h.start(loader.load({u"p"_s, MediaKind::photo}, false, std::nullopt));
    // Well short of the 1 s the quickest script needs, so a load that is already done here did not
    // wait for the prefetch.
    h.scheduler.advance(100ms);
    QVERIFY(!outcome->done);
    if (ending == u"cancelled"_s)
        loader.coordinator().cancelAll();
    if (ending == u"folder changed"_s)
        h.library.setLibraryRoot(u"/anderer/Ordner"_s);
    // Gives the load's own request an answer after 1 s in place of 1 h. The failing case keeps its
    // script, because its second request has to fail too.
    if (ending != u"delivers"_s && ending != u"fails"_s)
        h.library.setScript(FakePhotoLibrary::RequestKind::image, {1s});
    // 30 s is far less than the 1 h of the prefetch's request, so a load still tied to that
    // request would not finish in time.
    h.settle([&] { return outcome->done; }, 30s);
    QVERIFY(outcome->done);
    QCOMPARE(outcome->value.has_value(), loaded);
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::requestImage), requests);
    // A leftover entry here would make the next load of p wait for a prefetch that no longer
    // exists.
    QVERIFY(loader.prefetchingIdentifiers().isEmpty());
    QCOMPARE(h.library.pendingRequestCount(), 0);
}

void PrefetchTest::prefetchedPhotosStayWithinTheCacheByteLimit_data()
{
    // Photos of 100 x 100 pixels, 40000 bytes each decoded; the photo on screen is "p0".
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QStringList>("cached");
    // Three photos take 120000 bytes and a fourth would make 160000, so p3 to p5 give way.
    QTest::newRow("room for three") << qint64(130000) << words("p0 p1 p2");
    QTest::newRow("room for one: the photo on screen") << qint64(50000) << words("p0");
    // One photo alone is over this limit, yet the cache must not end up without the one on screen.
    QTest::newRow("less than one: the photo on screen all the same") << qint64(1000) << words("p0");
    QTest::newRow("room for all") << qint64(1000000) << words("p0 p1 p2 p3 p4 p5");
}

// The planned items are protected from eviction, but not beyond the cache's byte limit: then the
// ones furthest ahead give way, never the photo on screen.
void PrefetchTest::prefetchedPhotosStayWithinTheCacheByteLimit()
{
    QFETCH(qint64, limit);
    QFETCH(QStringList, cached);
    LoaderHarness h;
    for (const QString &id : {u"p0"_s, u"p1"_s, u"p2"_s, u"p3"_s, u"p4"_s, u"p5"_s})
        h.addPhoto(id, QSize(100, 100));
    AssetLoader::Options options;
    options.availabilityService = std::make_shared<ScriptedAvailability>(h.scheduler);
    options.cacheByteLimit = limit;
    AssetLoader &loader = h.make(options);
    // Loaded first, so p0 is the oldest entry when the others arrive. Plain eviction by age would
    // remove it before any of them.
    const auto shown = h.run(loader.load({u"p0"_s, MediaKind::photo}, false, std::nullopt));
    QVERIFY(shown);
    QCOMPARE(shown->image.sizeInBytes(), qsizetype(40000));
    loader.prefetch(refs("p1 p2 p3 p4 p5"), u"p0"_s, std::nullopt);
    h.settle([&] { return loader.prefetchingIdentifiers().isEmpty() && loader.coordinator().inFlightCount() == 0; });
    // One request for p0 and one for each of the five planned photos, whatever the limit: it
    // decides what stays in the cache, not what gets decoded.
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::requestImage), 6);

    QStringList inCache = loader.assetCache().order();
    // The cache lists its keys by use, while the column lists them by name.
    std::sort(inCache.begin(), inCache.end());
    QCOMPARE(inCache, cached);
    // The larger of the two bounds covers the row whose limit is below the size of a single photo.
    QVERIFY(loader.assetCache().bytes() <= std::max(limit, qint64(40000)));
    // The nearest planned photo, when it stayed, is shown without a second decode.
    if (cached.contains(u"p1"_s)) {
        QVERIFY(h.run(loader.load({u"p1"_s, MediaKind::photo}, false, std::nullopt)));
        QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::requestImage), 6);
    }
}

void PrefetchTest::newerPlanWinsOverSlowerOlderCheck()
{
    LoaderHarness h;
    for (const QString &id : {u"a"_s, u"b"_s, u"c"_s, u"d"_s})
        h.addPhoto(id);
    // Ten seconds keep the requests open past the 3 s of this test, so the jobs are still there to
    // be looked at.
    h.library.setScript(FakePhotoLibrary::RequestKind::image, {10s});
    auto availability = std::make_shared<ScriptedAvailability>(h.scheduler);
    // The first check answers at 2 s, the second at 100 ms, so the older plan gets its answer
    // after the newer one is already running.
    availability->delays = {2s, 100ms};
    AssetLoader::Options options;
    options.availabilityService = availability;
    AssetLoader &loader = h.make(options);
    loader.prefetch(refs("a b"), std::nullopt, std::nullopt);
    loader.prefetch(refs("c d"), std::nullopt, std::nullopt);
    h.scheduler.advance(3s);
    QCOMPARE(availability->calls, 2);
    // The late answer for a and b must neither replace the newer plan nor be added to it. The two
    // requests counted below are those for c and d.
    QCOMPARE(loader.coordinator().scheduledIdentifiers(), (QSet<QString>{u"c"_s, u"d"_s}));
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::requestImage), 2);
}

void PrefetchTest::twentyQuickNextPressesDeliverNothingStale()
{
    LoaderHarness h;
    // Enough items that the last press, on item 20, still has four to plan after it.
    const int count = 30;
    QList<MediaRef> items;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("img%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        h.addPhoto(id);
        items.append({id, MediaKind::photo});
    }
    // Six times the 50 ms between presses, so requests are regularly overtaken while they are
    // still open.
    h.library.setScript(FakePhotoLibrary::RequestKind::image, {300ms});
    AssetLoader::Options options;
    options.availabilityService = std::make_shared<ScriptedAvailability>(h.scheduler);
    AssetLoader &loader = h.make(options);

    // Drives the loader as the player does: each press cancels the pending load of the item it
    // leaves, loads the new one and plans the next four.
    int maxInFlight = 0;
    // The peak is taken at each change, because the check after a press would miss a short excess
    // in between.
    QObject::connect(&loader.coordinator(), &PrefetchCoordinator::inFlightChanged, &loader,
                     [&] { maxInFlight = std::max(maxInFlight, loader.coordinator().inFlightCount()); });
    std::unique_ptr<CancelSource> current;
    QList<std::pair<QString, bool>> delivered;
    int shown = -1;
    auto show = [&](int index) {
        // The old load is cancelled and the shown index updated before the new load starts, so a
        // late result is judged against the item now on screen.
        if (current)
            current->cancel();
        current = std::make_unique<CancelSource>();
        shown = index;
        const QString id = items.at(index).localIdentifier;
        // The callback also runs for a cancelled load, with no asset; that counts as delivered but
        // not as stale. The index is captured by reference, so it is read when the result arrives.
        loader.load(items.at(index), false, std::nullopt, current->token())
            .then([&delivered, &shown, &items, index, id](std::optional<LoadedAsset> result) {
                // A result for an item that is no longer the one to show would be stale.
                delivered.append({id, result.has_value() && items.at(shown).localIdentifier != id});
            });
        loader.prefetch(items.mid(index + 1, 4), id, std::nullopt);
    };
    show(0);
    for (int press = 1; press <= 20; ++press) {
        h.scheduler.advance(50ms);
        show(press);
        QVERIFY(loader.coordinator().inFlightCount() <= AssetLoader::maxParallelPrefetch);
    }
    // One load from show(0) and 20 from the presses; each has to report, cancelled or not.
    h.settle([&] { return delivered.size() == 21; });
    // Leaves time for late results, so the exact count below also shows that no load reported
    // twice.
    h.scheduler.advance(10s);
    QCOMPARE(delivered.size(), 21);
    for (const auto &[id, stale] : delivered)
        QVERIFY2(!stale, qPrintable(id));
    // The last item was never left, so its load is the one that has to end last and leave its
    // photo in the cache.
    QCOMPARE(delivered.last().first, items.at(20).localIdentifier);
    QVERIFY(loader.assetCache().contains(items.at(20).localIdentifier));
    QVERIFY(maxInFlight <= AssetLoader::maxParallelPrefetch);
    QCOMPARE(h.library.pendingRequestCount(), 0);
    QVERIFY(h.library.callCount(FakePhotoLibrary::Call::requestImage) >= h.library.cancelledRequests().size());
}

void PrefetchTest::onlyVideosNotOnThisMachineAreCopied_data()
{
    QTest::addColumn<bool>("local");
    QTest::newRow("on this machine: played in place") << true;
    QTest::newRow("not on this machine: copied") << false;
}

void PrefetchTest::onlyVideosNotOnThisMachineAreCopied()
{
    QFETCH(bool, local);
    LoaderHarness h;
    addRemoteVideos(h, "v.mov");
    // Undoes the remote mark of the helper in the local row, so the library and the availability
    // service give the same answer.
    h.library.setRemoteOnly(u"v.mov"_s, !local);
    auto availability = std::make_shared<ScriptedAvailability>(h.scheduler);
    if (local)
        availability->local.insert(u"v.mov"_s);
    AssetLoader::Options options;
    options.availabilityService = availability;
    AssetLoader &loader = h.make(options);
    loader.prefetch(refs("v.mov", MediaKind::video), u"p0"_s, std::nullopt);
    // The local row expects no copy, so there is no event to wait for; both rows get the same 2 s.
    h.settle([] { return false; }, 2s);
    const int copies = local ? 0 : 1;
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::writeResource), copies);
    QCOMPARE(loader.videoURLCache().size(), copies);
    QCOMPARE(copiesIn(loader.temporaryDirectory()).size(), copies);
    QCOMPARE(loader.isCached(u"v.mov"_s, MediaKind::video), !local);
}

void PrefetchTest::videoCopiesGoOnceTheirItemLeavesTheWindow()
{
    LoaderHarness h;
    addRemoteVideos(h, "a b c");
    AssetLoader &loader = h.make();
    // Applies one plan, gives its copies time to finish and returns the sorted identifiers that
    // have a copy afterwards.
    const auto prefetch = [&](const char *ids, const char *shown) {
        loader.prefetch(refs(ids, MediaKind::video), QString::fromLatin1(shown), std::nullopt);
        h.settle([] { return false; }, 2s);
        QStringList copied = loader.videoURLCache().keys();
        copied.sort();
        return copied;
    };
    QCOMPARE(prefetch("a b", "p0"), words("a b"));
    // The path is noted while a still has its entry, since later only the file itself can show
    // whether it was deleted.
    const QString copyOfA = loader.videoURLCache().value(u"a"_s);
    // The item on screen keeps its copy.
    QCOMPARE(prefetch("b c", "a"), words("a b c"));
    QVERIFY(QFileInfo::exists(copyOfA));
    // a is now neither planned nor on screen, so its file, its cache entry and its place in the
    // list of exported files all have to go.
    QCOMPARE(prefetch("c", "b"), words("b c"));
    QVERIFY(!QFileInfo::exists(copyOfA));
    QVERIFY(!loader.exportedVideoTempURLs().contains(copyOfA));
    // An empty plan drops b but not c, which is on screen.
    QCOMPARE(prefetch("", "c"), words("c"));
    QCOMPARE(copiesIn(loader.temporaryDirectory()).size(), 1);
    QCOMPARE(loader.exportedVideoTempURLs(), loader.videoURLCache().values());
}

void PrefetchTest::videoCopiesStayWithinTheirBounds_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("reserve");
    QTest::addColumn<int>("writes");
    QTest::addColumn<int>("copies");
    constexpr qint64 plenty = qint64(1) << 40;
    QTest::newRow("room for all") << plenty << qint64(0) << 3 << 3;
    // a fills 8 of 16 bytes, so b and c are still begun. Three copies make 24 bytes, so one goes
    // and two remain.
    QTest::newRow("room for two: the copy beyond goes") << qint64(16) << qint64(0) << 3 << 2;
    // a alone reaches the limit of 8 bytes, so b and c are not even written.
    QTest::newRow("full: no copy starts") << qint64(8) << qint64(0) << 1 << 1;
    // No disk has this much free space, so not even the first copy may start.
    QTest::newRow("free space below the reserve") << plenty << std::numeric_limits<qint64>::max() << 0 << 0;
}

void PrefetchTest::videoCopiesStayWithinTheirBounds()
{
    QFETCH(qint64, limit);
    QFETCH(qint64, reserve);
    QFETCH(int, writes);
    QFETCH(int, copies);
    LoaderHarness h;
    addRemoteVideos(h, "a b c", 8);
    AssetLoader::Options options;
    options.prefetchCopyLimit = limit;
    options.freeSpaceReserve = reserve;
    AssetLoader &loader = h.make(options);
    // a is copied on its own first, so its bytes already count when b and c are planned. The
    // second plan names a again, and its copy must not be written twice.
    loader.prefetch(refs("a", MediaKind::video), u"p0"_s, std::nullopt);
    h.settle([] { return false; }, 2s);
    loader.prefetch(refs("a b c", MediaKind::video), u"p0"_s, std::nullopt);
    h.settle([] { return false; }, 2s);
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::writeResource), writes);
    const QHash<QString, qint64> files = copiesIn(loader.temporaryDirectory());
    // The files on disk, the cache and the list of exported files have to agree; a mismatch would
    // mean an orphaned file or an entry without one.
    QCOMPARE(files.size(), copies);
    QCOMPARE(loader.videoURLCache().size(), copies);
    QCOMPARE(loader.exportedVideoTempURLs().size(), copies);
    qint64 total = 0;
    // Adds up the sizes found on disk, so the limit is checked against the real files and not
    // against the loader's own count.
    for (const qint64 size : files)
        total += size;
    QVERIFY(total <= limit);
}

TAVRINO_TEST_MAIN(PrefetchTest)
#include "tst_prefetch.moc"
