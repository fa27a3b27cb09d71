// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/MediaItem.h"
#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TemporaryStore.h"
#include "support/TestEnvironment.h"

#include <QtTest>

#include <qcorotask.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <tuple>

using namespace std::chrono_literals;
using namespace tavrino;
using namespace Qt::StringLiterals;

namespace {

// Tests how a ModelContext writes changes to its SQLite store, both through save() and through
// saveInBackground() on a worker. The tests store the playlist "Reise" with items a and b, change
// it, and let the next write succeed, fail or wait. Failures come from a trigger in the database
// or from a limit on the file size. Success is judged by comparing the text of describe() in
// memory with that of the reopened store, so a change that is lost, doubled or out of order shows
// up.
ModelContext::Options onWorker(bool autosave)
{
    ModelContext::Options options;
    options.autosave = autosave;
    options.writeOnWorker = true;
    return options;
}

// The UUID is new on each call, so describe() and the expected texts tell items apart by the
// identifier alone.
MediaItem *newItem(const QString &identifier)
{
    return new MediaItem(QUuid::createUuid(), identifier, MediaKind::photo, 0);
}

// Every playlist by name with its items in stored sequence: "Reise: a b | Zweite: c".
QString describe(ModelContext &context)
{
    QStringList playlists;
    for (const Playlist *playlist : context.fetch<Playlist>()) {
        QStringList items;
        for (const MediaItem *item : playlist->items())
            items << item->localIdentifier();
        // A playlist without items still leaves its name, colon and space, as in "Neu: ".
        playlists << playlist->name() + u": "_s + items.join(QLatin1Char(' '));
    }
    // Only the playlists are sorted, which frees the text from the order fetch() returns. Items
    // keep theirs, so a lost reversal still shows as "a b" instead of "b a".
    playlists.sort();
    return playlists.join(u" | "_s);
}

// The trigger is part of the database schema, so it stops inserts from whichever connection makes
// them. Updates and inserts in other tables still work: with "MediaItem" a rename would go through
// on its own, and the tests use that to see whether a write is stored as a whole.
void failInsertsInto(test::TemporaryStore &store, const QString &table)
{
    SqliteDatabase raw = store.raw();
    QVERIFY(!raw.execute(
        u"CREATE TRIGGER fail BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s.arg(table)));
}

// The trigger has one fixed name, so only one table can be failing at a time, and each
// failInsertsInto() needs this call before the next.
void stopFailing(test::TemporaryStore &store)
{
    SqliteDatabase raw = store.raw();
    QVERIFY(!raw.execute(u"DROP TRIGGER fail"_s));
}

// Reorders a copy of the list and hands it back whole: the items stay the same and only their
// sequence changes.
void reverseItems(Playlist &playlist)
{
    QList<MediaItem *> items = playlist.items();
    std::reverse(items.begin(), items.end());
    playlist.setItemsStorage(items);
}

// "Reise" with a and b, stored.
Playlist *storeTrip(test::TemporaryStore &store)
{
    auto *playlist = new Playlist(u"Reise"_s, {newItem(u"a"_s), newItem(u"b"_s)}, store.clock);
    store.context().insert(playlist);
    // QVERIFY leaves with a plain return, which a function returning a pointer can't contain; the
    // lambda gives it a void function to leave.
    [&] { QVERIFY(store.context().save().succeeded()); }();
    return playlist;
}

} // namespace

// QtTest runs a slot once for each row of the slot with the same name and "_data", and once if
// there is none: backgroundWriteStores() runs twice, heldWritesWaitForTheRelease() once.
class StoreWritesTest : public QObject
{
    Q_OBJECT

private slots:
    void backgroundWriteStores_data();
    void backgroundWriteStores();
    void changesDuringAWriteAreWrittenNext_data();
    void changesDuringAWriteAreWrittenNext();
    void failedAutosaveKeepsChangesAndRetries();
    void saveWaitsForTheWriteUnderWay_data();
    void saveWaitsForTheWriteUnderWay();
    void heldWritesWaitForTheRelease();
    void saveCompletesHeldWork();
    void writeOnAFullDiskFailsWithTheSystemsReason_data();
    void writeOnAFullDiskFailsWithTheSystemsReason();
    void failureReasonsAreGerman_data();
    void failureReasonsAreGerman();
};

void StoreWritesTest::backgroundWriteStores_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("write succeeds") << false;
    QTest::newRow("write fails") << true;
}

// Follows one background write from the call to its outcome. In the failing row the trigger
// rejects item c, and the rename made with it must not be stored either.
void StoreWritesTest::backgroundWriteStores()
{
    QFETCH(bool, fails);
    // Without autosave the only writes are those the test asks for, which keeps the signal counts
    // below exact.
    test::TemporaryStore store(ModelSchema::schema(), onWorker(false));
    Playlist *playlist = storeTrip(store);
    if (fails)
        failInsertsInto(store, u"MediaItem"_s);
    // The spies start after storeTrip(), so its save does not count.
    QSignalSpy saved(&store.context(), &ModelContext::saved);
    QSignalSpy failed(&store.context(), &ModelContext::saveFailed);
    newItem(u"c"_s)->setPlaylist(playlist);
    playlist->setName(u"Reise 2"_s);

    // A QCoro task runs at once up to its first suspension, so the write has begun before anything
    // waits for the task.
    QCoro::Task<StoreResult> writing = store.context().saveInBackground();
    // The GUI thread only handed the changes over; they are not stored before it hears back.
    QVERIFY(store.context().isWriting());
    QVERIFY(store.context().hasChanges());
    // waitFor() runs an event loop, through which the outcome can reach this thread.
    const StoreResult result = QCoro::waitFor(writing);
    QCOMPARE(result.succeeded(), !fails);
    QCOMPARE(saved.count(), fails ? 0 : 1);
    QCOMPARE(failed.count(), fails ? 1 : 0);
    QVERIFY(!store.context().isWriting());
    // A failed write stores nothing of its changes and keeps them all pending.
    QCOMPARE(store.context().hasChanges(), fails);
    // The trigger does not touch playlists. Finding "Reise" after a failure therefore shows that
    // the rename was not stored apart from the rejected insert.
    QCOMPARE(store.queryText(u"SELECT name FROM Playlist"_s), fails ? u"Reise"_s : u"Reise 2"_s);
    QCOMPARE(store.queryInteger(u"SELECT count(*) FROM MediaItem"_s), fails ? 2 : 3);
    // The model is not touched again: the changes kept from the failed write are enough for the
    // second one.
    if (fails) {
        stopFailing(store);
        QVERIFY(QCoro::waitFor(store.context().saveInBackground()).succeeded());
    }
    const QString expected = describe(store.context());
    QCOMPARE(expected, u"Reise 2: a b c"_s);
    QCOMPARE(describe(store.reopen()), expected);
}

// Seven changes, each with a succeeding and a failing write, make 14 rows. A new name here needs
// its own branch in the test, since an unknown one changes nothing.
void StoreWritesTest::changesDuringAWriteAreWrittenNext_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("writeFails");
    for (const QString &change : {u"rename"_s, u"append"_s, u"remove new item"_s, u"remove old item"_s, u"reverse"_s,
                                  u"remove playlist"_s, u"new playlist"_s}) {
        QTest::addRow("%s, write succeeds", qPrintable(change)) << change << false;
        QTest::addRow("%s, write fails", qPrintable(change)) << change << true;
    }
}

