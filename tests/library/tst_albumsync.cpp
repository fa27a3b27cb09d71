// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/AlbumBrowserService.h"
#include "library/AlbumSyncService.h"
#include "model/MediaItem.h"
#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "platform/photos/FolderLibraryHarness.h"
#include "support/AssetBuilder.h"
#include "support/FakePhotoLibrary.h"
#include "support/TaskRunner.h"
#include "support/TemporaryStore.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QtTest>

using namespace tavrino;
using namespace Qt::StringLiterals;
using test::AssetBuilder;

namespace {

// Items in stored sequence as "identifier@order" with the kind when it is not a photo.
QString describe(const Playlist &playlist)
{
    QStringList parts;
    // Nothing is sorted here: the sequence is the one items() returns, so an item in the wrong
    // place shows up even when its order value is right.
    for (const MediaItem *item : playlist.items()) {
        QString part = QStringLiteral("%1@%2").arg(item->localIdentifier()).arg(item->order());
        // Photos stay unmarked to keep the expected texts short, such as "A@0 B@1:livePhoto".
        if (item->kindRawValue() != u"photo")
            part += QLatin1Char(':') + item->kindRawValue();
        parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

// "A2 C0 X1" -> items A (order 2), C (order 0), X (order 1).
QList<MediaItem *> itemsFrom(const QString &spec)
{
    QList<MediaItem *> items;
    // The identifier is exactly one letter and everything after it is the order, so "A-5" is A
    // with order -5 and "B9000000000" needs the 64-bit conversion. An empty text gives no items.
    for (const QString &part : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        items << new MediaItem(QUuid::createUuid(), part.left(1), MediaKind::photo, part.mid(1).toLongLong());
    return items;
}

// "A B=video" -> entries A (photo), B (video).
QList<AssetEntry> entriesFrom(const QString &spec)
{
    QList<AssetEntry> entries;
    for (const QString &part : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList fields = part.split(QLatin1Char('='));
        // The text after the equals sign must be a raw value that mediaKindFromRawValue knows,
        // since its result is dereferenced unchecked.
        entries.append({fields[0], fields.size() > 1 ? *mediaKindFromRawValue(fields[1]) : MediaKind::photo});
    }
    return entries;
}

Playlist *playlistIn(test::TemporaryStore &store)
{
    // Meant for stores with a single playlist. After a reopen() the tests fetch the playlist
    // through this again instead of using the earlier pointer.
    const QList<Playlist *> playlists = store.context().fetch<Playlist>();
    return playlists.isEmpty() ? nullptr : playlists.first();
}

// A finished sync fills exactly one of the two fields. Both stay empty when runTask gives no
// result, so a check for counts or for an error fails in that case as well.
struct SyncRun
{
    std::optional<SyncCounts> counts;
    std::optional<ServiceError> error;
};

// Runs the coroutine to its end on the given scheduler. That must be the one the library and the
// browser were built with, which is the harness's for the folder library and the store's for the
// fake.
SyncRun sync(AlbumSyncService &service, Playlist *playlist, ModelContext &context, test::FakeScheduler &scheduler)
{
    const auto result = test::runTask(service.syncWithAlbum(playlist, context), scheduler);
    if (!result)
        return {};
    if (result->succeeded())
        return {result->value(), std::nullopt};
    return {std::nullopt, result->error()};
}

} // namespace

class AlbumSyncTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void syncItemsMatchesEntries_data();
    void syncItemsMatchesEntries();
    void syncKeepsItemsAndTheirIds();
    void applyAlbumOrderKeepsOtherItemsLast();
    void applyAlbumOrderSavesWhenAlreadyInOrder();
    void failuresChangeNothing_data();
    void failuresChangeNothing();
    void referenceIsExact_data();
    void referenceIsExact();
    void syncsSmartAlbums();
    void failedSaveRollsBack();
    void folderLibraryAlbumSyncsAndFollowsRemovals();
    void folderLibraryTellsNamesApartByTrailingBlanks();
    void folderLibraryFailuresKeepThePlaylist_data();
    void folderLibraryFailuresKeepThePlaylist();
    void albumMadeAfterTheTreeLoadSyncs();
    void playlistDeletedWhileTheAlbumIsReadTakesNothing();

private:
    Playlist *linkedPlaylist(const QString &reference, const QString &items);

    // Each object below uses the ones above it: the library takes the store's scheduler, the
    // browser the library, and the service library, browser and the store's clock. Keep this order
    // when adding a member.
    std::unique_ptr<test::TemporaryStore> m_store;
    std::unique_ptr<FakePhotoLibrary> m_library;
    std::unique_ptr<AlbumBrowserService> m_browser;
    std::unique_ptr<AlbumSyncService> m_service;
};

void AlbumSyncTest::init()
{
    m_store = std::make_unique<test::TemporaryStore>(ModelSchema::schema());
    m_library = std::make_unique<FakePhotoLibrary>(m_store->scheduler);
    const QDateTime day(QDate(2024, 5, 1), QTime(10, 0), QTimeZone("Europe/Berlin"));
    // The creation dates run X, B, C, A and so differ from the album's A, B, C. A sync that sorted
    // by date instead of keeping the album's sequence would be noticed.
    m_library->addAsset(AssetBuilder(u"A"_s).created(day.addDays(3)).favorite());
    m_library->addAsset(AssetBuilder(u"B"_s).created(day.addDays(1)).subtypes(MediaSubtype::photoLive));
    m_library->addAsset(AssetBuilder(u"C"_s).video().created(day.addDays(2)).favorite());
    m_library->addAsset(AssetBuilder(u"X"_s).created(day));
    m_library->addAlbum(u"album:ABC"_s, u"ABC"_s, {u"A"_s, u"B"_s, u"C"_s});
    // The tree is not loaded here, nor by the tests that use this browser; a sync has to find its
    // album without a prior loadAlbums().
    m_browser = std::make_unique<AlbumBrowserService>(*m_library, m_store->scheduler);
    m_service = std::make_unique<AlbumSyncService>(*m_library, *m_browser, m_store->clock);
}

// Runs after each test function and data row, failed ones included. The objects go in the reverse
// of their construction, so none outlives something it refers to.
void AlbumSyncTest::cleanup()
{
    m_service.reset();
    m_browser.reset();
    m_library.reset();
    m_store.reset();
}

// Returns a playlist that is already saved, so tests can treat any later hasChanges() as the work
// of the service and can expect the rows to exist in the database.
Playlist *AlbumSyncTest::linkedPlaylist(const QString &reference, const QString &items)
{
    auto *playlist = new Playlist(QStringLiteral("Liste"), itemsFrom(items), m_store->clock);
    // A null reference leaves the playlist unlinked. The test is for null and not for empty, so a
    // reference made of blanks is still set.
    if (!reference.isNull())
        playlist->setReferencedAlbumLocalIdentifier(reference);
    m_store->context().insert(playlist);
    // QVERIFY returns without a value and so cannot be used in a function that returns a pointer;
    // a broken fixture ends the program instead.
    if (!m_store->context().save().succeeded())
        qFatal("the fixture playlist could not be saved");
    return playlist;
}

void AlbumSyncTest::syncItemsMatchesEntries_data()
{
    QTest::addColumn<QString>("entries");
    QTest::addColumn<QString>("items");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("result");
    // X is not in the album and A3 is the second A, which makes 2 removed; B is the 1 added. A2 is
    // kept over A3 because its order is lower, and the rest is renumbered from 0.
    QTest::newRow("gone, duplicate and new") << u"A B C"_s << u"A2 C0 X1 A3"_s << 1 << 2 << u"A@0 B@1 C@2"_s;
    // With equal orders it does not matter which A stays, only that one does, and that its order
    // moves from 1 to 0.
    QTest::newRow("duplicates on equal order") << u"A"_s << u"A1 A1 A1"_s << 0 << 2 << u"A@0"_s;
    // Moved items count neither as added nor as removed, so a sync can report zeros and still have
    // changed the playlist.
    QTest::newRow("hand-made order undone") << u"A B C"_s << u"C0 B1 A2"_s << 0 << 0 << u"A@0 B@1 C@2"_s;
    // An album without entries is a valid state and clears the playlist; it is not treated as an
    // error.
    QTest::newRow("empty album empties") << QString() << u"A0 B1"_s << 0 << 2 << QString();
    // Three entries but two additions: the second A is a duplicate, and its kind, photo, does not
    // override the earlier video.
    QTest::newRow("first kind of an identifier wins") << u"A=video A B"_s << QString() << 2 << 0 << u"A@0:video B@1"_s;
    // The existing item is kept and takes over the new kind, again without showing in the counts.
    QTest::newRow("changed kind is refreshed") << u"B=livePhoto"_s << u"B7"_s << 0 << 0 << u"B@0:livePhoto"_s;
    // Orders below zero or beyond 32 bits are legal input and come out as plain positions.
    QTest::newRow("negative and large orders") << u"B A"_s << u"A-5 B9000000000"_s << 0 << 0 << u"B@0 A@1"_s;
}

void AlbumSyncTest::syncItemsMatchesEntries()
{
    QFETCH(QString, entries);
    QFETCH(QString, items);
    QFETCH(int, added);
    QFETCH(int, removed);
    QFETCH(QString, result);
    // No album is linked, because syncItems gets its entries directly and neither the library nor
    // the reference takes part.
    Playlist *playlist = linkedPlaylist(QString(), items);
    const SyncCounts counts = AlbumSyncService::syncItems(*playlist, entriesFrom(entries), m_store->context());
    QCOMPARE(counts, (SyncCounts{added, removed}));
    QCOMPARE(describe(*playlist), result);
    // syncItems leaves saving to its caller, so the result is checked once in memory and once more
    // after the save.
    QVERIFY(m_store->context().save().succeeded());
    QCOMPARE(describe(*playlistIn(*m_store)), result);
    // Removed items must also vanish as rows; an item merely detached from the playlist would make
    // this count too high.
    QCOMPARE(m_store->queryInteger(QStringLiteral("SELECT count(*) FROM MediaItem")), qint64(playlist->items().size()));
}

void AlbumSyncTest::syncKeepsItemsAndTheirIds()
{
    Playlist *playlist = linkedPlaylist(u"album:ABC"_s, u"A2 C0 X1 A3"_s);
    // A copy of the list, in the sequence A2, C0, X1, A3. The last two are removed by the sync, so
    // only the first two pointers may be read afterwards.
    const QList<MediaItem *> before = playlist->items();
    // Time has to move, otherwise an updatedAt left untouched would equal now() and pass.
    m_store->clock.advance(std::chrono::minutes(5));
    const SyncRun run = sync(*m_service, playlist, m_store->context(), m_store->scheduler);
    QCOMPARE(run.counts, std::optional(SyncCounts{1, 2}));
    QCOMPARE(describe(*playlist), u"A@0 B@1:livePhoto C@2:video"_s);
    // The A with the lower order and C survive as the same rows.
    QCOMPARE(playlist->items().at(0)->id(), before.at(0)->id());
    // C was second in the old list and is third in the new one.
    QCOMPARE(playlist->items().at(2)->id(), before.at(1)->id());
    QCOMPARE(playlist->updatedAt(), m_store->clock.now());
    // syncWithAlbum saves by itself, unlike syncItems.
    QVERIFY(!m_store->context().hasChanges());
}

void AlbumSyncTest::applyAlbumOrderKeepsOtherItemsLast()
{
    Playlist *playlist = linkedPlaylist(u"album:ABC"_s, u"X0 C1 Y2 A3"_s);
    const auto result = test::runTask(m_service->applyAlbumOrder(playlist, m_store->context()), m_store->scheduler);
    QVERIFY(result && result->succeeded());
    // The target is A0 C1 X2 Y3. A, X and Y get a new order while C already has 1, hence 3. B is
    // in the album but not in the playlist and is not added, since only a sync brings in items.
    QCOMPARE(result->value(), 3);
    QCOMPARE(describe(*playlist), u"A@0 C@1 X@2 Y@3"_s);
    QVERIFY(!m_store->context().hasChanges());
}

void AlbumSyncTest::applyAlbumOrderSavesWhenAlreadyInOrder()
{
    Playlist *playlist = linkedPlaylist(u"album:ABC"_s, u"A0 B1 C2"_s);
    m_store->clock.advance(std::chrono::hours(1));
    const auto result = test::runTask(m_service->applyAlbumOrder(playlist, m_store->context()), m_store->scheduler);
    QVERIFY(result && result->succeeded());
    // Nothing moved, yet the call still stamps updatedAt and saves, as the lines below require.
    QCOMPARE(result->value(), 0);
    QCOMPARE(playlist->updatedAt(), m_store->clock.now());
    QVERIFY(!m_store->context().hasChanges());
    // Read back from the database, which shows that the new time was stored and not only set in
    // memory.
    QCOMPARE(m_store->reopen().fetch<Playlist>().first()->updatedAt(), m_store->clock.now());
}

void AlbumSyncTest::failuresChangeNothing_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<LibraryState>("state");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    const QString noReference = u"Keine Album-Referenz gesetzt"_s;
    const QString unavailable = u"Mediathek nicht verfügbar"_s;
    QTest::newRow("no reference") << QString() << LibraryState::ready << 1 << noReference;
    // A reference of nothing but white space counts as not set and gives code 1, whereas blanks
    // around a real identifier make it an unknown album with code 2.
    QTest::newRow("blank reference") << u" \t\n "_s << LibraryState::ready << 1 << noReference;
    QTest::newRow("unknown album") << u"album:Weg"_s << LibraryState::ready << 2 << u"Album nicht gefunden"_s;
    // The test adds this folder to the library, so the identifier exists. It still fails like an
    // unknown one because a folder cannot be synced.
    QTest::newRow("a folder") << u"folder:ABC"_s << LibraryState::ready << 2 << u"Album nicht gefunden"_s;
    QTest::newRow("library unavailable") << u"album:ABC"_s << LibraryState::unavailable << 3 << unavailable;
    // An index that is still being built is reported like an absent library, so that a half-read
    // album cannot empty the playlist.
    QTest::newRow("first index building") << u"album:ABC"_s << LibraryState::indexing << 3 << unavailable;
}

void AlbumSyncTest::failuresChangeNothing()
{
    QFETCH(QString, reference);
    QFETCH(LibraryState, state);
    QFETCH(int, code);
    QFETCH(QString, message);
    m_library->addFolder(u"folder:ABC"_s, u"ABC"_s);
    m_library->setState(state);
    Playlist *playlist = linkedPlaylist(reference, u"X0 A1"_s);
    // Taken before the clock moves on, so any write to updatedAt during the two failing calls
    // shows up as a difference.
    const QDateTime updatedAt = playlist->updatedAt();
    m_store->clock.advance(std::chrono::minutes(1));

    const SyncRun run = sync(*m_service, playlist, m_store->context(), m_store->scheduler);
    // Compares domain, code and message in one go.
    QCOMPARE(run.error, std::optional(ServiceError{u"AlbumSyncService"_s, code, message}));
    // Both operations must refuse with the same code, whichever is called first.
    const auto order = test::runTask(m_service->applyAlbumOrder(playlist, m_store->context()), m_store->scheduler);
    QVERIFY(order && !order->succeeded());
    QCOMPARE(order->error()->code, code);
    QCOMPARE(describe(*playlist), u"X@0 A@1"_s);
    QCOMPARE(playlist->updatedAt(), updatedAt);
    QVERIFY(!m_store->context().hasChanges());
}

void AlbumSyncTest::referenceIsExact_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("synced");
    QTest::addColumn<int>("code");
    // Code 0 means success here; the other rows expect 2, album not found.
    QTest::newRow("trailing blank") << u"album:Urlaub "_s << u"A@0"_s << 0;
    QTest::newRow("without the blank") << u"album:Urlaub"_s << u"B@0:livePhoto C@1:video"_s << 0;
    QTest::newRow("leading blank") << u" album:Urlaub"_s << QString() << 2;
    QTest::newRow("line break") << u"album:Urlaub\n"_s << QString() << 2;
    // The album:ABC from init() does exist, so trimming the reference would find it and break this
    // row.
    QTest::newRow("blanks around a known album") << u"\n  album:ABC \t"_s << QString() << 2;
}

