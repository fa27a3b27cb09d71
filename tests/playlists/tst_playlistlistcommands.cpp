// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frame/PlaylistListModel.h"
#include "model/Playlist.h"
#include "playlists/SidebarServices.h"
#include "playlists/sidebar/PlaylistListCommands.h"
#include "playlists/sidebar/PlaylistRowData.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrino;

// Tests for creating, renaming and deleting playlists, and for the list model that shows them.
// Each test builds its own SidebarServices, whose store brings a context plus a clock and a
// scheduler that the tests advance by hand, and the command tests pass it to setServices before
// issuing a command. Checks usually start with the objects in the context, then several tests save
// and reopen the store to compare what was really persisted. The two _data slots feed the test of
// the same name, which runs once per row. The last test leaves the commands out and drives
// PlaylistListModel through context and item changes alone.
class PlaylistListCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void createdNameFromTypedText_data();
    void createdNameFromTypedText();
    void createdPlaylistIsNewAndUnsaved();
    void newPlaylistDialogEmptiesItsName();
    void listScrollsToNewPlaylistAfterADelay();
    void renameStoresTextAsTyped_data();
    void renameStoresTextAsTyped();
    void cancelledRenameChangesNothing();
    void renameOfDeletedPlaylistIsDropped();
    void deleteTakesItemsAndSettings();
    void listRowsFollowTheirItems();
};

// Pairs typed text with the name expected after creation: outer whitespace goes, everything
// between stays, and a name with nothing left becomes "Neue Playlist".
void PlaylistListCommandsTest::createdNameFromTypedText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");

    const QString longName(500, u'x');
    QTest::newRow("plain") << u"Urlaub"_s << u"Urlaub"_s;
    QTest::newRow("empty") << QString() << u"Neue Playlist"_s;
    // U+2028, the Unicode line separator, counts as whitespace too, so trimming leaves nothing and
    // the default name applies.
    QTest::newRow("blanks and line breaks only") << u"  \t\n \r\n\u2028 "_s << u"Neue Playlist"_s;
    QTest::newRow("outer blanks go, inner stay") << u"  Sommer  in   Rom \n"_s << u"Sommer  in   Rom"_s;
    QTest::newRow("500 characters") << longName << longName;
    // Only the leading blank goes. The one between the Hebrew word and 2024 is an inner blank and
    // stays.
    QTest::newRow("right to left") << u" \u05D7\u05D5\u05E4\u05E9\u05D4 2024 "_s
                                   << u"\u05D7\u05D5\u05E4\u05E9\u05D4 2024"_s;
    // U+0001 and U+0007 are control characters but not whitespace, and they must reach the store
    // unfiltered.
    QTest::newRow("control characters inside") << u"A\u0001B\u0007C"_s << u"A\u0001B\u0007C"_s;
    // Markup is kept as plain characters, neither stripped nor escaped nor decoded, so "&amp;"
    // stays five characters long.
    QTest::newRow("markup") << u"<b>Fett</b> &amp; <img src=x>"_s << u"<b>Fett</b> &amp; <img src=x>"_s;
}

void PlaylistListCommandsTest::createdNameFromTypedText()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    test::SidebarServices s;
    PlaylistListCommands commands;
    commands.setServices(&s.services);

    Playlist *playlist = commands.createPlaylist(typed);

    QVERIFY(playlist);
    QCOMPARE(playlist->name(), stored);
    // The name survives the store as it was given.
    const QUuid id = playlist->id();
    // Creating a playlist leaves it unsaved, so without this save the reopened store would have
    // nothing to return.
    QVERIFY(s.store.context().save().succeeded());
    const QList<Playlist *> reread = s.store.reopen().fetch<Playlist>();
    // A failing QCOMPARE returns from the test, so first() below is not reached with an empty
    // list.
    QCOMPARE(reread.size(), 1);
    QCOMPARE(reread.first()->id(), id);
    QCOMPARE(reread.first()->name(), stored);
}