// The first write carries item c and the name "Reise 2"; a further change is made before its
// outcome arrives, and a second write must bring the store to the final state. For "append" that
// is "Reise 2: a b c d", for "reverse" "Reise 2: c b a".
void StoreWritesTest::changesDuringAWriteAreWrittenNext()
{
    QFETCH(QString, change);
    QFETCH(bool, writeFails);
    test::TemporaryStore store(ModelSchema::schema(), onWorker(false));
    ModelContext &context = store.context();
    Playlist *playlist = storeTrip(store);
    if (writeFails)
        failInsertsInto(store, u"MediaItem"_s);
    MediaItem *added = newItem(u"c"_s);
    added->setPlaylist(playlist);
    playlist->setName(u"Reise 2"_s);
    QCoro::Task<StoreResult> writing = context.saveInBackground();
    QVERIFY(context.isWriting());

    // The branches hit what the write is just carrying: "rename" changes a name already handed
    // over, and "remove new item" takes away c while its insert is under way. The end of that
    // write must not count the newer state as stored.
    if (change == u"rename")
        playlist->setName(u"Reise 3"_s);
    else if (change == u"append")
        newItem(u"d"_s)->setPlaylist(playlist);
    else if (change == u"remove new item")
        context.remove(added);
    else if (change == u"remove old item")
        context.remove(playlist->items().first());
    else if (change == u"reverse")
        reverseItems(*playlist);
    else if (change == u"remove playlist")
        context.remove(playlist);
    else if (change == u"new playlist")
        context.insert(new Playlist(u"Zweite"_s, {newItem(u"e"_s)}, store.clock));
    // Taken from memory before the outcome arrives, so it also shows if finishing the write alters
    // the model.
    const QString expected = describe(context);

    QCOMPARE(QCoro::waitFor(writing).succeeded(), !writeFails);
    // What changed meanwhile is still pending, whatever became of the write.
    QVERIFY(context.hasChanges());
    if (writeFails)
        stopFailing(store);
    // After a failed write this one has to store c, the rename and the later change; after a
    // successful one only the later change is left.
    QVERIFY(QCoro::waitFor(context.saveInBackground()).succeeded());
    QVERIFY(!context.hasChanges());
    QCOMPARE(describe(context), expected);
    QCOMPARE(describe(store.reopen()), expected);
}

