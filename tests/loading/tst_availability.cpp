// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/MediaAvailabilityService.h"
#include "loading/MediaAvailabilityStore.h"
#include "support/FakePhotoLibrary.h"
#include "support/AssetBuilder.h"
#include "support/FakeClock.h"
#include "support/FakeScheduler.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;
using namespace tavrino;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Answers each check after the next scripted delay, with the scripted values of that moment.
class ScriptedService final : public MediaAvailabilityServiceProtocol
{
public:
    explicit ScriptedService(Scheduler &scheduler) : m_scheduler(scheduler) {}

    QCoro::Task<QHash<QString, bool>> checkAvailability(QStringList localIdentifiers) override
    {
        ++calls;
        const Duration delay = delays.isEmpty() ? Duration::zero() : delays.takeFirst();
        const QHash<QString, bool> answer = local;
        co_await m_scheduler.sleep(delay);
        QHash<QString, bool> result;
        for (const QString &id : localIdentifiers)
            result.insert(id, answer.value(id, false));
        co_return result;
    }

    QHash<QString, bool> local;
    QList<Duration> delays;
    int calls = 0;

private:
    Scheduler &m_scheduler;
};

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
    QTest::newRow("photo before video") << QList<int>{2, 1} << QList<int>{0, 1} << 1;
    QTest::newRow("photo first") << QList<int>{1, 2} << QList<int>{1, 0} << 1;
    QTest::newRow("video before full-size photo") << QList<int>{5, 2} << QList<int>{1, 0} << 0;
    QTest::newRow("other types: the first") << QList<int>{9, 9} << QList<int>{0, 1} << 0;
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
    QTest::addColumn<int>("probes");
    using S = MediaAvailabilityService::Strategy;
    QTest::newRow("auto: resource says local") << int(S::automatic) << 1 << false << true << 0;
    QTest::newRow("auto: resource says remote") << int(S::automatic) << 0 << false << false << 0;
    QTest::newRow("auto: no answer, probe finds it") << int(S::automatic) << -1 << false << true << 1;
    QTest::newRow("auto: no answer, probe says in cloud") << int(S::automatic) << -1 << true << false << 1;
    QTest::newRow("resource only: no answer is false") << int(S::resourceKVC) << -1 << false << false << 0;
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
    f.library.addAsset(test::AssetBuilder(s("a.jpg")));
    f.library.setRemoteOnly(s("a.jpg"), remote);
    f.library.setResourceAvailability(s("a.jpg"),
        resourceAnswer < 0 ? std::nullopt : std::optional<bool>(resourceAnswer == 1));
    const auto result = MediaAvailabilityService::evaluate(f.library, MediaAvailabilityService::Strategy(strategy),
        {s("a.jpg")});
    QCOMPARE(result.value(s("a.jpg")), expected);
    QCOMPARE(f.library.callCount(FakePhotoLibrary::Call::requestImage), probes);
    if (probes > 0) {
        QVERIFY(!f.library.lastImageOptions().networkAccessAllowed);
        QCOMPARE(f.library.lastImageOptions().deliveryMode, ImageDeliveryMode::fastFormat);
    }
}

void AvailabilityTest::everyRequestedIdentifierGetsOneEntry()
{
    Fixture f;
    f.library.addAsset(test::AssetBuilder(s("a.jpg")));
    MediaAvailabilityService service(f.library, MediaAvailabilityService::Strategy::automatic);
    std::optional<QHash<QString, bool>> result;
    service.checkAvailability({s("a.jpg"), s("gone.jpg"), s("a.jpg")}).then([&](QHash<QString, bool> value) {
        result = value;
    });
    QTRY_VERIFY(result.has_value());
    QCOMPARE(*result, (QHash<QString, bool>{{s("a.jpg"), true}, {s("gone.jpg"), false}}));
    bool emptyDone = false;
    service.checkAvailability({}).then([&](QHash<QString, bool> value) { emptyDone = value.isEmpty(); });
    QVERIFY(emptyDone);
}