void PlaylistListCommandsTest::createdPlaylistIsNewAndUnsaved()
{
    test::SidebarServices s;
    PlaylistListCommands commands;
    commands.setServices(&s.services);
    // Taken before the creation as a lower bound. The comparisons below use >= because the clock
    // may show the same instant throughout.
    const QDateTime before = s.store.clock.now();

    Playlist *playlist = commands.createPlaylist(u"Reise"_s);

    QCOMPARE(s.store.context().fetch<Playlist>(), QList<Playlist *>{playlist});
    // createPlaylist inserts into the context but does not save; that is left to the caller.
    QVERIFY(s.store.context().hasChanges());
    QVERIFY(!playlist->id().isNull());
    QVERIFY(playlist->createdAt() >= before);
    QVERIFY(playlist->updatedAt() >= playlist->createdAt());
    // A new playlist has an item list that is present but empty, which differs from having none.
    // The first operand guards the dereference in the second.
    QVERIFY(playlist->itemsStorage() && playlist->itemsStorage()->isEmpty());
    QVERIFY(playlist->settingsStorage());
    QCOMPARE(playlist->settingsStorage()->slideDuration(), 5.0);
    QVERIFY(!playlist->referencedAlbumLocalIdentifier() && !playlist->referencedAlbumTitle());
    QVERIFY(!playlist->seasonalRuleJSON() && !playlist->seasonalRuleDisplayName());
}

void PlaylistListCommandsTest::newPlaylistDialogEmptiesItsName()
{
    test::SidebarServices s;
    PlaylistListCommands commands;
    commands.setServices(&s.services);

    commands.showNewPlaylistDialog();
    QVERIFY(commands.showNewPlaylistAlert());
    commands.setNewPlaylistName(u"Verworfen"_s);
    // Cancelling must close the dialog, forget the typed name and leave the context without a
    // playlist.
    commands.cancelNewPlaylist();
    QVERIFY(!commands.showNewPlaylistAlert());
    QCOMPARE(commands.newPlaylistName(), QString());
    QVERIFY(s.store.context().fetch<Playlist>().isEmpty());

    commands.showNewPlaylistDialog();
    commands.setNewPlaylistName(u"  Garten "_s);
    // Confirming applies the same trimming as createPlaylist, so "  Garten " becomes "Garten", and
    // it hands back the playlist it inserted.
    Playlist *created = commands.confirmNewPlaylist();
    QVERIFY(!commands.showNewPlaylistAlert());
    QCOMPARE(commands.newPlaylistName(), QString());
    QCOMPARE(created->name(), u"Garten"_s);
    QCOMPARE(s.store.context().fetch<Playlist>(), QList<Playlist *>{created});
}

// Each creation has its own 150 ms delay before the scroll request, and a second creation neither
// cancels nor restarts the first one's.
void PlaylistListCommandsTest::listScrollsToNewPlaylistAfterADelay()
{
    test::SidebarServices s;
    PlaylistListCommands commands;
    commands.setServices(&s.services);
    QSignalSpy scrolled(&commands, &PlaylistListCommands::scrollRequested);

    Playlist *first = commands.createPlaylist(u"Eins"_s);
    s.store.scheduler.advance(100ms);
    Playlist *second = commands.createPlaylist(u"Zwei"_s);
    // Now at 100 + 49 = 149 ms, one short of the first playlist's delay. The next step reaches 150
    // ms and fires only that request.
    s.store.scheduler.advance(49ms);
    QCOMPARE(scrolled.count(), 0);
    s.store.scheduler.advance(1ms);
    QCOMPARE(scrolled.count(), 1);
    // Reaches 250 ms, which is 150 ms after the second playlist was created at 100 ms.
    s.store.scheduler.advance(100ms);

    QCOMPARE(scrolled.count(), 2);
    QCOMPARE(scrolled.at(0).at(0).toUuid(), first->id());
    QCOMPARE(scrolled.at(1).at(0).toUuid(), second->id());
}

// Unlike creation, renaming neither trims nor falls back to a default name, so one column serves
// as both input and expected result.
void PlaylistListCommandsTest::renameStoresTextAsTyped_data()
{
    QTest::addColumn<QString>("typed");

    QTest::newRow("plain") << u"Sommer"_s;
    // A null QString compares equal to an empty one, so this row holds whichever of the two the
    // store gives back.
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks only") << u"   "_s;
    QTest::newRow("outer blanks kept") << u"  Sommer  "_s;
    QTest::newRow("500 characters") << QString(500, u'y');
    QTest::newRow("right to left") << u"\u0645\u0635\u0631 \u0661\u0662"_s;
    QTest::newRow("control characters and a line break") << u"A\u0001B\nC\u001F"_s;
    QTest::newRow("markup") << u"<i>Kursiv</i> <a href=\"x\">Link</a>"_s;
}

