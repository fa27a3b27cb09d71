// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/MediaItem.h"
#include "model/ModelSchema.h"
#include "model/PlaybackState.h"
#include "model/Playlist.h"
#include "model/PlaylistSettings.h"
#include "platform/sqlite/SqliteStatement.h"
#include "support/TemporaryStore.h"
#include "support/TestEnvironment.h"

#include <QJSEngine>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;
using namespace tavrino;

namespace {

// Checks the store that keeps playlists, their items and settings, and the playback state in
// SQLite. Objects are built with new, handed to a ModelContext by insert() or by being reachable
// from an inserted object, changed through setters and written by save() or by the autosave timer.
// Most tests then reopen the store and fetch again, so they compare what reached the database, not
// what was still in memory. Pointers from before a reopen are not used after it. Time comes from a
// fake clock and scheduler, which makes timestamps and save delays exact.
MediaItem *newItem(const QString &identifier, qint64 order = 0)
{
    return new MediaItem(QUuid::createUuid(), identifier, MediaKind::photo, order);
}

// Keeps the order of the list, so that a comparison checks the sequence as well as the content.
QStringList identifiers(const QList<MediaItem *> &items)
{
    QStringList result;
    for (const MediaItem *item : items)
        result << item->localIdentifier();
    return result;
}

QStringList names(std::initializer_list<const char *> latin1)
{
    QStringList result;
    for (const char *name : latin1)
        result << QString::fromLatin1(name);
    return result;
}

// Counts the children a watched object loses one at a time.
class ChildRemovals : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // QObject sends this event when a single child leaves its parent, but not while the
        // parent's own destructor deletes its children.
        if (event->type() == QEvent::ChildRemoved)
            ++count;
        // The base class returns false, so the watched object still receives the event; the filter
        // only counts.
        return QObject::eventFilter(watched, event);
    }
};

// Gives the first match or null, so callers that cannot be sure of a match check it. The filter
// runs on objects, which means that unsaved names are found too.
Playlist *playlistNamed(ModelContext &context, const QString &name)
{
    const auto found = context.fetch<Playlist>({[&](const Playlist &p) { return p.name() == name; }});
    return found.isEmpty() ? nullptr : found.first();
}

// A playlist "Reise" with items a..d (orders 2, 0, 0, 1) and a playback state, saved.
Playlist *storeTrip(test::TemporaryStore &store)
{
    // The orders differ from the list positions on purpose, with a tie between b and c, so that a
    // test can tell the two apart.
    auto *playlist = new Playlist(QStringLiteral("Reise"),
                                  {newItem(QStringLiteral("a"), 2), newItem(QStringLiteral("b"), 0),
                                   newItem(QStringLiteral("c"), 0), newItem(QStringLiteral("d"), 1)},
                                  store.clock);
    // Inserting the playlist also brings in its items and settings; only the playback state, which
    // no playlist refers to, needs an insert of its own.
    store.context().insert(playlist);
    store.context().insert(new PlaybackState);
    // QVERIFY contains a plain return, which does not compile in a function that returns a
    // pointer; the lambda gives it a void function to leave. After a failed save the test is
    // marked as failed, but the playlist is still returned.
    [&] { QVERIFY(store.context().save().succeeded()); }();
    return playlist;
}

} // namespace

// Each test makes its own TemporaryStore, so no rows pass from one test or data row to the next.
class ModelStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsValues_data();
    void roundTripKeepsValues();
    void itemListKeepsItsSequence_data();
    void itemListKeepsItsSequence();
    void legacySeasonalRuleIsWrittenBackInCurrentForm();
    void removingPlaylistRemovesOwnedRows_data();
    void removingPlaylistRemovesOwnedRows();
    void fetchSeesUnsavedChanges();
    void oneObjectPerRow_data();
    void oneObjectPerRow();
    void reachableObjectsAreStored();
    void failedSaveKeepsChangesAndRetries_data();
    void failedSaveKeepsChangesAndRetries();
    void autosaveCoalescesChanges_data();
    void autosaveCoalescesChanges();
    void signalsFollowChanges();
    void closingDestroysEveryObjectInOnePass();
};

