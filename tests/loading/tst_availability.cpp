// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/MediaAvailabilityService.h"
#include "loading/MediaAvailabilityStore.h"
#include "support/AssetBuilder.h"
#include "support/FakeClock.h"
#include "support/FakePhotoLibrary.h"
#include "support/FakeScheduler.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace tavrino;

namespace {

// Answers each check after the next scripted delay, with the scripted values of that moment.
class ScriptedService final : public MediaAvailabilityServiceProtocol
{
public:
    // The scheduler is held by reference, so it has to outlive the service and any check still
    // sleeping on it. The tests get this by declaring their Fixture before the service.
    explicit ScriptedService(Scheduler &scheduler) : m_scheduler(scheduler) {}

    // The task runs up to its first await inside the call, so the count, the delay and the
    // snapshot are all taken when the check is asked for, and only the answer waits for the
    // scheduler.
    QCoro::Task<QHash<QString, bool>> checkAvailability(QStringList localIdentifiers) override
    {
        ++calls;
        const Duration delay = delays.isEmpty() ? Duration::zero() : delays.takeFirst();
        // Copied before the sleep so that a test can change `local` while a check is under way,
        // and that check still answers with the older values.
        const QHash<QString, bool> answer = local;
        co_await m_scheduler.sleep(delay);
        // Identifiers absent from the snapshot are reported as false rather than left out, and a
        // repeated identifier ends up as one entry.
        QHash<QString, bool> result;
        for (const QString &id : localIdentifiers)
            result.insert(id, answer.value(id, false));
        co_return result;
    }

    QHash<QString, bool> local;
    // Used up from the front, one per check. Once the list is empty, a check sleeps for zero time,
    // but a test still has to run the scheduler to get the answer.
    QList<Duration> delays;
    // Goes up when a check starts, so it also counts checks that have not answered yet.
    int calls = 0;

private:
    Scheduler &m_scheduler;
};

// The order of the members matters: the library is built on the scheduler and the scheduler on the
// clock, and they are destroyed in reverse.
struct Fixture
{
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    FakePhotoLibrary library{scheduler};
};

} // namespace

class AvailabilityTest : public QObject
{
    Q_OBJECT

private slots:
    void preferredResourceDecides_data();
    void preferredResourceDecides();
    void strategiesFallBackOrNot_data();
    void strategiesFallBackOrNot();
    void everyRequestedIdentifierGetsOneEntry();
    void refreshMergesAndKeepsOthers();
    void libraryChangeRefreshesObservedAssets();
    void onlyChangesOfObservedAssetsRefresh_data();
    void onlyChangesOfObservedAssetsRefresh();
    void olderSlowerRefreshNeverOverwritesNewer();
};

void AvailabilityTest::preferredResourceDecides_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QList<int>>("answers"); // 1 true, 0 false, -1 none
    QTest::addColumn<int>("expected");
    // Type 1 wins although it comes second: its answer 1 is expected, not the 0 of the type 2
    // resource before it.
    QTest::newRow("photo before video") << QList<int>{2, 1} << QList<int>{0, 1} << 1;
    QTest::newRow("photo first") << QList<int>{1, 2} << QList<int>{1, 0} << 1;
    // Without a type 1 resource, type 2 is preferred over type 5, so the 0 of the second entry
    // counts.
    QTest::newRow("video before full-size photo") << QList<int>{5, 2} << QList<int>{1, 0} << 0;
    QTest::newRow("other types: the first") << QList<int>{9, 9} << QList<int>{0, 1} << 0;
    // A resource that is chosen but has no answer gives an empty optional, the same as an asset
    // without resources. It must not turn into false.
    QTest::newRow("no answer") << QList<int>{1} << QList<int>{-1} << -1;
    QTest::newRow("no resources") << QList<int>{} << QList<int>{} << -1;
}