// Steps the scheduler by hand instead of waiting for real delays: one failed autosave, one failed
// retry, then a retry that stores everything.
void StoreWritesTest::failedAutosaveKeepsChangesAndRetries()
{
    const ModelContext::Options options = onWorker(true);
    test::TemporaryStore store(ModelSchema::schema(), options);
    Playlist *playlist = storeTrip(store);
    // Set only now, because storeTrip() has to insert its own two items first.
    failInsertsInto(store, u"MediaItem"_s);
    QSignalSpy saved(&store.context(), &ModelContext::saved);
    QSignalSpy failed(&store.context(), &ModelContext::saveFailed);

    newItem(u"c"_s)->setPlaylist(playlist);
    // The outcome comes as an event, which advancing the scheduler may already deliver.
    store.scheduler.advance(options.autosaveDelay);
    // The write itself runs in real time on the worker, so the count is polled while events are
    // processed.
    QTRY_COMPARE(failed.count(), 1);
    // The text given to RAISE in the trigger comes back in the error's message.
    QVERIFY(failed.first().first().value<StoreError>().message.contains(u"disk full"_s));
    QVERIFY(store.context().hasChanges());
    QCOMPARE(store.queryInteger(u"SELECT count(*) FROM MediaItem"_s), 2);

    // The retry fails as long as the fault lasts, then stores everything.
    store.scheduler.advance(options.retryDelay);
    // The spy is not cleared, so 2 means one more failure than before.
    QTRY_COMPARE(failed.count(), 2);
    stopFailing(store);
    // Changed while a retry is due: the write that follows has to take d along with c.
    newItem(u"d"_s)->setPlaylist(playlist);
    store.scheduler.advance(options.retryDelay);
    QTRY_COMPARE(saved.count(), 1);
    QVERIFY(!store.context().hasChanges());
    // Nothing is left scheduled, neither a retry nor another autosave, once all is stored.
    QCOMPARE(store.scheduler.pendingCount(), 0);
    QCOMPARE(describe(store.reopen()), u"Reise: a b c d"_s);
}