// An identifier is found as it stands, never trimmed onto a neighbour with a similar name.
void AlbumSyncTest::referenceIsExact()
{
    QFETCH(QString, reference);
    QFETCH(QString, synced);
    QFETCH(int, code);
    // Two albums that differ only in the final blank, with different contents, so the resulting
    // items reveal which one was used.
    m_library->addAlbum(u"album:Urlaub "_s, u"Urlaub "_s, {u"A"_s});
    m_library->addAlbum(u"album:Urlaub"_s, u"Urlaub"_s, {u"B"_s, u"C"_s});
    Playlist *playlist = linkedPlaylist(reference, u"X0"_s);

    const SyncRun run = sync(*m_service, playlist, m_store->context(), m_store->scheduler);
    // Run after the sync on the same playlist. Where the sync succeeded the items are already in
    // album order, and this call must leave them as they are.
    const auto order = test::runTask(m_service->applyAlbumOrder(playlist, m_store->context()), m_store->scheduler);
    QVERIFY(order);
    // The failing rows end here; they have no synced text to compare, only the untouched X.
    if (code != 0) {
        QVERIFY(run.error);
        QCOMPARE(run.error->code, code);
        QVERIFY(!order->succeeded());
        QCOMPARE(order->error()->code, code);
        QCOMPARE(describe(*playlist), u"X@0"_s);
        return;
    }
    QVERIFY(!run.error);
    QVERIFY(order->succeeded());
    QCOMPARE(describe(*playlist), synced);
}