void AvailabilityTest::preferredResourceDecides()
{
    QFETCH(QList<int>, types);
    QFETCH(QList<int>, answers);
    QFETCH(int, expected);
    PhotoAsset asset;
    for (qsizetype i = 0; i < types.size(); ++i) {
        PhotoResource resource;
        resource.type = ResourceType(types.at(i));
        // A negative answer leaves the field as it was constructed, which stands for a resource
        // that says nothing.
        if (answers.at(i) >= 0)
            resource.locallyAvailable = answers.at(i) == 1;
        asset.resources.append(resource);
    }
    const std::optional<bool> answer = MediaAvailabilityService::availabilityViaResource(asset);
    QCOMPARE(answer.has_value() ? int(*answer) : -1, expected);
}

void AvailabilityTest::strategiesFallBackOrNot_data()
{
    QTest::addColumn<int>("strategy");
    QTest::addColumn<int>("resourceAnswer");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("expected");
    // How many image requests the evaluation may make. This is what tells a fallback to the probe
    // from an answer taken from the resource alone.
    QTest::addColumn<int>("probes");
    using S = MediaAvailabilityService::Strategy;
    QTest::newRow("auto: resource says local") << int(S::automatic) << 1 << false << true << 0;
    QTest::newRow("auto: resource says remote") << int(S::automatic) << 0 << false << false << 0;
    QTest::newRow("auto: no answer, probe finds it") << int(S::automatic) << -1 << false << true << 1;
    QTest::newRow("auto: no answer, probe says in cloud") << int(S::automatic) << -1 << true << false << 1;
    // The asset is not remote here, so a probe would have said true. Expecting false with 0 probes
    // shows that this strategy does not fall back.
    QTest::newRow("resource only: no answer is false") << int(S::resourceKVC) << -1 << false << false << 0;
    // The resource says 0 and the probe finds the image; true is expected, so the resource's
    // answer is not consulted.
    QTest::newRow("probe only") << int(S::imageProbe) << 0 << false << true << 1;
}

void AvailabilityTest::strategiesFallBackOrNot()
{
    QFETCH(int, strategy);
    QFETCH(int, resourceAnswer);
    QFETCH(bool, remote);
    QFETCH(bool, expected);
    QFETCH(int, probes);
    Fixture f;
    f.library.addAsset(test::AssetBuilder(u"a.jpg"_s));
    f.library.setRemoteOnly(u"a.jpg"_s, remote);
    f.library.setResourceAvailability(u"a.jpg"_s,
                                      resourceAnswer < 0 ? std::nullopt : std::optional<bool>(resourceAnswer == 1));
    const auto result = MediaAvailabilityService::evaluate(f.library, MediaAvailabilityService::Strategy(strategy),
                                                           {u"a.jpg"_s});
    QCOMPARE(result.value(u"a.jpg"_s), expected);
    QCOMPARE(f.library.callCount(FakePhotoLibrary::Call::requestImage), probes);
    // A probe must only look at what is on disk. With network access allowed, asking whether an
    // asset is local could itself download it.
    if (probes > 0) {
        QVERIFY(!f.library.lastImageOptions().networkAccessAllowed);
        QCOMPARE(f.library.lastImageOptions().deliveryMode, ImageDeliveryMode::fastFormat);
    }
}

void AvailabilityTest::everyRequestedIdentifierGetsOneEntry()
{
    Fixture f;
    f.library.addAsset(test::AssetBuilder(u"a.jpg"_s));
    MediaAvailabilityService service(f.library, MediaAvailabilityService::Strategy::automatic);
    std::optional<QHash<QString, bool>> result;
    // The callback writes to a local variable, so the test waits on the event loop for the value
    // before it goes on.
    service.checkAvailability({u"a.jpg"_s, u"gone.jpg"_s, u"a.jpg"_s}).then([&](QHash<QString, bool> value) {
        result = value;
    });
    QTRY_VERIFY(result.has_value());
    // Three identifiers go in and two entries come out: the duplicate is merged, and the asset
    // missing from the library is false instead of absent.
    QCOMPARE(*result, (QHash<QString, bool>{{u"a.jpg"_s, true}, {u"gone.jpg"_s, false}}));
    bool emptyDone = false;
    service.checkAvailability({}).then([&](QHash<QString, bool> value) { emptyDone = value.isEmpty(); });
    // Checked without returning to the event loop, so an empty request has to finish within the
    // call itself.
    QVERIFY(emptyDone);
}