void AvailabilityTest::refreshMergesAndKeepsOthers()
{
    Fixture f;
    auto service = std::make_shared<ScriptedService>(f.scheduler);
    service->local = {{s("a"), true}};
    MediaAvailabilityStore store(f.library, service);
    QSignalSpy changed(&store, &MediaAvailabilityStore::availabilityChanged);
    store.refresh({s("a"), s("b")});
    f.scheduler.runDue();
    QCOMPARE(store.availability(), (QHash<QString, bool>{{s("a"), true}, {s("b"), false}}));
    store.refresh({s("c")});
    store.refresh({});
    f.scheduler.runDue();
    QCOMPARE(store.availability().size(), 3);
    QCOMPARE(store.isLocal(s("a")), QVariant(true));
    QVERIFY(!store.isLocal(s("unknown")).isValid());
    QCOMPARE(service->calls, 2);
    QCOMPARE(changed.size(), 3);
}

void AvailabilityTest::libraryChangeRefreshesObservedAssets()
{
    Fixture f;
    auto service = std::make_shared<ScriptedService>(f.scheduler);
    MediaAvailabilityStore store(f.library, service);
    store.startObserving({s("a"), s("b")});
    store.startObserving({s("a"), s("b")});
    QVERIFY(store.isObserving());

    f.library.injectChange({{}, {}, {s("unrelated")}, {}, false});
    f.scheduler.runDue();
    QCOMPARE(service->calls, 0);

    service->local = {{s("b"), true}};
    f.library.injectChange({{}, {}, {}, {s("b")}, false});
    f.scheduler.runDue();
    QCOMPARE(service->calls, 1);
    QCOMPARE(store.availability(), (QHash<QString, bool>{{s("a"), false}, {s("b"), true}}));

    store.stopObserving();
    f.library.injectChange({{}, {}, {}, {s("b")}, false});
    f.scheduler.runDue();
    QCOMPARE(service->calls, 1);
    QVERIFY(store.observedIdentifiers().isEmpty());
}

void AvailabilityTest::onlyChangesOfObservedAssetsRefresh_data()
{
    QTest::addColumn<QStringList>("observed");
    QTest::addColumn<PhotoLibraryChange>("change");
    QTest::addColumn<bool>("refreshes");
    const QStringList ab{s("a"), s("b")};
    QTest::newRow("added") << ab << PhotoLibraryChange{{s("x"), s("b")}, {}, {}, {}, false} << true;
    QTest::newRow("removed") << ab << PhotoLibraryChange{{}, {s("a")}, {}, {}, false} << true;
    QTest::newRow("modified") << ab << PhotoLibraryChange{{}, {}, {s("b")}, {}, false} << true;
    QTest::newRow("availability") << ab << PhotoLibraryChange{{}, {}, {}, {s("a")}, false} << true;
    QTest::newRow("others only") << ab << PhotoLibraryChange{{s("c")}, {s("d")}, {s("e")}, {s("f")}, false} << false;
    QTest::newRow("collections only") << ab << PhotoLibraryChange{{}, {}, {}, {}, true} << false;
    QTest::newRow("case differs") << ab << PhotoLibraryChange{{s("A")}, {}, {}, {}, false} << false;
    QTest::newRow("nothing observed") << QStringList() << PhotoLibraryChange{{s("a")}, {}, {}, {}, false} << false;
    QStringList many;
    QStringList files;
    for (int i = 0; i < 3000; ++i)
        many << QStringLiteral("Album/%1.jpg").arg(i);
    for (int i = 0; i < 20000; ++i)
        files << QStringLiteral("Import/%1.jpg").arg(i);
    QTest::newRow("large change, no observed file") << many << PhotoLibraryChange{files, {}, files, {}, false} << false;
    QTest::newRow("large change, last file observed")
        << many << PhotoLibraryChange{{}, files, {}, files + QStringList{s("Album/2999.jpg")}, false} << true;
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
    store.startObserving({s("A"), s("c"), s("f")});
    store.startObserving(observed);
    f.library.injectChange(change);
    f.scheduler.runDue();
    QCOMPARE(service->calls, refreshes ? 1 : 0);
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
    store.refresh({s("a"), s("b")});
    service->local = {{s("a"), true}};
    store.refresh({s("a")});
    f.scheduler.advance(200ms);
    QCOMPARE(store.isLocal(s("a")), QVariant(true));
    f.scheduler.advance(3s);
    QCOMPARE(store.isLocal(s("a")), QVariant(true));
    // What only the older refresh asked about still arrives.
    QCOMPARE(store.isLocal(s("b")), QVariant(false));
}

TAVRINO_TEST_MAIN(AvailabilityTest)
#include "tst_availability.moc"