void ModelStoreTest::roundTripKeepsValues_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    // An invalid QVariant stands for an absent value, which has to stay distinct from an empty
    // string.
    const QVariant none;
    QTest::newRow("no video limit") << QStringLiteral("PlaylistSettings") << QByteArray("maxVideoDuration") << none;
    QTest::newRow("video limit") << QStringLiteral("PlaylistSettings") << QByteArray("maxVideoDuration")
                                 << QVariant(12.5);
    // 0.1 has no exact binary form, so a store that kept only a few digits would show here.
    QTest::newRow("slide duration") << QStringLiteral("PlaylistSettings") << QByteArray("slideDuration")
                                    << QVariant(0.1);
    QTest::newRow("threshold") << QStringLiteral("PlaylistSettings") << QByteArray("travelInfoThresholdKm")
                               << QVariant(1e-3);
    // The raw text is what gets stored, so a value this program does not know comes back unchanged
    // instead of being replaced by a default. The repeat mode and the item kind below follow the
    // same rule.
    QTest::newRow("unknown transition") << QStringLiteral("PlaylistSettings") << QByteArray("transitionRawValue")
                                        << QVariant(QStringLiteral("wipe"));
    QTest::newRow("unknown repeat mode") << QStringLiteral("PlaylistSettings") << QByteArray("repeatModeRawValue")
                                         << QVariant(QStringLiteral("ALL"));
    QTest::newRow("muted") << QStringLiteral("PlaylistSettings") << QByteArray("isMuted") << QVariant(true);
    QTest::newRow("ken burns off") << QStringLiteral("PlaylistSettings") << QByteArray("kenBurnsEnabled")
                                   << QVariant(false);
    QTest::newRow("unknown kind") << QStringLiteral("MediaItem") << QByteArray("kindRawValue")
                                  << QVariant(QStringLiteral("Gif"));
    // QLatin1String("") makes a string that is empty but not null.
    QTest::newRow("empty identifier") << QStringLiteral("MediaItem") << QByteArray("localIdentifier")
                                      << QVariant(QString(QLatin1String("")));
    // Quotes and SQL inside the value survive only if it is handled as data and never becomes part
    // of the statement text.
    QTest::newRow("identifier with quotes") << QStringLiteral("MediaItem") << QByteArray("localIdentifier")
                                            << QVariant(QStringLiteral("Ä/x'); DROP TABLE \"Playlist\"; --"));
    // 2^40 needs more than 32 bits. The 1 is widened before the shift, since shifting a 32-bit int
    // by 40 is undefined.
    QTest::newRow("large order") << QStringLiteral("MediaItem") << QByteArray("order") << QVariant(qint64(1) << 40);
    QTest::newRow("negative order") << QStringLiteral("MediaItem") << QByteArray("order") << QVariant(qint64(-3));
    // The sun lies outside the 16-bit range of Unicode and takes two UTF-16 units, so a faulty
    // conversion to the database's encoding would damage it.
    QTest::newRow("name") << QStringLiteral("Playlist") << QByteArray("name")
                          << QVariant(QStringLiteral("Sommer 🌞 „2024“"));
    QTest::newRow("empty album identifier")
        << QStringLiteral("Playlist") << QByteArray("referencedAlbumLocalIdentifier")
        << QVariant(QString(QLatin1String("")));
    QTest::newRow("no album title") << QStringLiteral("Playlist") << QByteArray("referencedAlbumTitle") << none;
    // The milliseconds must survive. QDateTime equality compares moments, so the zone itself is
    // not checked.
    QTest::newRow("updatedAt") << QStringLiteral("Playlist") << QByteArray("updatedAt")
                               << QVariant(
                                      QDateTime(QDate(2024, 3, 31), QTime(3, 30, 15, 123), QTimeZone("Europe/Berlin")));
    QTest::newRow("no playlist id") << QStringLiteral("PlaybackState") << QByteArray("playlistId") << none;
    QTest::newRow("playlist id") << QStringLiteral("PlaybackState") << QByteArray("playlistId")
                                 << QVariant(
                                        QUuid::fromString(QStringLiteral("{8a3e3c54-2f5b-4c9e-9d0a-0c3e2b1a6f71}")));
    QTest::newRow("playing index") << QStringLiteral("PlaybackState") << QByteArray("currentIndex")
                                   << QVariant(qint64(41));
}