void AvailabilityTest::refreshMergesAndKeepsOthers()
{
    Fixture f;
    auto service = std::make_shared<ScriptedService>(f.scheduler);
    service->local = {{u"a"_s, true}};
    MediaAvailabilityStore store(f.library, service);
    QSignalSpy changed(&store, &MediaAvailabilityStore::availabilityChanged);
    store.refresh({u"a"_s, u"b"_s});
    f.scheduler.runDue();
    QCOMPARE(store.availability(), (QHash<QString, bool>{{u"a"_s, true}, {u"b"_s, false}}));
    store.refresh({u"c"_s});
    // An empty refresh must not reach the service. The call count of 2 below comes from the other
    // two refreshes.
    store.refresh({});
    f.scheduler.runDue();
    QCOMPARE(store.availability().size(), 3);
    QCOMPARE(store.isLocal(u"a"_s), QVariant(true));
    // An identifier that was never checked gives an invalid QVariant, which callers can tell apart
    // from a known false.
    QVERIFY(!store.isLocal(u"unknown"_s).isValid());
    QCOMPARE(service->calls, 2);
    // Three signals for two checks: the count matches the entries that were added, a, b and c, and
    // not the number of refreshes.
    QCOMPARE(changed.size(), 3);
}

void AvailabilityTest::libraryChangeRefreshesObservedAssets()
{
    Fixture f;
    auto service = std::make_shared<ScriptedService>(f.scheduler);
    MediaAvailabilityStore store(f.library, service);
    store.startObserving({u"a"_s, u"b"_s});
    // Starting again with the same list must not make the store react twice. One relevant change
    // below leads to a single check.
    store.startObserving({u"a"_s, u"b"_s});
    QVERIFY(store.isObserving());

    f.library.injectChange({{}, {}, {u"unrelated"_s}, {}, false});
    f.scheduler.runDue();
    // This also shows that starting to observe runs no check of its own.
    QCOMPARE(service->calls, 0);

    service->local = {{u"b"_s, true}};
    f.library.injectChange({{}, {}, {}, {u"b"_s}, false});
    f.scheduler.runDue();
    QCOMPARE(service->calls, 1);
    // Only b was named in the change, yet a has an entry too: a relevant change refreshes the
    // whole observed list, not just the identifiers it names.
    QCOMPARE(store.availability(), (QHash<QString, bool>{{u"a"_s, false}, {u"b"_s, true}}));

    store.stopObserving();
    f.library.injectChange({{}, {}, {}, {u"b"_s}, false});
    f.scheduler.runDue();
    QCOMPARE(service->calls, 1);
    QVERIFY(store.observedIdentifiers().isEmpty());
}