void AlbumSyncTest::syncsSmartAlbums()
{
    // B is neither a favourite nor a stranger to the library: it has to go because the smart album
    // does not list it, while A and C are the 2 added.
    Playlist *playlist = linkedPlaylist(u"smart:favorites"_s, u"B0"_s);
    QCOMPARE(sync(*m_service, playlist, m_store->context(), m_store->scheduler).counts,
             std::optional(SyncCounts{2, 1}));
    // Smart albums are in creation-date order.
    QCOMPARE(describe(*playlist), u"C@0:video A@1"_s);
}

void AlbumSyncTest::failedSaveRollsBack()
{
    // The same start as in the successful sync, which has to add B. That insert is what makes the
    // save fail, after items have already been removed and renumbered in memory.
    Playlist *playlist = linkedPlaylist(u"album:ABC"_s, u"A2 C0 X1 A3"_s);
    const QString before = describe(*playlist);
    QStringList idsBefore;
    for (const MediaItem *item : playlist->items())
        idsBefore << item->id().toString();
    const QDateTime updatedAt = playlist->updatedAt();
    // A separate handle on the database, used to plant the fault beneath the model layer.
    SqliteDatabase raw = m_store->raw();
    // execute() hands back an error if there is one, so the negation means that the trigger was
    // created.
    QVERIFY(!raw.execute(
        QStringLiteral("CREATE TRIGGER fail BEFORE INSERT ON MediaItem BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    m_store->clock.advance(std::chrono::minutes(1));

    const SyncRun run = sync(*m_service, playlist, m_store->context(), m_store->scheduler);
    QVERIFY(run.error);
    // The error of the save is passed through with its own domain instead of being turned into one
    // of the service's codes.
    QCOMPARE(run.error->domain, u"ModelContext"_s);
    QVERIFY(run.error->message.contains(u"disk full"_s));
    QCOMPARE(describe(*playlist), before);
    QStringList idsAfter;
    for (const MediaItem *item : playlist->items())
        idsAfter << item->id().toString();
    // Equal texts are not enough: the items removed by the failed sync must be back under their
    // old ids, not as new copies.
    QCOMPARE(idsAfter, idsBefore);
    QCOMPARE(playlist->updatedAt(), updatedAt);

    QVERIFY(!raw.execute(QStringLiteral("DROP TRIGGER fail")));
    // With the trigger gone this save would go through if parts of the failed sync were still
    // pending. The stored playlist must nevertheless stay as it was.
    QVERIFY(m_store->context().save().succeeded());
    QCOMPARE(describe(*playlistIn(*m_store)), before);
    Playlist *reloaded = m_store->reopen().fetch<Playlist>().first();
    QCOMPARE(describe(*reloaded), before);
}

void AlbumSyncTest::folderLibraryAlbumSyncsAndFollowsRemovals()
{
    test::FolderLibraryHarness harness;
    const QDateTime taken(QDate(2024, 5, 20), QTime(9, 0), Qt::UTC);
    // All files share one capture time and are created out of order, so the expected A, B, C has
    // to come from their names.
    for (const QString &name : {u"Reise/C.jpg"_s, u"Reise/A.jpg"_s, u"Reise/B.jpg"_s, u"Andere/X.jpg"_s})
        harness.tree.photo(name, {.dateTimeOriginal = taken});
    FolderPhotoLibrary &library = harness.openScanned();
    AlbumBrowserService browser(library, harness.scheduler);
    AlbumSyncService service(library, browser, harness.clock);

    test::TemporaryStore store(ModelSchema::schema());
    auto *created = new Playlist(u"Reise"_s, {}, store.clock);
    created->setReferencedAlbumLocalIdentifier(u"album:Reise"_s);
    // The same pattern as in the fake library: C stays, the A with order 2 wins over the one with
    // 3, and X belongs to another album.
    for (const QString &item : {u"Reise/A.jpg@2"_s, u"Reise/C.jpg@0"_s, u"Andere/X.jpg@1"_s, u"Reise/A.jpg@3"_s}) {
        const QStringList fields = item.split(QLatin1Char('@'));
        (new MediaItem(QUuid::createUuid(), fields[0], MediaKind::photo, fields[1].toLongLong()))->setPlaylist(created);
    }
    store.context().insert(created);
    QVERIFY(store.context().save().succeeded());

    // Reopened so that the sync works on a playlist read from disk; the pointer in created is not
    // used from here on.
    store.reopen();
    Playlist *playlist = playlistIn(store);
    QVERIFY(playlist);
    // B is new; X and the second A go.
    QCOMPARE(sync(service, playlist, store.context(), harness.scheduler).counts, std::optional(SyncCounts{1, 2}));
    store.reopen();
    QCOMPARE(describe(*playlistIn(store)), u"Reise/A.jpg@0 Reise/B.jpg@1 Reise/C.jpg@2"_s);

    // Emptied in the library after the tree was loaded: the album is still there, with nothing.
    for (const QString &name : {u"Reise/A.jpg"_s, u"Reise/B.jpg"_s, u"Reise/C.jpg"_s})
        QVERIFY(QFile::remove(harness.tree.path(name)));
    // The library learns of the deleted files through this scan. The folder itself remains, so the
    // album is found and empties the playlist; deleting the folder too would end in code 2 and
    // keep the items.
    harness.rescan();
    playlist = playlistIn(store);
    QCOMPARE(sync(service, playlist, store.context(), harness.scheduler).counts, std::optional(SyncCounts{0, 3}));
    store.reopen();
    QCOMPARE(describe(*playlistIn(store)), QString());
}

void AlbumSyncTest::folderLibraryTellsNamesApartByTrailingBlanks()
{
    test::FolderLibraryHarness harness;
    const QDateTime taken(QDate(2024, 5, 20), QTime(9, 0), Qt::UTC);
    for (const QString &name : {u"Urlaub /b.jpg"_s, u"Urlaub /a.jpg"_s, u"Urlaub/x.jpg"_s})
        harness.tree.photo(name, {.dateTimeOriginal = taken});
    FolderPhotoLibrary &library = harness.openScanned();
    AlbumBrowserService browser(library, harness.scheduler);
    QVERIFY(test::runTask(browser.loadAlbums(), harness.scheduler));
    QStringList albums;
    for (const AlbumInfo &album : AlbumBrowserService::flattenAlbums(browser.albumTree()))
        albums << album.id + QLatin1Char('|') + album.title;
    albums.sort();
    // The bar marks where the identifier ends and so shows the trailing blank, which also sorts
    // before the bar.
    QCOMPARE(albums, (QStringList{u"album:Urlaub |Urlaub "_s, u"album:Urlaub|Urlaub"_s}));
    AlbumSyncService service(library, browser, harness.clock);

    test::TemporaryStore store(ModelSchema::schema());
    // Starts with the photo of the neighbouring folder. Linking by a trimmed name would keep
    // x.jpg, and the counts 2 and 1 would not come out.
    auto *playlist = new Playlist(
        u"Urlaub "_s, {new MediaItem(QUuid::createUuid(), u"Urlaub/x.jpg"_s, MediaKind::photo, 0)}, store.clock);
    playlist->setReferencedAlbumLocalIdentifier(u"album:Urlaub "_s);
    store.context().insert(playlist);
    QVERIFY(store.context().save().succeeded());

    QCOMPARE(sync(service, playlist, store.context(), harness.scheduler).counts, std::optional(SyncCounts{2, 1}));
    QCOMPARE(describe(*playlist), u"Urlaub /a.jpg@0 Urlaub /b.jpg@1"_s);
    // Swaps the two orders: 1 - 0 is 1 and 1 - 1 is 0. Both items then have to move back, which
    // gives the 2 below.
    for (MediaItem *item : playlist->items())
        item->setOrder(1 - item->order());
    const auto order = test::runTask(service.applyAlbumOrder(playlist, store.context()), harness.scheduler);
    QVERIFY(order && order->succeeded());
    QCOMPARE(order->value(), 2);
    store.reopen();
    QCOMPARE(describe(*playlistIn(store)), u"Urlaub /a.jpg@0 Urlaub /b.jpg@1"_s);
}

void AlbumSyncTest::folderLibraryFailuresKeepThePlaylist_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("code");
    // The expected codes separate an album that is gone for good, 2, from a library that cannot
    // answer at the moment, 3. In both cases the playlist must survive.
    QTest::newRow("album folder deleted") << u"delete album"_s << 2;
    QTest::newRow("library folder gone") << u"move root"_s << 3;
    QTest::newRow("first index building") << u"new index"_s << 3;
}

void AlbumSyncTest::folderLibraryFailuresKeepThePlaylist()
{
    QFETCH(QString, change);
    QFETCH(int, code);
    test::FolderLibraryHarness harness;
    const QDateTime taken(QDate(2024, 5, 20), QTime(9, 0), Qt::UTC);
    for (const QString &name : {u"Reise/A.jpg"_s, u"Reise/B.jpg"_s})
        harness.tree.photo(name, {.dateTimeOriginal = taken});
    FolderPhotoLibrary *library = &harness.openScanned();
    auto browser = std::make_unique<AlbumBrowserService>(*library, harness.scheduler);
    QVERIFY(test::runTask(browser->loadAlbums(), harness.scheduler));

    test::TemporaryStore store(ModelSchema::schema());
    auto *playlist = new Playlist(
        u"Reise"_s, {new MediaItem(QUuid::createUuid(), u"Reise/A.jpg"_s, MediaKind::photo, 0)}, store.clock);
    playlist->setReferencedAlbumLocalIdentifier(u"album:Reise"_s);
    store.context().insert(playlist);
    QVERIFY(store.context().save().succeeded());

    QTemporaryDir elsewhere;
    if (change == u"delete album") {
        QVERIFY(QDir(harness.tree.path(u"Reise"_s)).removeRecursively());
        harness.rescan();
    } else if (change == u"move root") {
        // Renames the whole library folder, so the scan that follows finds no root rather than an
        // empty one. Mistaking the two would clear the playlist.
        QVERIFY(QDir().rename(harness.libraryDir.path(), elsewhere.path() + QStringLiteral("/moved")));
        harness.rescan();
    } else {
        // Without its index file the library opened next knows no albums until its first scan is
        // done.
        QFile::remove(harness.cacheDir.path() + QStringLiteral("/index.sqlite"));
        library = &harness.open();
        library->setLibraryRoot(harness.libraryDir.path());
        // The browser made above belongs to the library opened earlier, so the new library needs
        // its own.
        browser = std::make_unique<AlbumBrowserService>(*library, harness.scheduler);
    }
    // Created only after the change, because the branch above may have replaced both library and
    // browser.
    AlbumSyncService service(*library, *browser, harness.clock);
    const SyncRun run = sync(service, playlist, store.context(), harness.scheduler);
    QVERIFY(run.error);
    QCOMPARE(run.error->code, code);
    QCOMPARE(describe(*playlist), u"Reise/A.jpg@0"_s);
    QVERIFY(!store.context().hasChanges());
    if (change == u"new index") {
        // The sync ran without waiting for the first scan. It is allowed to finish here, before
        // the harness and its folders are torn down; a scan that is already over needs no wait.
        QSignalSpy finished(library, &FolderPhotoLibrary::scanFinished);
        if (library->isScanning())
            QVERIFY(finished.wait(60000));
    }
}

void AlbumSyncTest::albumMadeAfterTheTreeLoadSyncs()
{
    test::FolderLibraryHarness harness;
    const QDateTime taken(QDate(2024, 5, 20), QTime(9, 0), Qt::UTC);
    harness.tree.photo(u"Alt/a.jpg"_s, {.dateTimeOriginal = taken});
    FolderPhotoLibrary &library = harness.openScanned();
    AlbumBrowserService browser(library, harness.scheduler);
    // Loads the tree while only Alt exists, so the album Neu is certainly not in it.
    QVERIFY(test::runTask(browser.loadAlbums(), harness.scheduler));

    harness.tree.photo(u"Neu/n1.jpg"_s, {.dateTimeOriginal = taken});
    harness.tree.photo(u"Neu/n2.jpg"_s, {.dateTimeOriginal = taken});
    harness.rescan();
    test::TemporaryStore store(ModelSchema::schema());
    auto *playlist = new Playlist(u"Neu"_s, {}, store.clock);
    playlist->setReferencedAlbumLocalIdentifier(u"album:Neu"_s);
    // Inserted but not saved: the sync meets a playlist that has no stored row yet and has to cope
    // with it.
    store.context().insert(playlist);
    AlbumSyncService service(library, browser, harness.clock);
    // The sync follows the scan directly, with no explicit reload, and must still find the new
    // album.
    QCOMPARE(sync(service, playlist, store.context(), harness.scheduler).counts, std::optional(SyncCounts{2, 0}));
    QCOMPARE(describe(*playlist), u"Neu/n1.jpg@0 Neu/n2.jpg@1"_s);
}

void AlbumSyncTest::playlistDeletedWhileTheAlbumIsReadTakesNothing()
{
    Playlist *playlist = linkedPlaylist(u"album:ABC"_s, u"X0"_s);
    // The call starts at once and is suspended while the album is read, which leaves room to
    // delete the playlist in between.
    QCoro::Task<ServiceResult<SyncCounts>> running = m_service->syncWithAlbum(playlist, m_store->context());
    m_store->context().remove(playlist);
    const auto result = test::runTask(std::move(running), m_store->scheduler);
    QVERIFY(result && !result->succeeded());
    // A deleted playlist is reported like one without a reference.
    QCOMPARE(result->error()->code, int(AlbumSyncService::noAlbumReference));
    // Neither the old X nor the items of the album may be left behind without a playlist.
    QVERIFY(m_store->context().fetch<MediaItem>().isEmpty());
}

TAVRINO_TEST_MAIN(AlbumSyncTest)
#include "tst_albumsync.moc"