void ModelStoreTest::roundTripKeepsValues()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    test::TemporaryStore store(ModelSchema::schema());
    Playlist *playlist = storeTrip(store);
    PlaybackState *state = store.context().fetch<PlaybackState>().first();
    // Picks the object under test by type name. It is used twice, on the objects just saved and on
    // those read after the reopen, so it takes both as parameters and captures only the type.
    auto target = [&](Playlist *p, PlaybackState *s) -> QObject * {
        if (type == QLatin1String("Playlist"))
            return p;
        if (type == QLatin1String("PlaylistSettings"))
            return p->settings();
        if (type == QLatin1String("MediaItem"))
            return p->items().first();
        return s;
    };
    // setProperty() returns false for a name that is not a declared property, so a misspelt row
    // fails here instead of testing nothing.
    QVERIFY(target(playlist, state)->setProperty(property.constData(), value));
    QVERIFY(store.context().save().succeeded());

    ModelContext &reopened = store.reopen();
    // In the row that changes the name, the playlist can only be found under its new one.
    Playlist *readPlaylist = playlistNamed(
        reopened,
        value.typeId() == QMetaType::QString && property == "name" ? value.toString() : QStringLiteral("Reise"));
    QVERIFY(readPlaylist);
    const QVariant read = target(readPlaylist, reopened.fetch<PlaybackState>().first())->property(property.constData());
    // Validity is compared first; for an absent value that is the whole check.
    QCOMPARE(read.isValid(), value.isValid());
    if (value.isValid())
        QCOMPARE(read, value);
    QCOMPARE(store.queryText(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

void ModelStoreTest::itemListKeepsItsSequence_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("first");
    // Orders: a 2, b 0, c 0, d 1, e 0.
    QTest::newRow("unchanged") << QString() << names({"a", "b", "c", "d"}) << QStringLiteral("b");
    // The last column names the item with the lowest order, where a tie goes to the one further
    // ahead in the list. The new e has order 0 as well but stands last, so b stays first.
    QTest::newRow("append") << QStringLiteral("append") << names({"a", "b", "c", "d", "e"}) << QStringLiteral("b");
    // Reversing leaves the orders alone but puts c ahead of b, so the tie at 0 now goes to c.
    QTest::newRow("reverse") << QStringLiteral("reverse") << names({"d", "c", "b", "a"}) << QStringLiteral("c");
    QTest::newRow("remove second") << QStringLiteral("remove") << names({"a", "c", "d"}) << QStringLiteral("c");
    // Moving d to the front does not make it first by order: its 1 still loses to the 0 of b.
    QTest::newRow("last to front") << QStringLiteral("lastToFront") << names({"d", "a", "b", "c"})
                                   << QStringLiteral("b");
    // e has order 0 and now stands ahead of b and c, so it wins the tie.
    QTest::newRow("insert before second")
        << QStringLiteral("insert") << names({"a", "e", "b", "c", "d"}) << QStringLiteral("e");
}

void ModelStoreTest::itemListKeepsItsSequence()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, expected);
    QFETCH(QString, first);
    test::TemporaryStore store(ModelSchema::schema());
    storeTrip(store);
    // Work on the reloaded list, whose positions come from the store.
    Playlist *playlist = playlistNamed(store.reopen(), QStringLiteral("Reise"));
    // This is a copy of the list; the playlist does not change until setItemsStorage() hands it
    // back.
    QList<MediaItem *> items = playlist->items();
    if (operation == QLatin1String("append")) {
        items.append(newItem(QStringLiteral("e")));
    } else if (operation == QLatin1String("reverse")) {
        std::reverse(items.begin(), items.end());
    } else if (operation == QLatin1String("remove")) {
        // The item is taken out of the list and removed from the context, so its row goes too and
        // not only its place in the playlist.
        store.context().remove(items.takeAt(1));
    } else if (operation == QLatin1String("lastToFront")) {
        items.prepend(items.takeLast());
    } else if (operation == QLatin1String("insert")) {
        items.insert(1, newItem(QStringLiteral("e")));
    }
    // The unchanged row skips the setter, so it tests the loaded sequence alone.
    if (!operation.isEmpty())
        playlist->setItemsStorage(items);
    QCOMPARE(identifiers(playlist->items()), expected);
    QVERIFY(store.context().save().succeeded());

    // The second round reads the store again after it was loaded once, so loading must not disturb
    // the saved positions.
    for (int restart = 0; restart < 2; ++restart) {
        Playlist *reloaded = playlistNamed(store.reopen(), QStringLiteral("Reise"));
        QCOMPARE(identifiers(reloaded->items()), expected);
        QCOMPARE(reloaded->firstItemByOrder()->localIdentifier(), first);
    }
}