void PlaylistListCommandsTest::renameStoresTextAsTyped()
{
    QFETCH(QString, typed);
    test::SidebarServices s;
    PlaylistListCommands commands;
    commands.setServices(&s.services);
    auto *older = new Playlist(u"Älter"_s, {}, s.store.clock);
    s.store.context().insert(older);
    // Gives the two playlists different update times, so that their order in the list is settled.
    s.store.clock.advance(1min);
    auto *playlist = new Playlist(u"Urlaub"_s, {}, s.store.clock);
    s.store.context().insert(playlist);
    s.store.clock.advance(1h);
    PlaylistListModel list(s.store.context());
    // The most recently updated playlist comes first. Checking this before the rename makes the
    // later change of row 0 meaningful.
    QCOMPARE(list.playlistAt(0), playlist);

    commands.startRename(older);
    QCOMPARE(commands.renamePlaylist(), older);
    QCOMPARE(commands.renameText(), u"Älter"_s);
    commands.setRenameText(typed);
    commands.commitRename();

    QCOMPARE(commands.renamePlaylist(), nullptr);
    QCOMPARE(older->name(), typed);
    // Exact equality works because nothing advances the clock between the commit and this check.
    QCOMPARE(older->updatedAt(), s.store.clock.now());
    // The rename refreshed the update time, which moves the playlist from second place to first
    // without the event loop having run.
    QCOMPARE(list.playlistAt(0), older);
    QVERIFY(s.store.context().save().succeeded());
    const QList<Playlist *> reread = s.store.reopen().fetch<Playlist>();
    QCOMPARE(reread.size(), 2);
    QCOMPARE(reread.first()->name(), typed);
}

void PlaylistListCommandsTest::cancelledRenameChangesNothing()
{
    test::SidebarServices s;
    PlaylistListCommands commands;
    commands.setServices(&s.services);
    auto *playlist = new Playlist(u"Garten"_s, {}, s.store.clock);
    s.store.context().insert(playlist);
    const QDateTime updated = playlist->updatedAt();
    // Moves time on so that a cancel that touched the update time would show up as a difference.
    s.store.clock.advance(1h);

    commands.startRename(playlist);
    commands.setRenameText(u"Anders"_s);
    commands.cancelRename();

    QCOMPARE(commands.renamePlaylist(), nullptr);
    QCOMPARE(playlist->name(), u"Garten"_s);
    QCOMPARE(playlist->updatedAt(), updated);
    // The text stays until the next rename starts, which takes the name afresh.
    QCOMPARE(commands.renameText(), u"Anders"_s);
    commands.startRename(playlist);
    QCOMPARE(commands.renameText(), u"Garten"_s);
}

void PlaylistListCommandsTest::renameOfDeletedPlaylistIsDropped()
{
    test::SidebarServices s;
    PlaylistListCommands commands;
    commands.setServices(&s.services);
    auto *playlist = new Playlist(u"Garten"_s, {}, s.store.clock);
    s.store.context().insert(playlist);
    QVERIFY(s.store.context().save().succeeded());
    commands.startRename(playlist);
    commands.setRenameText(u"Neu"_s);

    // The playlist disappears between the start of the rename and its commit. The commit must then
    // end the rename without writing the text.
    s.store.context().remove(playlist);
    commands.commitRename();

    QCOMPARE(commands.renamePlaylist(), nullptr);
    QCOMPARE(playlist->name(), u"Garten"_s);
    QVERIFY(s.store.context().save().succeeded());
    QVERIFY(s.store.reopen().fetch<Playlist>().isEmpty());
}

