// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/AlbumBrowserService.h"
#include "library/AlbumSyncService.h"
#include "library/AwaitedAnswers.h"
#include "library/PlaylistItemSync.h"
#include "model/MediaItem.h"
#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "support/AssetBuilder.h"
#include "support/FakePhotoLibrary.h"
#include "support/TemporaryStore.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using namespace tavrino;
using namespace Qt::StringLiterals;

namespace {

// More than two steps' worth, so that the sync spans several turns.
constexpr int albumSize = int(PlaylistItemSync::itemsPerStep) * 2 + 40;

QString member(int i)
{
    return u"Album/IMG_%1.jpg"_s.arg(i, 4, 10, QLatin1Char('0'));
}

ModelContext::Options appLike()
{
    ModelContext::Options options;
    options.writeOnWorker = true;
    return options;
}

QCoro::Task<> keepResult(QCoro::Task<ServiceResult<SyncCounts>> task, std::optional<ServiceResult<SyncCounts>> &result)
{
    result = co_await std::move(task);
}

// A store with autosave and writes on a worker, as in the app, and an album of albumSize photos.
struct Fixture
{
    Fixture()
    {
        QStringList members;
        for (int i = 0; i < albumSize; ++i) {
            library.addAsset(test::AssetBuilder(member(i)));
            members << member(i);
        }
        library.addAlbum(u"album:gross"_s, u"Groß"_s, members);
    }

    // A playlist linked to the album, holding `outside` items the album does not have, stored.
    Playlist *linkedPlaylist(int outside)
    {
        QList<MediaItem *> items;
        for (int i = 0; i < outside; ++i)
            items << new MediaItem(QUuid::createUuid(), u"Anderswo/%1.jpg"_s.arg(i), MediaKind::photo, i);
        auto *playlist = new Playlist(u"Liste"_s, items, store.clock);
        playlist->setReferencedAlbumLocalIdentifier(u"album:gross"_s);
        store.context().insert(playlist);
        if (!store.context().save().succeeded())
            qFatal("the fixture playlist could not be saved");
        return playlist;
    }

    qint64 storedItems() const { return store.queryInteger(u"SELECT count(*) FROM MediaItem"_s); }
    // "album items + other items" as stored, read at one moment.
    QString stored() const
    {
        return store.queryText(u"SELECT (SELECT count(*) FROM MediaItem WHERE localIdentifier LIKE 'Album/%') || ' + ' "
                               "|| (SELECT count(*) FROM MediaItem WHERE localIdentifier NOT LIKE 'Album/%')"_s);
    }

    // Runs the sync of `playlist` to its end, as the app's event loop would. `betweenSteps` is
    // called between every two steps of the sync (while it holds the writes) for as long as it
    // returns true; `everyTurn` after every turn.
    std::optional<ServiceResult<SyncCounts>> sync(
        Playlist *playlist, const std::function<bool()> &betweenSteps, const std::function<void()> &everyTurn = [] {})
    {
        ModelContext &context = store.context();
        std::optional<ServiceResult<SyncCounts>> result;
        QCoro::Task<> running = keepResult(service.syncWithAlbum(playlist, context), result);
        // The steps are zero-delay sleeps on the fake scheduler: a probe scheduled during one runs
        // before the next. The first item the sync inserts or removes starts the probing.
        bool probing = false;
        std::function<void()> probe = [&] {
            if (context.writesHeld() && betweenSteps())
                store.scheduler.singleShot(Duration::zero(), &context, probe);
        };
        const auto startProbing = [&] {
            if (!probing && context.writesHeld()) {
                probing = true;
                store.scheduler.singleShot(Duration::zero(), &context, probe);
            }
        };
        QObject receiver;
        QObject::connect(&context, &ModelContext::objectInserted, &receiver, startProbing);
        QObject::connect(&context, &ModelContext::objectRemoved, &receiver, startProbing);
        for (int turns = 0; !result && turns < 1000; ++turns) {
            // Answers of the library's worker and of the store's writer come as events.
            if (AwaitedAnswers::count() > 0 || context.isWriting())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QCoreApplication::processEvents();
            store.scheduler.runDue();
            everyTurn();
        }
        return result;
    }