void ModelStoreTest::legacySeasonalRuleIsWrittenBackInCurrentForm()
{
    test::TemporaryStore store(ModelSchema::schema());
    Playlist *playlist = storeTrip(store);
    // The old form has a single holidayKey and another order of keys. Setting the JSON directly
    // puts it into the row just as an older store would hold it.
    playlist->setSeasonalRuleJSON(QStringLiteral(
        "{\"displayName\":\"Weihnachten\",\"holidayKey\":\"heiligabend\",\"fixedDays\":[],\"type\":\"holiday\"}"));
    QVERIFY(store.context().save().succeeded());

    Playlist *reloaded = playlistNamed(store.reopen(), QStringLiteral("Reise"));
    const std::optional<SeasonalRule> rule = reloaded->seasonalRule();
    QVERIFY(rule);
    // The single key is read as a list with one entry, so the rest of the program deals with one
    // form only.
    QCOMPARE(rule->holidayKeys, QStringList{QStringLiteral("heiligabend")});
    // Setting the rule again, though it is equal, is what replaces the old text by the current
    // form.
    reloaded->setSeasonalRule(rule);
    QVERIFY(store.context().save().succeeded());

    store.close();
    // The comparison is made on text, so the order of the keys is part of what is checked, along
    // with holidayKey having become holidayKeys.
    QCOMPARE(store.queryText(QStringLiteral("SELECT seasonalRuleJSON FROM Playlist")),
             QStringLiteral("{\"type\":\"holiday\",\"fixedDays\":[],\"holidayKeys\":[\"heiligabend\"],"
                            "\"displayName\":\"Weihnachten\"}"));
    // The display name is also kept in a column of its own, which has to agree with the JSON.
    QCOMPARE(store.queryText(QStringLiteral("SELECT seasonalRuleDisplayName FROM Playlist")),
             QStringLiteral("Weihnachten"));
}

void ModelStoreTest::removingPlaylistRemovesOwnedRows_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("loaded") << QStringLiteral("loaded");
    // After a restart the items exist only as rows, so the removal has to reach them without the
    // caller having loaded them.
    QTest::newRow("items never read after a restart") << QStringLiteral("reopened");
    QTest::newRow("never saved") << QStringLiteral("unsaved");
}