void AvailabilityTest::onlyChangesOfObservedAssetsRefresh_data()
{
    QTest::addColumn<QStringList>("observed");
    QTest::addColumn<PhotoLibraryChange>("change");
    QTest::addColumn<bool>("refreshes");
    const QStringList ab{u"a"_s, u"b"_s};
    // The lists of a change are, in order, added, removed, modified and availability, followed by
    // the flags for collections and for a replaced library. A match in one list is enough, so b in
    // second place counts.
    QTest::newRow("added") << ab << PhotoLibraryChange{{u"x"_s, u"b"_s}, {}, {}, {}, false} << true;
    QTest::newRow("removed") << ab << PhotoLibraryChange{{}, {u"a"_s}, {}, {}, false} << true;
    QTest::newRow("modified") << ab << PhotoLibraryChange{{}, {}, {u"b"_s}, {}, false} << true;
    QTest::newRow("availability") << ab << PhotoLibraryChange{{}, {}, {}, {u"a"_s}, false} << true;
    QTest::newRow("others only") << ab << PhotoLibraryChange{{u"c"_s}, {u"d"_s}, {u"e"_s}, {u"f"_s}, false} << false;
    QTest::newRow("collections only") << ab << PhotoLibraryChange{{}, {}, {}, {}, true} << false;
    // A replaced library names no identifiers, but nothing known about the old one holds any more,
    // so it refreshes as long as something is observed.
    QTest::newRow("library replaced") << ab << PhotoLibraryChange{{}, {}, {}, {}, true, true} << true;
    QTest::newRow("library replaced, nothing observed")
        << QStringList() << PhotoLibraryChange{{}, {}, {}, {}, true, true} << false;
    QTest::newRow("case differs") << ab << PhotoLibraryChange{{u"A"_s}, {}, {}, {}, false} << false;
    QTest::newRow("nothing observed") << QStringList() << PhotoLibraryChange{{u"a"_s}, {}, {}, {}, false} << false;
    // The sizes make a pairwise search costly: 3000 observed names against 40000 changed ones
    // would be 120 million comparisons for the row without a match.
    QStringList many;
    QStringList files;
    for (int i = 0; i < 3000; ++i)
        many << QStringLiteral("Album/%1.jpg").arg(i);
    for (int i = 0; i < 20000; ++i)
        files << QStringLiteral("Import/%1.jpg").arg(i);
    QTest::newRow("large change, no observed file") << many << PhotoLibraryChange{files, {}, files, {}, false} << false;
    // The match is the last entry of both the observed list and the last change list, so a search
    // that stops at the first hit gains nothing from stopping early.
    QTest::newRow("large change, last file observed")
        << many << PhotoLibraryChange{{}, files, {}, files + QStringList{u"Album/2999.jpg"_s}, false} << true;
}

void AvailabilityTest::onlyChangesOfObservedAssetsRefresh()
{
    QFETCH(QStringList, observed);
    QFETCH(PhotoLibraryChange, change);
    QFETCH(bool, refreshes);
    Fixture f;
    auto service = std::make_shared<ScriptedService>(f.scheduler);
    MediaAvailabilityStore store(f.library, service);
    // What was observed before counts no more once the list is replaced.
    store.startObserving({u"A"_s, u"c"_s, u"f"_s});
    // The list replaced here held A, c and f. If any of them were still observed, the rows "case
    // differs" and "others only" would refresh.
    store.startObserving(observed);
    f.library.injectChange(change);
    f.scheduler.runDue();
    QCOMPARE(service->calls, refreshes ? 1 : 0);
    // The same rule is checked on the change itself, so the store and touches() cannot drift apart
    // unnoticed.
    QCOMPARE(change.touches(observed), refreshes);
}

void AvailabilityTest::olderSlowerRefreshNeverOverwritesNewer()
{
    Fixture f;
    auto service = std::make_shared<ScriptedService>(f.scheduler);
    MediaAvailabilityStore store(f.library, service);
    // The first check sees the asset remote and takes long; the second sees it local and is quick.
    service->delays = {2s, 100ms};
    service->local = {};
    store.refresh({u"a"_s, u"b"_s});
    // Changed only after the first refresh has taken its snapshot, so that check will still report
    // a as not local.
    service->local = {{u"a"_s, true}};
    store.refresh({u"a"_s});
    // At 200 ms the second check, due at 100 ms, has answered, while the first is still asleep
    // until 2 s.
    f.scheduler.advance(200ms);
    QCOMPARE(store.isLocal(u"a"_s), QVariant(true));
    // The first check answers now with false for both. Its value for a is older than the stored
    // one and must be dropped, but b was not part of the newer refresh.
    f.scheduler.advance(3s);
    QCOMPARE(store.isLocal(u"a"_s), QVariant(true));
    // What only the older refresh asked about still arrives.
    QCOMPARE(store.isLocal(u"b"_s), QVariant(false));
}

TAVRINO_TEST_MAIN(AvailabilityTest)
#include "tst_availability.moc"