    const ModelContext::Options options = appLike();
    test::TemporaryStore store{ModelSchema::schema(), options};
    FakePhotoLibrary library{store.scheduler};
    AlbumBrowserService browser{library, store.scheduler};
    AlbumSyncService service{library, browser, store.clock};
};

} // namespace

class SyncInTurnsTest : public QObject
{
    Q_OBJECT

private slots:
    void saveDuringASyncStoresAllOrNothing_data();
    void saveDuringASyncStoresAllOrNothing();
    void playlistRemovedMidSyncTakesNothing_data();
    void playlistRemovedMidSyncTakesNothing();
    void editsBetweenStepsStand_data();
    void editsBetweenStepsStand();
};

void SyncInTurnsTest::saveDuringASyncStoresAllOrNothing_data()
{
    QTest::addColumn<QString>("save");
    QTest::addColumn<int>("outside");
    for (const QString &save : {u"autosave"_s, u"save in background"_s, u"save at once"_s}) {
        QTest::addRow("%s, into an empty playlist", qPrintable(save)) << save << 0;
        QTest::addRow("%s, dropping other items", qPrintable(save)) << save << albumSize;
    }
}

void SyncInTurnsTest::saveDuringASyncStoresAllOrNothing()
{
    QFETCH(QString, save);
    QFETCH(int, outside);
    Fixture fixture;
    ModelContext &context = fixture.store.context();
    Playlist *playlist = fixture.linkedPlaylist(outside);
    // An edit from before the sync has the automatic saving armed.
    playlist->setName(u"Liste 2"_s);
    const QString before = u"0 + %1"_s.arg(outside);
    const QString after = u"%1 + 0"_s.arg(albumSize);
    // The store holds the playlist as it was before the sync or as the whole sync left it.
    const auto check = [&] {
        const QString stored = fixture.stored();
        QVERIFY2(stored == before || stored == after, qPrintable(stored));
    };
    std::optional<QCoro::Task<StoreResult>> asked;
    bool saveCame = false;
    const auto betweenSteps = [&] {
        check();
        const qsizetype listed = playlist->items().size();
        if (saveCame || listed == 0 || listed >= albumSize)
            return true;
        // Mid-sync: part of the album is in the playlist.
        saveCame = true;
        if (save == u"autosave")
            fixture.store.clock.advance(fixture.options.autosaveLongestDelay * 2);
        else if (save == u"save in background")
            asked = context.saveInBackground();
        else
            [&] {
                // A save that cannot wait completes the sync and stores it whole.
                QVERIFY(context.save().succeeded());
                QCOMPARE(fixture.stored(), after);
            }();
        return true;
    };
    const auto result = fixture.sync(playlist, betweenSteps, check);

    QVERIFY(saveCame);
    QVERIFY(result && result->succeeded());
    QCOMPARE(result->value(), (SyncCounts{albumSize, outside}));
    if (asked)
        QVERIFY(QCoro::waitFor(*asked).succeeded());
    QVERIFY(!context.hasChanges());
    QCOMPARE(fixture.stored(), after);
    Playlist *stored = fixture.store.reopen().fetch<Playlist>().first();
    QCOMPARE(stored->name(), u"Liste 2"_s);
    QCOMPARE(stored->items().size(), albumSize);
}

void SyncInTurnsTest::playlistRemovedMidSyncTakesNothing_data()
{
    QTest::addColumn<int>("outside");
    QTest::addColumn<bool>("whileRemoving");
    QTest::newRow("while adding") << 1 << false;
    QTest::newRow("while removing the items it drops") << albumSize << true;
}

void SyncInTurnsTest::playlistRemovedMidSyncTakesNothing()
{
    QFETCH(int, outside);
    QFETCH(bool, whileRemoving);
    Fixture fixture;
    ModelContext &context = fixture.store.context();
    Playlist *playlist = fixture.linkedPlaylist(outside);
    bool removed = false;
    const auto betweenSteps = [&] {
        const qsizetype listed = playlist->items().size();
        const qsizetype known = context.fetch<MediaItem>().size();
        // Removing: the dropped items have left the list but not yet the context.
        const bool midway = whileRemoving ? known > listed : listed > outside && listed < albumSize;
        if (!midway)
            return true;
        context.remove(playlist);
        removed = true;
        return false;
    };
    const auto result = fixture.sync(playlist, betweenSteps);
    QVERIFY(removed);
    QVERIFY(result && !result->succeeded());
    QCOMPARE(result->error()->code, int(AlbumSyncService::noAlbumReference));
    QVERIFY(context.fetch<MediaItem>().isEmpty());
    QVERIFY(context.save().succeeded());
    QCOMPARE(fixture.storedItems(), 0);
    QCOMPARE(fixture.store.queryInteger(u"SELECT count(*) FROM Playlist"_s), 0);
}