void ModelStoreTest::removingPlaylistRemovesOwnedRows()
{
    QFETCH(QString, state);
    test::TemporaryStore store(ModelSchema::schema());
    // A second playlist with its own item and settings shows that the removal takes only what the
    // doomed one owns.
    auto *kept = new Playlist(QStringLiteral("Bleibt"), {newItem(QStringLiteral("k"))}, store.clock);
    store.context().insert(kept);
    Playlist *doomed = nullptr;
    if (state == QLatin1String("unsaved")) {
        doomed = new Playlist(QStringLiteral("Reise"), {newItem(QStringLiteral("a")), newItem(QStringLiteral("b"))});
        store.context().insert(doomed);
    } else {
        storeTrip(store);
        // The reopen replaces the context, so the old pointer to the kept playlist is of no use
        // and is fetched again.
        if (state == QLatin1String("reopened"))
            kept = playlistNamed(store.reopen(), QStringLiteral("Bleibt"));
        doomed = playlistNamed(store.context(), QStringLiteral("Reise"));
    }
    QSignalSpy removed(&store.context(), &ModelContext::objectRemoved);

    store.context().remove(doomed);
    const int ownedCount = state == QLatin1String("unsaved") ? 2 : 4;
    // One signal each for the playlist, its items and its settings: 1 + 4 + 1 = 6 for the stored
    // trip, 1 + 2 + 1 = 4 for the unsaved one. The playback state is not owned and sends none.
    QCOMPARE(removed.count(), 1 + ownedCount + 1);
    // Removed objects stay alive and readable, marked as deleted, so that code still holding a
    // pointer can finish its work. Only the fetches below no longer return them, even before the
    // save.
    QVERIFY(doomed->isDeleted());
    QCOMPARE(doomed->name(), QStringLiteral("Reise"));
    QCOMPARE(doomed->items().size(), ownedCount);
    for (MediaItem *item : doomed->items())
        QVERIFY(item->isDeleted());
    QVERIFY(doomed->settingsStorage()->isDeleted());
    QCOMPARE(store.context().fetch<Playlist>(), QList<Playlist *>{kept});
    QCOMPARE(store.context().fetch<MediaItem>(), kept->items());
    QCOMPARE(store.context().fetch<PlaylistSettings>(), QList<PlaylistSettings *>{kept->settings()});
    QVERIFY(store.context().save().succeeded());

    // The rows are counted after closing, so the numbers come from the database alone.
    store.close();
    QCOMPARE(store.queryInteger(QStringLiteral("SELECT count(*) FROM Playlist")), 1);
    QCOMPARE(store.queryInteger(QStringLiteral("SELECT count(*) FROM MediaItem")), 1);
    QCOMPARE(store.queryInteger(QStringLiteral("SELECT count(*) FROM PlaylistSettings")), 1);
    QCOMPARE(store.queryText(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    QCOMPARE(store.queryInteger(QStringLiteral("SELECT count(*) FROM pragma_foreign_key_check")), 0);
}

void ModelStoreTest::fetchSeesUnsavedChanges()
{
    test::TemporaryStore store(ModelSchema::schema());
    for (const char *name : {"Alt", "Mitte", "Weg"}) {
        // The clock moves on a minute for each playlist, so no two share an updatedAt and the sort
        // below has one possible result.
        store.clock.advance(1min);
        store.context().insert(new Playlist(QString::fromLatin1(name), {}, store.clock));
    }
    QVERIFY(store.context().save().succeeded());
    ModelContext &context = store.reopen();

    store.clock.advance(1min);
    context.insert(new Playlist(QStringLiteral("Neu"), {}, store.clock));
    // Neu is created at minute 4 and Alt is set to one second after that, so Alt moves from oldest
    // to newest.
    playlistNamed(context, QStringLiteral("Alt"))->setUpdatedAt(store.clock.now().addSecs(1));
    context.remove(playlistNamed(context, QStringLiteral("Weg")));

    // The empty filter accepts each playlist, and the comparison puts the later updatedAt first.
    const FetchDescriptor<Playlist> newestFirst{
        {}, [](const Playlist &a, const Playlist &b) { return a.updatedAt() > b.updatedAt(); }, -1};
    QStringList order;
    for (const Playlist *playlist : context.fetch(newestFirst))
        order << playlist->name();
    // An added, a changed and a removed playlist all show in the result before any save: Alt (4
    // min 1 s), Neu (4 min), Mitte (2 min), and no Weg.
    QCOMPARE(order, names({"Alt", "Neu", "Mitte"}));
    // Fetching must not write the pending changes just to get a correct answer.
    QVERIFY(context.hasChanges());
}

void ModelStoreTest::oneObjectPerRow_data()
{
    QTest::addColumn<bool>("fetchItemsFirst");
    QTest::newRow("through the playlist first") << false;
    QTest::newRow("fetched first") << true;
}

// Compares pointers, not values: a row loaded through its playlist and the same row found by a
// fetch have to be one object, whichever way came first. Two objects for one row could hold
// different changes.
void ModelStoreTest::oneObjectPerRow()
{
    QFETCH(bool, fetchItemsFirst);
    test::TemporaryStore store(ModelSchema::schema());
    storeTrip(store);
    ModelContext &context = store.reopen();
    QList<MediaItem *> fetched;
    if (fetchItemsFirst)
        fetched = context.fetch<MediaItem>();
    Playlist *playlist = playlistNamed(context, QStringLiteral("Reise"));
    const QList<MediaItem *> listed = playlist->items();
    if (!fetchItemsFirst)
        fetched = context.fetch<MediaItem>();
    QCOMPARE(fetched, listed);
    QCOMPARE(playlistNamed(context, QStringLiteral("Reise")), playlist);
    // The way back from an item or from the settings leads to the same playlist object too.
    for (MediaItem *item : listed)
        QCOMPARE(item->playlist(), playlist);
    QCOMPARE(playlist->settingsStorage()->playlist(), playlist);
}

void ModelStoreTest::reachableObjectsAreStored()
{
    test::TemporaryStore store(ModelSchema::schema());
    storeTrip(store);
    Playlist *playlist = playlistNamed(store.reopen(), QStringLiteral("Reise"));
    // Neither the new item nor the settings made on first read are inserted by hand.
    playlist->setItemsStorage(playlist->items() << newItem(QStringLiteral("e")));
    // Without stored settings, the next settings() call makes new ones, and these have to be saved
    // without an insert.
    playlist->setSettingsStorage(nullptr);
    PlaylistSettings *settings = playlist->settings();
    settings->setSlideDuration(8);
    auto *detached = new Playlist(QStringLiteral("Geteilt"));
    newItem(QStringLiteral("f"))->setPlaylist(detached);
    // The new playlist is never inserted. Moving a, which already belongs to the context, is what
    // draws it in, together with f.
    playlist->items().first()->setPlaylist(detached);
    QCOMPARE(detached->modelContext(), &store.context());
    QVERIFY(store.context().save().succeeded());

    ModelContext &context = store.reopen();
    playlist = playlistNamed(context, QStringLiteral("Reise"));
    QCOMPARE(identifiers(playlist->items()), (names({"b", "c", "d", "e"})));
    QCOMPARE(playlist->settings()->slideDuration(), 8.0);
    // Each setPlaylist() appends to the list, so f comes before a.
    QCOMPARE(identifiers(playlistNamed(context, QStringLiteral("Geteilt"))->items()), (names({"f", "a"})));
    // The settings replaced by the new ones stay, as a row without a playlist.
    QCOMPARE(context.fetch<PlaylistSettings>().size(), 3);
    // The three rows are the new settings of Reise, those of Geteilt and the replaced ones, which
    // alone have no playlist.
    QCOMPARE(store.queryInteger(QStringLiteral("SELECT count(*) FROM PlaylistSettings WHERE playlist IS NULL")), 1);
}

void ModelStoreTest::failedSaveKeepsChangesAndRetries_data()
{
    QTest::addColumn<QString>("failingTable");
    QTest::newRow("playlist row fails") << QStringLiteral("Playlist");
    // Here the failure can come after the playlist row was already written, which only a rollback
    // of the whole transaction undoes.
    QTest::newRow("item row fails") << QStringLiteral("MediaItem");
}

void ModelStoreTest::failedSaveKeepsChangesAndRetries()
{
    QFETCH(QString, failingTable);
    ModelContext::Options options;
    test::TemporaryStore store(ModelSchema::schema(), options);
    SqliteDatabase raw = store.raw();
    // execute() returns something that is true on an error, hence the negation. The trigger makes
    // each insert into the chosen table fail with a known text.
    QVERIFY(!raw.execute(
        QStringLiteral("CREATE TRIGGER fail BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'disk full'); END")
            .arg(failingTable)));
    QSignalSpy failed(&store.context(), &ModelContext::saveFailed);
    QSignalSpy saved(&store.context(), &ModelContext::saved);

    store.context().insert(new Playlist(QStringLiteral("Reise"), {newItem(QStringLiteral("a"))}, store.clock));
    // No test code calls save() here: the autosave timer, started by the insert, makes the first
    // attempt.
    store.scheduler.advance(options.autosaveDelay);
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.first().first().value<StoreError>().message.contains(QStringLiteral("disk full")));
    QVERIFY(store.context().hasChanges());
    // One transaction: nothing of the failed save is in the store.
    QCOMPARE(store.queryInteger(QStringLiteral("SELECT count(*) FROM Playlist")), 0);

    // The failed save has to schedule the next attempt itself, since no further change is made.
    // The trigger is still there, so this one fails as well.
    store.scheduler.advance(options.retryDelay);
    QCOMPARE(failed.count(), 2);
    QVERIFY(!raw.execute(QStringLiteral("DROP TRIGGER fail")));
    // With the trigger gone, the same pending changes go through at the third attempt.
    store.scheduler.advance(options.retryDelay);
    QCOMPARE(saved.count(), 1);
    QVERIFY(!store.context().hasChanges());
    QCOMPARE(identifiers(playlistNamed(store.reopen(), QStringLiteral("Reise"))->items()), names({"a"}));
}

void ModelStoreTest::autosaveCoalescesChanges_data()
{
    QTest::addColumn<int>("changeEveryMs");
    QTest::addColumn<int>("changes");
    QTest::addColumn<int>("savedAtMs");
    // The save comes 1000 ms after the last change, here at 0 + 1000.
    QTest::newRow("one change saves after the quiet time") << 0 << 1 << 1000;
    // The changes fall at 0, 100, 200, 300 and 400 ms, and each restarts the quiet time, so the
    // save comes at 400 + 1000 = 1400.
    QTest::newRow("a burst saves once, after its last change") << 100 << 5 << 1400;
    // Changes every 400 ms until 7600 never leave 1000 ms of quiet, so the deadline of 5000 ms
    // after the first unsaved change decides.
    QTest::newRow("steady changes save by the deadline") << 400 << 20 << 5000;
}

void ModelStoreTest::autosaveCoalescesChanges()
{
    QFETCH(int, changeEveryMs);
    QFETCH(int, changes);
    QFETCH(int, savedAtMs);
    ModelContext::Options options;
    test::TemporaryStore store(ModelSchema::schema(), options);
    auto *playlist = new Playlist(QStringLiteral("Reise"), {}, store.clock);
    store.context().insert(playlist);
    // The insert is saved first, so that the time measured below starts with the first rename and
    // not with the insert.
    QVERIFY(store.context().save().succeeded());
    QSignalSpy saved(&store.context(), &ModelContext::saved);
    const auto start = store.clock.monotonicNow();
    // -1 means not saved yet. Only the first save is kept, because the steady changes cause
    // further ones after the deadline.
    std::chrono::milliseconds firstSave{-1};
    connect(&store.context(), &ModelContext::saved, this, [&] {
        if (firstSave.count() < 0)
            firstSave = std::chrono::duration_cast<std::chrono::milliseconds>(store.clock.monotonicNow() - start);
    });
    for (int i = 0; i < changes; ++i) {
        // The number makes each name differ from the one before, so each round is a real change.
        playlist->setName(QStringLiteral("Reise %1").arg(i));
        store.scheduler.advance(std::chrono::milliseconds(changeEveryMs));
    }
    // Lets the timers still pending fire, including the save after the last change.
    store.scheduler.runUntilIdle();
    QCOMPARE(firstSave.count(), savedAtMs);
    QVERIFY(!store.context().hasChanges());
}

void ModelStoreTest::signalsFollowChanges()
{
    test::TemporaryStore store(ModelSchema::schema());
    ModelContext &context = store.context();
    QSignalSpy inserted(&context, &ModelContext::objectInserted);
    QSignalSpy changed(&context, &ModelContext::objectChanged);
    QSignalSpy hasChanges(&context, &ModelContext::hasChangesChanged);

    auto *playlist = new Playlist(QStringLiteral("Reise"),
                                  {newItem(QStringLiteral("a")), newItem(QStringLiteral("b"))});
    context.insert(playlist);
    // One insert call announces four objects: the playlist, its two items and its settings, with
    // the playlist first.
    QCOMPARE(inserted.count(), 4);
    QCOMPARE(inserted.first().first().value<PersistentModel *>(), playlist);
    // The flag changed once, from clean to changed, though four objects came in; the signal marks
    // the change of state, not each cause.
    QCOMPARE(hasChanges.count(), 1);

    playlist->setName(QStringLiteral("Reise 2"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().value<PersistentModel *>(), playlist);
    QVERIFY(context.save().succeeded());
    // The rename found the context already changed and sent nothing; only the save, which turns
    // the flag back, adds the second signal.
    QCOMPARE(hasChanges.count(), 2);
    QVERIFY(!context.hasChanges());
    QCOMPARE(playlist->state(), PersistentModel::State::Stored);
}

// Each child deleted on its own is searched for in its parent's list of children, so deleting
// the objects of a large store one by one takes time quadratic in their number; a parent that
// goes deletes its children in one pass, without telling itself of each removal.
void ModelStoreTest::closingDestroysEveryObjectInOnePass()
{
    test::TemporaryStore store(ModelSchema::schema());
    storeTrip(store);
    ModelContext &context = store.reopen();
    Playlist *loaded = playlistNamed(context, QStringLiteral("Reise"));
    // Loaded, removed and newly inserted objects are mixed on purpose, since the context has to
    // destroy each of these kinds on closing.
    MediaItem *removed = loaded->items().first();
    context.remove(removed);
    context.insert(new Playlist(QStringLiteral("Neu"), {newItem(QStringLiteral("n"))}, store.clock));
    // fetchAll() leaves out the removed item, so it is added by hand. The four other items are b,
    // c, d and the new n.
    QList<PersistentModel *> objects{removed};
    for (const EntityDescription *entity : ModelSchema::schema().entities())
        objects << context.fetchAll(*entity);
    // Two playlists with their settings, four items and the removed one, the playback state.
    QCOMPARE(objects.size(), 2 * 2 + 4 + 1 + 1);

    // A QPointer turns null when its object is destroyed, which shows at the end that each object
    // is gone, beside the plain count.
    QList<QPointer<PersistentModel>> watched;
    int destroyed = 0;
    for (PersistentModel *object : std::as_const(objects)) {
        watched << object;
        connect(object, &QObject::destroyed, this, [&destroyed] { ++destroyed; });
    }
    // Handed to QML, they stay the context's: the engine's collection leaves them alone.
    QJSEngine engine;
    // An engine takes over objects that have no parent and deletes them once no script refers to
    // them. The wrappers are dropped at once here, so the collection below would destroy any
    // object it owned.
    for (PersistentModel *object : std::as_const(objects))
        QVERIFY(!engine.newQObject(object).isUndefined());
    engine.collectGarbage();
    // The engine may delete through deleteLater(), so the deferred deletions are carried out
    // before the count is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(destroyed, 0);
    ChildRemovals removals;
    // Objects can share a parent; installing the same filter again does not add a second one, so a
    // removal is counted once.
    for (PersistentModel *object : std::as_const(objects))
        object->parent()->installEventFilter(&removals);

    store.close();
    // The count equals the number of objects, so each was destroyed, and none of them before the
    // close.
    QCOMPARE(destroyed, objects.size());
    for (const QPointer<PersistentModel> &object : std::as_const(watched))
        QVERIFY(!object);
    // No parent was told of a lost child, which shows that the objects went with their parents in
    // one pass instead of one by one.
    QCOMPARE(removals.count, 0);
}

TAVRINO_TEST_MAIN(ModelStoreTest)
#include "tst_modelstore.moc"