void PlaylistListCommandsTest::deleteTakesItemsAndSettings()
{
    test::SidebarServices s;
    PlaylistListCommands commands;
    commands.setServices(&s.services);
    QList<MediaItem *> items;
    for (int order = 0; order < 3; ++order)
        items << new MediaItem(QUuid::createUuid(), u"IMG_%1.jpg"_s.arg(order), MediaKind::photo, order);
    auto *doomed = new Playlist(u"Weg"_s, items, s.store.clock);
    // The surviving playlist has an item of its own, so the counts below also reveal a delete that
    // takes too much.
    auto *kept = new Playlist(u"Bleibt"_s, {new MediaItem(QUuid::createUuid(), u"k.jpg"_s, MediaKind::photo, 0)},
                              s.store.clock);
    s.store.context().insert(doomed);
    s.store.context().insert(kept);
    QVERIFY(s.store.context().save().succeeded());

    commands.deletePlaylist(doomed);

    QCOMPARE(s.store.context().fetch<Playlist>(), QList<Playlist *>{kept});
    QVERIFY(s.store.context().save().succeeded());
    ModelContext &reopened = s.store.reopen();
    QCOMPARE(reopened.fetch<Playlist>().size(), 1);
    // Four items were saved, three with the deleted playlist and one with the kept one, so exactly
    // one may remain.
    QCOMPARE(reopened.fetch<MediaItem>().size(), 1);
    // Neither playlist was given settings explicitly, yet one record remains: the kept playlist
    // has its own, and the deleted one's went with it.
    QCOMPARE(reopened.fetch<PlaylistSettings>().size(), 1);
}

void PlaylistListCommandsTest::listRowsFollowTheirItems()
{
    test::SidebarServices s;
    ModelContext &context = s.store.context();
    PlaylistListModel model(context);
    // Checks the model's consistency whenever it signals a change and reports violations as
    // failures of this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The identifier contains a space, a slash, an umlaut and a question mark, characters that
    // need care inside a URL.
    auto *first = new MediaItem(QUuid::createUuid(), u"a b/ü?.jpg"_s, MediaKind::photo, 0);
    auto *second = new MediaItem(QUuid::createUuid(), u"b.jpg"_s, MediaKind::video, 1);
    auto *playlist = new Playlist(u"Reise"_s, {first, second}, s.store.clock);
    context.insert(playlist);
    s.store.clock.advance(1min);
    auto *other = new Playlist(u"Leer"_s, {}, s.store.clock);
    context.insert(other);
    // Looks the row up by id on every call, since rows can move when playlists change.
    const auto data = [&](Playlist *of, int role) { return model.index(model.indexOfId(of->id())).data(role); };
    QCOMPARE(data(playlist, PlaylistListModel::ItemCountTextRole).toString(), u"2 Medien"_s);
    QCOMPARE(data(playlist, PlaylistListModel::AccessibleNameRole).toString(), u"Reise, 2 Medien"_s);
    const auto thumbnail = [](const QString &identifier) {
        return LibraryServices::thumbnailUrl(identifier, PlaylistRowData::thumbnailCornerShare);
    };
    QCOMPARE(data(playlist, PlaylistListModel::ThumbnailSourceRole).toUrl(), thumbnail(u"a b/ü?.jpg"_s));
    QCOMPARE(data(other, PlaylistListModel::ItemCountTextRole).toString(), u"0 Medien"_s);
    QCOMPARE(data(other, PlaylistListModel::ThumbnailSourceRole).toUrl(), QUrl());
    // Delivers announcements still pending from the setup before the spy is attached, so that its
    // count starts with the burst below.
    QCoreApplication::processEvents();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // A burst of item changes redraws the row once.
    for (int order = 2; order < 102; ++order)
        (new MediaItem(QUuid::createUuid(), u"n%1.jpg"_s.arg(order), MediaKind::photo, order))->setPlaylist(playlist);
    // Order 500 puts this item behind all others, so the thumbnail must switch to b.jpg, which now
    // has the lowest order, 1.
    first->setOrder(500);
    // Announcements wait for the event loop: 100 added items and one reordering have produced no
    // signal yet, and then produce a single one.
    QCOMPARE(changed.count(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), model.indexOfId(playlist->id()));
    // The two original items plus orders 2 to 101 make 102.
    QCOMPARE(data(playlist, PlaylistListModel::ItemCountTextRole).toString(), u"102 Medien"_s);
    QCOMPARE(data(playlist, PlaylistListModel::ThumbnailSourceRole).toUrl(), thumbnail(u"b.jpg"_s));

    // A row removed before its change is announced is not announced.
    second->setLocalIdentifier(u"c.jpg"_s);
    // Removal has to come while the identifier change is still pending. The count then stays at 1,
    // and only the other playlist's row is left.
    context.remove(playlist);
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.rowCount(), 1);
}

TAVRINO_GUI_TEST_MAIN(PlaylistListCommandsTest)
#include "tst_playlistlistcommands.moc"