void StoreWritesTest::saveWaitsForTheWriteUnderWay_data()
{
    QTest::addColumn<bool>("writeFails");
    QTest::addColumn<bool>("changeMeanwhile");
    QTest::addColumn<bool>("anotherAsked");
    QTest::newRow("write under way") << false << false << false;
    QTest::newRow("write under way, changes since") << false << true << false;
    QTest::newRow("failing write under way, changes since") << true << true << false;
    QTest::newRow("write under way, changes since, another asked for") << false << true << true;
}

void StoreWritesTest::saveWaitsForTheWriteUnderWay()
{
    // As on quit: save() leaves no write under way and no change unwritten.
    QFETCH(bool, writeFails);
    QFETCH(bool, changeMeanwhile);
    QFETCH(bool, anotherAsked);
    test::TemporaryStore store(ModelSchema::schema(), onWorker(true));
    ModelContext &context = store.context();
    Playlist *playlist = storeTrip(store);
    if (writeFails)
        failInsertsInto(store, u"MediaItem"_s);
    newItem(u"c"_s)->setPlaylist(playlist);
    QCoro::Task<StoreResult> writing = context.saveInBackground();
    QVERIFY(context.isWriting());
    if (changeMeanwhile)
        playlist->setName(u"Reise 2"_s);
    // Waits for the write under way and starts its own when that ends.
    std::optional<QCoro::Task<StoreResult>> asked;
    // Only one row asks for a second write, hence the optional. Its task is kept so that its
    // result can be checked after save().
    if (anotherAsked)
        asked = context.saveInBackground();
    // The failure has to arrive before the trigger is dropped, or the worker might insert c after
    // all and the row would test a success. WaitForMoreEvents sleeps until there is an event
    // instead of spinning.
    if (writeFails) {
        // The write under way fails; the fault is gone by the time save() writes again.
        while (context.isWriting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QVERIFY(context.hasChanges());
        stopFailing(store);
    }
    const QString expected = describe(context);

    // In the rows without a failure no event has been processed since the write began, so save()
    // meets it still under way and has to see it through by itself.
    QVERIFY(context.save().succeeded());
    QVERIFY(!context.isWriting());
    QVERIFY(!context.hasChanges());
    // The write asked for earlier must report success too, even though save() has left nothing to
    // store.
    if (asked)
        QVERIFY(QCoro::waitFor(*asked).succeeded());
    QCOMPARE(describe(store.reopen()), expected);
}

void StoreWritesTest::heldWritesWaitForTheRelease()
{
    const ModelContext::Options options = onWorker(true);
    test::TemporaryStore store(ModelSchema::schema(), options);
    ModelContext &context = store.context();
    Playlist *playlist = storeTrip(store);
    // The callback is empty because this hold has no unfinished work. The number returned is what
    // releaseWrites() needs to end it.
    const int hold = context.holdWrites([] {});
    newItem(u"c"_s)->setPlaylist(playlist);
    // Far more time than an autosave needs, and still the hold has to keep it back.
    store.scheduler.advance(options.autosaveLongestDelay * 2);
    QCoro::Task<StoreResult> asked = context.saveInBackground();
    // Gives a write that would start from a posted event the chance to show itself in the checks
    // below.
    QCoreApplication::processEvents();
    QVERIFY(!context.isWriting());
    QVERIFY(!asked.isReady());
    QCOMPARE(store.queryInteger(u"SELECT count(*) FROM MediaItem"_s), 2);

    // Added after the write was asked for but before it can start, so it is stored as well: 2
    // items from the trip plus c and d make 4.
    newItem(u"d"_s)->setPlaylist(playlist);
    context.releaseWrites(hold);
    QVERIFY(QCoro::waitFor(asked).succeeded());
    QCOMPARE(store.queryInteger(u"SELECT count(*) FROM MediaItem"_s), 4);
}

// save() can't return and wait for a release, so it has the holder finish its work through the
// callback. What the callback adds, item d, must be part of the same save.
void StoreWritesTest::saveCompletesHeldWork()
{
    test::TemporaryStore store(ModelSchema::schema(), onWorker(true));
    ModelContext &context = store.context();
    Playlist *playlist = storeTrip(store);
    // Work held over several turns: half done when the save comes.
    newItem(u"c"_s)->setPlaylist(playlist);
    int completions = 0;
    // The number of the hold is dropped, as this test does not release it itself.
    std::ignore = context.holdWrites([&] {
        ++completions;
        newItem(u"d"_s)->setPlaylist(playlist);
    });
    QVERIFY(context.save().succeeded());
    // The work is completed exactly once; a second call would add another d.
    QCOMPARE(completions, 1);
    QCOMPARE(describe(store.reopen()), u"Reise: a b c d"_s);
}

void StoreWritesTest::writeOnAFullDiskFailsWithTheSystemsReason_data()
{
    QTest::addColumn<bool>("background");
    QTest::newRow("save") << false;
    QTest::newRow("background write") << true;
}

// The disk fills after the store opened: the write fails with the system's reason and changes
// nothing that was stored before; once there is room again the same changes are written.
void StoreWritesTest::writeOnAFullDiskFailsWithTheSystemsReason()
{
    QFETCH(bool, background);
    test::TemporaryStore store(ModelSchema::schema(), onWorker(false));
    ModelContext &context = store.context();
    Playlist *playlist = storeTrip(store);
    QSignalSpy failed(&context, &ModelContext::saveFailed);
    const test::LogCapture log("Store");
    // The limit applies from here on, after the trip is stored and before any of the changes are
    // written.
    test::FileSizeLimit full;
    newItem(u"c"_s)->setPlaylist(playlist);
    playlist->setName(u"Reise 2"_s);
    // With this the failed write holds a new item, a changed playlist and a new playlist, and none
    // of them may reach the store.
    context.insert(new Playlist(u"Neu"_s, {}, store.clock));

    const StoreResult result = background ? QCoro::waitFor(context.saveInBackground()) : context.save();
    QVERIFY(!result.succeeded());
    // QVERIFY has left the test if the write succeeded, so there is an error to dereference here.
    const StoreError &error = *result.error();
    // A file that grows past its limit gives EFBIG, not the ENOSPC of a disk without room, and the
    // reason has its own text for that.
    QCOMPARE(error.systemCode, EFBIG);
    QCOMPARE(error.reason(), u"Die Datenbankdatei hat die vom System erlaubte Größe erreicht."_s);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().value<StoreError>().systemCode, EFBIG);
    // A save leaves the report to its caller; a write of the automatic saving's kind logs it.
    QCOMPARE(log.matching(u"Saving the store failed"_s).size(), background ? 1 : 0);
    QVERIFY(context.hasChanges());

    // The limit goes first, since the save below needs room. The old name and the two items show
    // that the failed write left the stored data alone.
    full.lift();
    QCOMPARE(store.queryText(u"SELECT name FROM Playlist"_s), u"Reise"_s);
    QCOMPARE(store.queryInteger(u"SELECT count(*) FROM MediaItem"_s), 2);
    QVERIFY(context.save().succeeded());
    // "Neu" has no items, so the space after its colon meets the one before the bar.
    QCOMPARE(describe(store.reopen()), u"Neu:  | Reise 2: a b c"_s);
}