void SyncInTurnsTest::editsBetweenStepsStand_data()
{
    QTest::addColumn<bool>("removeAlbumItem");
    QTest::addColumn<bool>("addOtherItem");
    QTest::newRow("an album item removed") << true << false;
    QTest::newRow("an item from elsewhere added") << false << true;
    QTest::newRow("both") << true << true;
}

// The playlist holds half the album backwards and items from elsewhere, so the sync drops, adds
// and renumbers over several steps each and reorders; the edit comes between two steps, once for
// every pair of steps in turn. Whenever it comes, the removed item stays out, and no item is left
// in the store outside the list.
void SyncInTurnsTest::editsBetweenStepsStand()
{
    QFETCH(bool, removeAlbumItem);
    QFETCH(bool, addOtherItem);
    QList<AssetEntry> entries;
    for (int i = 0; i < albumSize; ++i)
        entries.append({member(i), MediaKind::photo});
    for (int editAfter = 0;; ++editAfter) {
        Fixture fixture;
        ModelContext &context = fixture.store.context();
        Playlist *playlist = fixture.linkedPlaylist(40);
        for (int i = albumSize - 1; i >= 0; i -= 2) {
            auto *item = new MediaItem(QUuid::createUuid(), member(i), MediaKind::photo, albumSize - i);
            item->setPlaylist(playlist);
            context.insert(item);
        }
        QVERIFY(context.save().succeeded());
        PlaylistItemSync sync(*playlist, entries, context);
        int steps = 0;
        MediaItem *removed = nullptr;
        MediaItem *added = nullptr;
        bool more = true;
        while (more) {
            if (steps++ == editAfter) {
                if (removeAlbumItem) {
                    const QList<MediaItem *> items = playlist->items();
                    const auto found = std::find_if(items.begin(), items.end(), [](const MediaItem *item) {
                        return item->localIdentifier() == member(1);
                    });
                    if (found != items.end()) {
                        removed = *found;
                        context.remove(removed);
                    }
                }
                if (addOtherItem) {
                    added = new MediaItem(QUuid::createUuid(), u"Anderswo/neu.jpg"_s, MediaKind::photo, 100000);
                    added->setPlaylist(playlist);
                    context.insert(added);
                }
            }
            more = sync.step();
        }
        const QList<MediaItem *> items = playlist->items();
        if (removed)
            QVERIFY2(!items.contains(removed), qPrintable(u"edit after step %1"_s.arg(editAfter)));
        for (MediaItem *item : context.fetch<MediaItem>())
            QVERIFY2(items.contains(item),
                     qPrintable(u"edit after step %1: %2 left outside the list"_s.arg(editAfter).arg(
                         item->localIdentifier())));
        // Each album item once, in the album's order and before anything else, the removed one
        // only when the sync brought it back; the orders rise along the list.
        QStringList expected;
        for (int i = 0; i < albumSize; ++i) {
            if (!(removed && i == 1 && items.size() > 1 && items[1]->localIdentifier() != member(1)))
                expected << member(i);
        }
        if (added && items.contains(added))
            expected << added->localIdentifier();
        QStringList identifiers;
        for (qsizetype i = 0; i < items.size(); ++i) {
            QVERIFY(!items[i]->isDeleted());
            QVERIFY(i == 0 || items[i]->order() > items[i - 1]->order());
            identifiers << items[i]->localIdentifier();
        }
        QCOMPARE(identifiers, expected);
        if (editAfter >= steps)
            break;
    }
}

TAVRINO_TEST_MAIN(SyncInTurnsTest)
#include "tst_syncinturns.moc"