// Each row pairs an SQLite result code with the system's errno, 0 standing for none, and gives the
// sentence the user reads.
void StoreWritesTest::failureReasonsAreGerman_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("systemCode");
    QTest::addColumn<QString>("reason");
    const QString full = u"Der Datenträger ist voll."_s;
    const QString failingDisk = u"Beim Zugriff auf den Datenträger ist ein Fehler aufgetreten."_s;
    QTest::newRow("disk full") << SQLITE_FULL << 0 << full;
    // The same sentence as for SQLITE_FULL: the errno decides here, as the I/O code does not say
    // why the write failed.
    QTest::newRow("no space left in a write") << SQLITE_IOERR_WRITE << ENOSPC << full;
    QTest::newRow("file size limit") << SQLITE_IOERR_WRITE << EFBIG
                                     << u"Die Datenbankdatei hat die vom System erlaubte Größe erreicht."_s;
    QTest::newRow("quota used up") << SQLITE_IOERR_WRITE << EDQUOT
                                   << u"Der erlaubte Speicherplatz auf dem Datenträger ist aufgebraucht."_s;
    QTest::newRow("read-only disk") << SQLITE_IOERR_WRITE << EROFS << u"Der Datenträger ist schreibgeschützt."_s;
    QTest::newRow("failing disk") << SQLITE_IOERR_FSYNC << EIO
                                  << u"Der Datenträger meldet einen Lese- oder Schreibfehler."_s;
    QTest::newRow("unplugged disk") << SQLITE_IOERR_READ << ENODEV << u"Der Datenträger ist nicht mehr verbunden."_s;
    QTest::newRow("I/O error without the system's number") << SQLITE_IOERR_WRITE << 0 << failingDisk;
    // An errno without a sentence of its own falls back to the general one for I/O errors, just as
    // 0 does.
    QTest::newRow("I/O error with a number of no use") << SQLITE_IOERR_WRITE << EINVAL << failingDisk;
    QTest::newRow("folder gone") << SQLITE_CANTOPEN << ENOENT
                                 << u"Der Ordner der Datenbank ist nicht mehr vorhanden."_s;
    QTest::newRow("no permission to open")
        << SQLITE_CANTOPEN << EACCES << u"Es fehlt die Berechtigung, die Datenbank zu schreiben."_s;
    QTest::newRow("cannot open") << SQLITE_CANTOPEN << 0 << u"Die Datenbank lässt sich nicht öffnen."_s;
    QTest::newRow("read-only file") << SQLITE_READONLY << 0 << u"Die Datenbank ist schreibgeschützt."_s;
    // An extended code: 1032 has SQLITE_READONLY, 8, in its low byte. Looking at that byte alone
    // would give the sentence of the row above.
    QTest::newRow("file moved away") << SQLITE_READONLY_DBMOVED << 0
                                     << u"Die Datenbank wurde verschoben oder gelöscht."_s;
    QTest::newRow("locked") << SQLITE_BUSY << 0 << u"Die Datenbank ist von einem anderen Programm gesperrt."_s;
    QTest::newRow("damaged") << SQLITE_CORRUPT << 0 << u"Die Datenbank ist beschädigt."_s;
    QTest::newRow("out of memory") << SQLITE_NOMEM << 0 << u"Der Arbeitsspeicher reicht nicht aus."_s;
    // Not the system's: the store's own rules, and failures the store finds itself.
    QTest::newRow("constraint") << SQLITE_CONSTRAINT_TRIGGER << 0 << QString();
    QTest::newRow("the store's own failure") << 0 << 0 << QString();
}

// Needs no database. The kind is Other in every row, so the reason can only follow from the two
// codes.
void StoreWritesTest::failureReasonsAreGerman()
{
    QFETCH(int, code);
    QFETCH(int, systemCode);
    QFETCH(QString, reason);
    StoreError error(StoreError::Kind::Other, code, u"message"_s);
    error.systemCode = systemCode;
    QCOMPARE(error.reason(), reason);
}

// The moc file is included after this because a class with Q_OBJECT is defined in a .cpp file.
TAVRINO_TEST_MAIN(StoreWritesTest)
#include "tst_storewrites.moc"
