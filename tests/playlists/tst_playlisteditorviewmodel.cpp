// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorHarness.h"
#include "loading/MediaAvailabilityStore.h"
#include "platform/photos/FolderLibraryHarness.h"
#include "playlists/editor/MediaPickerViewModel.h"
#include "support/AssetBuilder.h"
#include "support/TaskRunner.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

using namespace tavrino;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::AssetBuilder;
using test::EditorHarness;

namespace {

using Sort = PlaylistEditorViewModel::SortMode;
using Removal = PlaylistEditorViewModel::RemovalMode;

// Names two holidays. In the sync test this rule finds X24 and X25, both covered by the
// "christmas" key, and finds nothing for "newYear", which is what puts "Keine Fotos für Neujahr
// gefunden" into the expected message.
const QString christmas =
    uR"({"type":"holiday","fixedDays":[],"holidayKeys":["christmas","newYear"],"displayName":"Feiertage"})"_s;
// Matches 24 December of any year as far as the tests go: X24 is from 2022 while the clock stands
// in 2024. X25 is one day off and must stay out.
const QString christmasEve =
    uR"({"type":"fixedDays","fixedDays":[{"month":12,"day":24}],"holidayKeys":[],"displayName":"24. Dezember"})"_s;

// The fixed zone makes the instants independent of the machine's time zone. Noon as default keeps
// the calendar day the same in UTC too, since 12:00 in Berlin is 10:00 or 11:00 UTC.
QDateTime berlin(int year, int month, int day, int hour = 12)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0), QTimeZone("Europe/Berlin"));
}

// Stored state of the playlist: items by order, and whether the context holds unsaved changes.
QString stored(test::EditorHarness &harness)
{
    // Reads the playlist object itself, so that tests can compare it with harness.shown() after an
    // edit. The explicit sort is needed because the sequence of items() need not match their order
    // values. Unsaved changes are not part of the text, and tests that care ask hasChanges()
    // themselves.
    return test::describe(MediaItemOrdering::sortedByOrder(harness.playlist->items()));
}

} // namespace

// Qt Test runs each private slot as a test and calls it once per row of the slot with the same
// name plus "_data"; initTestCase runs once before them. Every test builds its own EditorHarness,
// so no playlist, clock or library state passes from one row to the next. Item lists are written
// as names in sequence, with "@n" for the order value and a suffix such as ":v" for the kind.
class PlaylistEditorViewModelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reorderSortsClearsSelectionAndStamps_data();
    void reorderSortsClearsSelectionAndStamps();
    void removeTakesAwayByKind_data();
    void removeTakesAwayByKind();
    void deleteAndMoveEditRowsAsShown_data();
    void deleteAndMoveEditRowsAsShown();
    void deletingEveryRowStopsObservingAvailability();
    void selectionFollowsClicksKeysAndEdits_data();
    void selectionFollowsClicksKeysAndEdits();
    void addCompletedReportsSkippedAndScrolls_data();
    void addCompletedReportsSkippedAndScrolls();
    void syncReportsInTheToast_data();
    void syncReportsInTheToast();
    void albumOrderReportsInTheToast_data();
    void albumOrderReportsInTheToast();
    void vanishedLibraryFolderChangesNothing();
    void toastHidesThreeSecondsAfterItAppeared();
    void slideshowDidStopSelectsAndScrolls_data();
    void slideshowDidStopSelectsAndScrolls();
    void toolbarStateFollowsThePlaylist_data();
    void toolbarStateFollowsThePlaylist();
    void playRequestsCarryTheStart();
    void startButtonsBringAnOpenPlayerWindowForward_data();
    void startButtonsBringAnOpenPlayerWindowForward();
    void listFollowsChangesMadeElsewhere();
    void availabilityFollowsTheItems();
};

void PlaylistEditorViewModelTest::initTestCase()
{
    // The default locale applies to the whole process, so setting it here reaches every test, and
    // default-constructed QLocale objects no longer depend on the machine's settings.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void PlaylistEditorViewModelTest::reorderSortsClearsSelectionAndStamps_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("result");
    // D1..D3 are dated in the library; U1 and U2 are gone from it.
    const QString dated = u"U1 D1 U2 D2 D3"_s;
    // D3 is from 2023, D1 from 2021 and D2 from 2019. U1 and U2 have no date to compare, so they
    // go to the end in the order they had.
    QTest::newRow("newest first, undated last") << dated << int(Sort::NewestFirst) << u"D3@0 D1@1 D2@2 U1@3 U2@4"_s;
    // Undated items go last here as well, so the expected result is not simply the reverse of the
    // row above.
    QTest::newRow("oldest first") << dated << int(Sort::OldestFirst) << u"D2@0 D1@1 D3@2 U1@3 U2@4"_s;
    // S1 and S2 share one date, and S1 is added to the library first. Expecting S2 in front shows
    // that the order in the playlist breaks the tie, not the order in the library.
    QTest::newRow("same date keeps order, oldest") << u"S2 S1"_s << int(Sort::OldestFirst) << u"S2@0 S1@1"_s;
    QTest::newRow("same date keeps order, newest") << u"S2 S1"_s << int(Sort::NewestFirst) << u"S2@0 S1@1"_s;
    // Both groups keep their inner order: A and C stay in sequence, then B and D. The ":l" item is
    // sorted with those that are not videos.
    QTest::newRow("videos last") << u"A B:v C:l D:v"_s << int(Sort::VideosLast) << u"A@0 C@1 B@2 D@3"_s;
    QTest::newRow("videos first") << u"A B:v C:l D:v"_s << int(Sort::VideosFirst) << u"B@0 D@1 A@2 C@3"_s;
    // Even when no item changes place, the test below still expects the selection to be cleared
    // and the playlist to get a new time stamp.
    QTest::newRow("already sorted") << u"A B"_s << int(Sort::VideosLast) << u"A@0 B@1"_s;
}

// Sorts once and then compares the shown list, the stored items, the selection, the time stamp and
// the save state. U1 and U2 are left out of the library on purpose, because a missing asset is
// what makes them undated.
void PlaylistEditorViewModelTest::reorderSortsClearsSelectionAndStamps()
{
    QFETCH(QString, items);
    QFETCH(int, mode);
    QFETCH(QString, result);
    EditorHarness harness;
    harness.fakeLibrary.addAsset(AssetBuilder(u"D1"_s).created(berlin(2021, 5, 1)));
    harness.fakeLibrary.addAsset(AssetBuilder(u"D2"_s).created(berlin(2019, 3, 10)));
    harness.fakeLibrary.addAsset(AssetBuilder(u"D3"_s).created(berlin(2023, 1, 1)));
    harness.fakeLibrary.addAsset(AssetBuilder(u"S1"_s).created(berlin(2020, 1, 1)));
    harness.fakeLibrary.addAsset(AssetBuilder(u"S2"_s).created(berlin(2020, 1, 1)));
    harness.open(items);
    // The tester listens to the model's signals for as long as it lives and reports inconsistent
    // ones. It has to exist before the edit, otherwise the changes made by the sort go unchecked.
    QAbstractItemModelTester tester(harness.editor->items());
    // Without a selection beforehand, the later check for a null id would pass even if sorting
    // never cleared it.
    harness.editor->selectRow(1);
    QVERIFY(harness.editor->selectedRow() == 1);
    // Moves the clock away from the time of opening, so a stamp equal to now() can only come from
    // the sort.
    harness.store.clock.advance(1min);

    harness.editor->reorderItems(Sort(mode));
    QCOMPARE(harness.shown(), result);
    QCOMPARE(stored(harness), result);
    QCOMPARE(harness.editor->selectedItemId(), QUuid());
    QCOMPARE(harness.playlist->updatedAt(), harness.store.clock.now());
    // The editor saves by itself. The test never calls save(), so any change left in the context
    // would show up here.
    QVERIFY(!harness.store.context().hasChanges());
    QVERIFY(!harness.editor->picker()->showDuplicateAlert());
}

void PlaylistEditorViewModelTest::removeTakesAwayByKind_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("selectedRow");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("keepsSelection");
    // V1 and V2 are the only videos. X has a kind of its own, "odd", and is expected to go with
    // the photos: RemovePhotos takes P, L, N and X, while RemoveVideos leaves all four.
    const QString mixed = u"P V1:v L N X:odd V2:v"_s;
    // Row 1 is V1, which survives and moves up to row 0, so the selection has to be kept by id and
    // not by row number.
    QTest::newRow("photos, selection kept")
        << mixed << int(Removal::RemovePhotos) << 1 << u"V1@0 V2@1"_s << true << true;
    QTest::newRow("photos, selection removed")
        << mixed << int(Removal::RemovePhotos) << 0 << u"V1@0 V2@1"_s << true << false;
    QTest::newRow("videos") << mixed << int(Removal::RemoveVideos) << 0 << u"P@0 L@1 N@2 X@3"_s << true << true;
    // With nothing to remove, the call must neither save nor stamp the playlist, hence false for
    // "changed", and the selection stays.
    QTest::newRow("videos when there are none")
        << u"P L"_s << int(Removal::RemoveVideos) << 0 << u"P@0 L@1"_s << false << true;
    QTest::newRow("all") << mixed << int(Removal::RemoveAll) << 2 << QString() << true << false;
}

// Compares the state before and after one removal. The columns "changed" and "keepsSelection"
// decide which side of each comparison is expected.
void PlaylistEditorViewModelTest::removeTakesAwayByKind()
{
    QFETCH(QString, items);
    QFETCH(int, mode);
    QFETCH(int, selectedRow);
    QFETCH(QString, result);
    QFETCH(bool, changed);
    QFETCH(bool, keepsSelection);
    EditorHarness harness;
    harness.open(items);
    QAbstractItemModelTester tester(harness.editor->items());
    harness.editor->selectRow(selectedRow);
    // The id is taken before the edit because row numbers shift: V1 is row 1 before the photos go
    // and row 0 afterwards.
    const QUuid selected = harness.editor->selectedItemId();
    const QDateTime before = harness.playlist->updatedAt();
    harness.store.clock.advance(1min);
    // Created after opening, so saves made while setting up are not counted. A removal of several
    // items must still arrive as a single save.
    QSignalSpy saved(&harness.store.context(), &ModelContext::saved);

    harness.editor->removeItems(Removal(mode));
    QCOMPARE(harness.shown(), result);
    QCOMPARE(stored(harness), result);
    QCOMPARE(harness.playlist->updatedAt(), changed ? harness.store.clock.now() : before);
    QCOMPARE(saved.size(), changed ? 1 : 0);
    QCOMPARE(harness.editor->selectedItemId(), keepsSelection ? selected : QUuid());
    QCOMPARE(harness.editor->hasItems(), !result.isEmpty());
    QVERIFY(!harness.editor->picker()->showDuplicateAlert());
    // Counts rows in the database, so removed items have to be deleted there and not merely
    // detached from the playlist.
    QCOMPARE(harness.store.queryInteger(u"SELECT count(*) FROM MediaItem"_s), qint64(harness.rows().size()));
}

// Each edit is a small command: "delete" takes rows, "move" takes rows followed by a destination,
// and "select" takes a row followed by either a step or "delete-selection".
void PlaylistEditorViewModelTest::deleteAndMoveEditRowsAsShown_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("result");
    // Stored sequence differs from the shown order, so offsets must index the shown rows.
    const QString abcd = u"C@2 A@0 D@3 B@1"_s;
    // The shown order is A B C D, so rows 0 and 2 are A and C. Counted in the stored sequence C A
    // D B they would be C and D, and the result would differ.
    QTest::newRow("delete two apart") << abcd << u"delete 0 2"_s << u"B@0 D@1"_s;
    QTest::newRow("delete last") << abcd << u"delete 3"_s << u"A@0 B@1 C@2"_s;
    // A row past the end is ignored: nothing is deleted and, by the check at the end of the test,
    // no new stamp is set.
    QTest::newRow("delete out of range") << abcd << u"delete 7"_s << u"A@0 B@1 C@2 D@3"_s;
    // The destination is a gap counted before the moved row is taken out. Gap 3 lies between C and
    // D, so A ends up at row 2.
    QTest::newRow("drag A below C") << abcd << u"move 0 3"_s << u"B@0 C@1 A@2 D@3"_s;
    QTest::newRow("drag D to the top") << abcd << u"move 3 0"_s << u"D@0 A@1 B@2 C@3"_s;
    // Rows 0 and 2 move together to gap 4, the end of the list, and keep their sequence: B D, then
    // A C.
    QTest::newRow("drag two to the end") << abcd << u"move 0 2 4"_s << u"B@0 D@1 A@2 C@3"_s;
    QTest::newRow("drag onto itself") << abcd << u"move 1 1"_s << u"A@0 B@1 C@2 D@3"_s;
    // Orders 5, 5 and 9 are valid input. After B is deleted the rest is numbered from 0 without
    // gaps, giving A@0 C@1.
    QTest::newRow("gaps and repeats renumbered") << u"A@5 B@5 C@9"_s << u"delete 1"_s << u"A@0 C@1"_s;
    QTest::newRow("alt down") << abcd << u"select 1 step 1"_s << u"A@0 C@1 B@2 D@3"_s;
    QTest::newRow("alt up") << abcd << u"select 1 step -1"_s << u"B@0 A@1 C@2 D@3"_s;
    // At either end the step has nowhere to go. The list stays as it is, and moveSelection() must
    // return false.
    QTest::newRow("alt up at the top") << abcd << u"select 0 step -1"_s << u"A@0 B@1 C@2 D@3"_s;
    QTest::newRow("alt down at the bottom") << abcd << u"select 3 step 1"_s << u"A@0 B@1 C@2 D@3"_s;
    QTest::newRow("delete key") << abcd << u"select 2 delete-selection"_s << u"A@0 B@1 D@2"_s;
}

// Turns the command text into editor calls, then checks the shown and stored lists, the stamp and
// the save state.
void PlaylistEditorViewModelTest::deleteAndMoveEditRowsAsShown()
{
    QFETCH(QString, items);
    QFETCH(QString, edit);
    QFETCH(QString, result);
    EditorHarness harness;
    harness.open(items);
    QAbstractItemModelTester tester(harness.editor->items());
    // For the rows that expect no effect this equals "result", and the comparison of the two below
    // decides what moveSelection() and the stamp must do.
    const QString before = harness.shown();
    const QDateTime stampedBefore = harness.playlist->updatedAt();
    harness.store.clock.advance(1min);

    const QStringList words = edit.split(u' ');
    QList<int> numbers;
    // Words that are not numbers are skipped, so "select 1 step -1" leaves 1 and -1, and "select 2
    // delete-selection" leaves only 2.
    for (const QString &word : words.mid(1)) {
        bool ok = false;
        const int number = word.toInt(&ok);
        if (ok)
            numbers << number;
    }
    if (words[0] == u"delete") {
        harness.editor->deleteItems(numbers);
    } else if (words[0] == u"move") {
        // The last number is the destination and the ones before it are the rows to move: "move 0
        // 2 4" becomes rows 0 and 2 with destination 4.
        harness.editor->moveItems(numbers.mid(0, numbers.size() - 1), numbers.last());
    } else {
        harness.editor->selectRow(numbers[0]);
        const QUuid selected = harness.editor->selectedItemId();
        if (words.contains(u"delete-selection"_s)) {
            harness.editor->deleteSelection();
        } else {
            // The return value tells whether the step moved anything, which must agree with a
            // difference between the old list and the expected one.
            QCOMPARE(harness.editor->moveSelection(numbers[1]), before != result);
            // The moved row stays selected.
            QCOMPARE(harness.editor->selectedItemId(), selected);
        }
    }
    QCOMPARE(harness.shown(), result);
    QCOMPARE(stored(harness), result);
    // A move stamps the playlist even if the order stays the same, as in "move 1 1". A deletion
    // out of range or a step blocked at the end leaves the stamp alone.
    QCOMPARE(harness.playlist->updatedAt() != stampedBefore, before != result || edit.startsWith(u"move"));
    QVERIFY(!harness.store.context().hasChanges());
}

// "selected" lists the selected rows from top to bottom, and "lead" is the one that selectedRow()
// reports. The lead is usually the row touched last, so it can sit at either end of a range.
void PlaylistEditorViewModelTest::selectionFollowsClicksKeysAndEdits_data()
{
    QTest::addColumn<QString>("gestures");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("lead");
    // Over the rows A B C D E; "click", "ctrl" and "shift" click a row, "press"/"release" are the
    // halves of a plain click, "drop <row> <destination>" ends a drag.
    const QString abcde = u"A B C D E"_s;
    QTest::newRow("click selects one") << u"click 1, click 3"_s << abcde << u"D"_s << u"D"_s;
    QTest::newRow("ctrl adds") << u"click 0, ctrl 2, ctrl 4"_s << abcde << u"A C E"_s << u"E"_s;
    // The second "ctrl 4" takes E, the lead, out of the selection. The lead then falls to the
    // topmost row still selected, which is A.
    QTest::newRow("ctrl takes away, topmost leads")
        << u"click 0, ctrl 2, ctrl 4, ctrl 4"_s << abcde << u"A C"_s << u"A"_s;
    QTest::newRow("shift extends from the anchor") << u"click 1, shift 3"_s << abcde << u"B C D"_s << u"D"_s;
    // C stays the anchor throughout. "shift 4" gives C D E, then "shift 0" replaces that range
    // with A B C instead of adding to it.
    QTest::newRow("shift turns past the anchor") << u"click 2, shift 4, shift 0"_s << abcde << u"A B C"_s << u"A"_s;
    // The ctrl click makes D the new anchor, so the range runs from D up to B, and A from the
    // first click is dropped.
    QTest::newRow("shift from a ctrl anchor replaces")
        << u"click 0, ctrl 3, shift 1"_s << abcde << u"B C D"_s << u"B"_s;
    QTest::newRow("shift without anchor selects one") << u"shift 2"_s << abcde << u"C"_s << u"C"_s;
    QTest::newRow("shift+down extends") << u"click 1, shift+down, shift+down"_s << abcde << u"B C D"_s << u"D"_s;
    // The anchor is C. Two steps up reach A, and the step down brings the lead back to B, so the
    // range shrinks to B C.
    QTest::newRow("shift+up then down shrinks")
        << u"click 2, shift+up, shift+up, shift+down"_s << abcde << u"B C"_s << u"B"_s;
    QTest::newRow("shift+down stops at the end") << u"click 3, shift+down, shift+down"_s << abcde << u"D E"_s << u"E"_s;
    QTest::newRow("down after a range selects one") << u"click 1, shift 3, down"_s << abcde << u"E"_s << u"E"_s;
    QTest::newRow("down with nothing selected") << u"down"_s << abcde << u"A"_s << u"A"_s;
    QTest::newRow("ctrl+a keeps the current row") << u"click 2, all"_s << abcde << u"A B C D E"_s << u"C"_s;
    // With no current row, selecting all leaves the first row as anchor and lead. The following
    // shift+down therefore spans A and B.
    QTest::newRow("ctrl+a with nothing selected") << u"all, shift+down"_s << abcde << u"A B"_s << u"B"_s;
    // A plain press on a selected row may be the start of a drag, so the selection must not
    // collapse yet. The next row shows that it does so on release.
    QTest::newRow("plain press on the selection waits")
        << u"click 0, shift 2, press 1"_s << abcde << u"A B C"_s << u"C"_s;
    QTest::newRow("release without drag selects one")
        << u"click 0, shift 2, press 1, release 1"_s << abcde << u"B"_s << u"B"_s;
    QTest::newRow("delete takes the whole selection")
        << u"click 0, ctrl 2, ctrl 3, delete"_s << u"B E"_s << QString() << QString();
    // The anchor C is deleted along with B, leaving A D E. The shift click then has no anchor to
    // extend from and selects E alone.
    QTest::newRow("shift after the anchor was deleted selects one")
        << u"click 1, ctrl 2, delete, shift 2"_s << u"A D E"_s << u"E"_s << u"E"_s;
    QTest::newRow("alt+down moves a block") << u"click 1, shift 2, alt+down"_s << u"A D B C E"_s << u"B C"_s << u"C"_s;
    // B and D each move up by one, and the unselected row between them stays between them.
    QTest::newRow("alt+up keeps the gaps") << u"click 1, ctrl 3, alt+up"_s << u"B A D C E"_s << u"B D"_s << u"D"_s;
    // A cannot go higher, so the whole step is refused. C stays too, otherwise the gap between
    // them would close.
    QTest::newRow("alt+up stops at the top") << u"click 0, ctrl 2, alt+up"_s << abcde << u"A C"_s << u"C"_s;
    // The dragged row A is part of the selection, so C is carried along to the end, although the
    // gesture names only row 0.
    QTest::newRow("drop takes the selection along")
        << u"click 0, ctrl 2, drop 0 5"_s << u"B D E A C"_s << u"A C"_s << u"C"_s;
    // "ctrl 0" twice adds A and takes it away again, leaving B and D with B as lead. E is not
    // selected, so the drop moves E alone, and the selection keeps to its items while their rows
    // shift.
    QTest::newRow("selection follows its items through a move")
        << u"click 1, ctrl 3, ctrl 0, ctrl 0, drop 4 0"_s << u"E A B C D"_s << u"B D"_s << u"B"_s;
}

// Replays the gestures in sequence on one editor, since each one depends on the anchor, lead and
// selection left by those before it.
void PlaylistEditorViewModelTest::selectionFollowsClicksKeysAndEdits()
{
    QFETCH(QString, gestures);
    QFETCH(QString, rows);
    QFETCH(QString, selected);
    QFETCH(QString, lead);
    EditorHarness harness;
    harness.open(u"A B C D E"_s);
    PlaylistEditorViewModel &editor = *harness.editor;
    QAbstractItemModelTester tester(editor.items());
    const QHash<QString, int> modifiers{{u"click"_s, 0},
                                        {u"ctrl"_s, Qt::ControlModifier},
                                        {u"shift"_s, Qt::ShiftModifier},
                                        {u"press"_s, 0},
                                        {u"release"_s, 0}};

    for (const QString &gesture : gestures.split(u", "_s)) {
        const QStringList words = gesture.split(u' ');
        // Gestures such as "down" or "all" have no number. value(1) then yields an empty string
        // and row becomes 0, which those branches do not use.
        const int row = words.value(1).toInt();
        // Press and release have to be tested before the table lookup. Their names are keys in it
        // as well, and the lookup would turn them into clicks.
        if (words[0] == u"press")
            editor.pressRow(row, 0);
        else if (words[0] == u"release")
            editor.releaseRow(row, 0);
        else if (modifiers.contains(words[0]))
            editor.clickRow(row, modifiers[words[0]]);
        else if (words[0] == u"drop")
            editor.dropRows(row, words[2].toInt());
        else if (words[0].endsWith(u"down") || words[0].endsWith(u"up")) {
            // Matching the end of the word covers the plain, "shift+" and "alt+" forms at once;
            // the prefix then decides between moving rows and changing the selection.
            const int step = words[0].endsWith(u"up") ? -1 : 1;
            if (words[0].startsWith(u"alt+"))
                std::ignore = editor.moveSelection(step);
            else
                editor.stepSelection(step, words[0].startsWith(u"shift+"));
        } else if (words[0] == u"all")
            editor.selectAll();
        else if (words[0] == u"delete")
            editor.deleteSelection();
        else
            QFAIL(qPrintable(u"unknown gesture "_s + gesture));
    }

    QStringList names;
    QStringList selectedNames;
    // Reads names and selection through the model's roles, so the test sees what a view would see.
    for (int row = 0; row < editor.items()->count(); ++row) {
        const QModelIndex index = editor.items()->index(row);
        const QString name = index.data(MediaItemListModel::LocalIdentifierRole).toString();
        names << name;
        if (index.data(MediaItemListModel::SelectedRole).toBool())
            selectedNames << name;
    }
    QCOMPARE(names.join(u' '), rows);
    QCOMPARE(selectedNames.join(u' '), selected);
    QCOMPARE(editor.selectionCount(), int(selectedNames.size()));
    const int leadRow = editor.selectedRow();
    // A negative row means that nothing leads and must match the empty "lead" column.
    QCOMPARE(leadRow >= 0 ? names.at(leadRow) : QString(), lead);
    QVERIFY(!harness.store.context().hasChanges());
}

// A is in the library and B is not, and the deletion has to end the observation for both.
void PlaylistEditorViewModelTest::deletingEveryRowStopsObservingAvailability()
{
    EditorHarness harness;
    harness.fakeLibrary.addAsset(AssetBuilder(u"A"_s).created(berlin(2020, 1, 1)));
    harness.open(u"A B"_s);
    // Observation starts with a delay, so the test waits for it. Otherwise the later check that it
    // has stopped could pass without it ever having run.
    QTRY_VERIFY(harness.editor->availabilityStore()->isObserving());
    QSignalSpy items(harness.editor.get(), &PlaylistEditorViewModel::itemsChanged);
    harness.editor->deleteItems({0, 1});
    // The list must be empty as soon as deleteItems() returns, whereas the end of the observation
    // is allowed to take a moment and is polled below.
    QVERIFY(!harness.editor->hasItems());
    QVERIFY(!items.isEmpty());
    QTRY_VERIFY(!harness.editor->availabilityStore()->isObserving());
    QCOMPARE(harness.store.queryInteger(u"SELECT count(*) FROM MediaItem"_s), 0);
}

void PlaylistEditorViewModelTest::addCompletedReportsSkippedAndScrolls_data()
{
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("scrolls");
    // The message counts only the skipped media, and scrolling depends only on whether anything
    // was added. The four rows cover each combination.
    QTest::newRow("added and skipped") << 3 << 2
                                       << u"2 Medien waren bereits in der Playlist enthalten und wurden übersprungen."_s
                                       << true;
    QTest::newRow("only added") << 3 << 0 << QString() << true;
    QTest::newRow("only skipped") << 0 << 4
                                  << u"4 Medien waren bereits in der Playlist enthalten und wurden übersprungen."_s
                                  << false;
    QTest::newRow("nothing") << 0 << 0 << QString() << false;
}

void PlaylistEditorViewModelTest::addCompletedReportsSkippedAndScrolls()
{
    QFETCH(int, added);
    QFETCH(int, skipped);
    QFETCH(QString, message);
    QFETCH(bool, scrolls);
    EditorHarness harness;
    Playlist *playlist = harness.open(u"A B"_s);
    QAbstractItemModelTester tester(harness.editor->items());
    // What the quick-playlist menu does before it reports.
    auto *last = new MediaItem(QUuid::createUuid(), u"N"_s, MediaKind::photo, 2);
    // Order 2 places the new item behind A@0 and B@1, so the row to scroll to is 2.
    last->setPlaylist(playlist);
    QVERIFY(harness.store.context().save().succeeded());

    harness.editor->handleAddCompleted(added, skipped, last->id().toString());
    // A null message in the data stands for no toast, so the same column decides both visibility
    // and text.
    QCOMPARE(harness.editor->picker()->showDuplicateAlert(), !message.isNull());
    QCOMPARE(harness.editor->picker()->duplicateAlertMessage(), message);
    QCOMPARE(harness.editor->scrollToItemId(), scrolls ? last->id() : QUuid());
    QCOMPARE(harness.editor->scrollTargetRow(), scrolls ? 2 : -1);
    // Polled, because changes made on the playlist outside the editor can reach the list later
    // than the call that made them.
    QTRY_COMPARE(harness.shown(), u"A@0 B@1 N@2"_s);
    harness.editor->clearScrollRequest();
    QCOMPARE(harness.editor->scrollToItemId(), QUuid());
}

// A null album or rule means that none is set, which differs from blank or unreadable text. The
// failing rows expect the playlist to keep Old@0.
void PlaylistEditorViewModelTest::syncReportsInTheToast_data()
{
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("result");
    const QString none;
    // R1 to R3 come in and Old, which is not in the album, goes out: 3 added, 1 removed. Only an
    // album sync mentions the order, since a rule has no sequence of its own to take over.
    QTest::newRow("album") << u"album:Reise"_s << none
                           << u"Synchronisation abgeschlossen: 3 hinzugefügt, 1 entfernt. Reihenfolge aus dem Album "
                              u"übernommen."_s
                           << u"R1@0 R2@1 R3@2"_s;
    QTest::newRow("fixed days") << none << christmasEve
                                << u"Synchronisation abgeschlossen: 1 hinzugefügt, 1 entfernt."_s << u"X24@0"_s;
    QTest::newRow("holiday without photos") << none << christmas
                                            << u"Synchronisation abgeschlossen: 2 hinzugefügt, 1 entfernt. Keine Fotos "
                                               u"für Neujahr gefunden."_s
                                            << u"X24@0 X25@1"_s;
    // With both sources set, only the rule counts. If the album were used as well, R1 to R3 would
    // appear in the result.
    QTest::newRow("rule wins over album")
        << u"album:Reise"_s << christmasEve << u"Synchronisation abgeschlossen: 1 hinzugefügt, 1 entfernt."_s
        << u"X24@0"_s;
    QTest::newRow("album gone") << u"album:Weg"_s << none << u"Synchronisation fehlgeschlagen: Album nicht gefunden"_s
                                << u"Old@0"_s;
    // An album reference made only of spaces is treated as not set, so the message differs from
    // the one for an album that cannot be found.
    QTest::newRow("blank album") << u"  "_s << none << u"Synchronisation fehlgeschlagen: Keine Album-Referenz gesetzt"_s
                                 << u"Old@0"_s;
    QTest::newRow("rule that does not decode")
        << none << u"{"_s << u"Synchronisation fehlgeschlagen: Keine saisonale Regel gesetzt"_s << u"Old@0"_s;
}

// Runs one sync against a small library and checks the message, the items, the selection and the
// save state.
void PlaylistEditorViewModelTest::syncReportsInTheToast()
{
    QFETCH(QString, album);
    QFETCH(QString, rule);
    QFETCH(QString, message);
    QFETCH(QString, result);
    EditorHarness harness;
    // Pins the present, so that the outcome of the seasonal rules does not depend on the day the
    // test is run.
    harness.store.clock.setNow(berlin(2024, 6, 1));
    // The March date keeps R1 to R3 away from both rules, so they can enter the playlist only
    // through the album.
    for (const QString &name : {u"R1"_s, u"R2"_s, u"R3"_s})
        harness.fakeLibrary.addAsset(AssetBuilder(name).created(berlin(2022, 3, 1)));
    harness.fakeLibrary.addAsset(AssetBuilder(u"X24"_s).created(berlin(2022, 12, 24)));
    harness.fakeLibrary.addAsset(AssetBuilder(u"X25"_s).created(berlin(2022, 12, 25)));
    harness.fakeLibrary.addAlbum(u"album:Reise"_s, u"Reise"_s, {u"R1"_s, u"R2"_s, u"R3"_s});
    Playlist *playlist = harness.open(u"Old"_s);
    playlist->setReferencedAlbumLocalIdentifier(album.isNull() ? std::nullopt : std::optional(album));
    playlist->setSeasonalRuleJSON(rule.isNull() ? std::nullopt : std::optional(rule));
    // Saved before the sync, so the final hasChanges() check speaks only about what the sync did.
    QVERIFY(harness.store.context().save().succeeded());
    QAbstractItemModelTester tester(harness.editor->items());
    harness.editor->selectRow(0);
    const QUuid selected = harness.editor->selectedItemId();

    QVERIFY(test::runTask(harness.editor->syncWithSource(), harness.store.scheduler));
    QCOMPARE(harness.editor->picker()->duplicateAlertMessage(), message);
    QCOMPARE(harness.shown(), result);
    // Compares the id, not the row. The id must stay even where the sync has removed Old, unlike
    // removeItems(), which clears the selection when its item goes.
    QCOMPARE(harness.editor->selectedItemId(), selected);
    QVERIFY(!harness.store.context().hasChanges());
}

void PlaylistEditorViewModelTest::albumOrderReportsInTheToast_data()
{
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("items");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("result");
    QTest::newRow("changed") << u"album:Reise"_s << u"R2 R1"_s << u"Reihenfolge aus dem Album angewendet."_s
                             << u"R1@0 R2@1"_s;
    // Nothing needs to move here, yet the user still gets a message, with a text of its own.
    QTest::newRow("already in order") << u"album:Reise"_s << u"R1 R2"_s
                                      << u"Reihenfolge bereits identisch mit dem Album."_s << u"R1@0 R2@1"_s;
    QTest::newRow("blank reference") << u" "_s << u"R2 R1"_s
                                     << u"Sortierung nach Album fehlgeschlagen: Keine Album-Referenz gesetzt"_s
                                     << u"R2@0 R1@1"_s;
}

// Applies the order of an album holding R1 and R2 and checks that only the order changes, not the
// selected item.
void PlaylistEditorViewModelTest::albumOrderReportsInTheToast()
{
    QFETCH(QString, album);
    QFETCH(QString, items);
    QFETCH(QString, message);
    QFETCH(QString, result);
    EditorHarness harness;
    for (const QString &name : {u"R1"_s, u"R2"_s})
        harness.fakeLibrary.addAsset(AssetBuilder(name).created(berlin(2022, 3, 1)));
    harness.fakeLibrary.addAlbum(u"album:Reise"_s, u"Reise"_s, {u"R1"_s, u"R2"_s});
    harness.open(items)->setReferencedAlbumLocalIdentifier(album);
    QVERIFY(harness.store.context().save().succeeded());
    // Holds for the blank reference too: the action is offered, and the failure is reported only
    // when it runs.
    QVERIFY(harness.editor->canApplyAlbumOrder());
    harness.editor->selectRow(1);
    const QUuid selected = harness.editor->selectedItemId();

    QVERIFY(test::runTask(harness.editor->applyPhotosOrder(), harness.store.scheduler));
    QCOMPARE(harness.editor->picker()->duplicateAlertMessage(), message);
    QCOMPARE(harness.shown(), result);
    QCOMPARE(harness.editor->selectedItemId(), selected);
}

// A library that cannot be reached must make sync and album sort fail as a whole. Reading it as an
// empty album would instead remove the playlist's items.
void PlaylistEditorViewModelTest::vanishedLibraryFolderChangesNothing()
{
    test::FolderLibraryHarness folder;
    const QDateTime taken(QDate(2024, 5, 20), QTime(9, 0), Qt::UTC);
    // The playlist gets only A.jpg while the album folder also holds B.jpg, so a sync that went
    // through would be noticed by the added item.
    for (const QString &name : {u"Reise/A.jpg"_s, u"Reise/B.jpg"_s})
        folder.tree.photo(name, {.dateTimeOriginal = taken});
    FolderPhotoLibrary &library = folder.openScanned();
    EditorHarness harness(&library);
    QVERIFY(test::runTask(harness.services.albumBrowser().loadAlbums(), harness.store.scheduler));
    harness.open(u"Reise/A.jpg"_s)->setReferencedAlbumLocalIdentifier(u"album:Reise"_s);
    QVERIFY(harness.store.context().save().succeeded());

    QTemporaryDir elsewhere;
    // Renaming takes the folder away from the path the library knows, and the following rescan
    // lets the library notice it.
    QVERIFY(QDir().rename(folder.libraryDir.path(), elsewhere.path() + u"/moved"_s));
    folder.rescan();
    QVERIFY(test::runTask(harness.editor->syncWithSource(), harness.store.scheduler));
    QCOMPARE(harness.editor->picker()->duplicateAlertMessage(),
             u"Synchronisation fehlgeschlagen: Mediathek nicht verfügbar"_s);
    QVERIFY(test::runTask(harness.editor->applyPhotosOrder(), harness.store.scheduler));
    QCOMPARE(harness.editor->picker()->duplicateAlertMessage(),
             u"Sortierung nach Album fehlgeschlagen: Mediathek nicht verfügbar"_s);
    QCOMPARE(harness.shown(), u"Reise/A.jpg@0"_s);
    // Sorting by date finds no dates now and keeps every item.
    harness.editor->reorderItems(Sort::NewestFirst);
    QCOMPARE(harness.shown(), u"Reise/A.jpg@0"_s);
    // Reopening the store makes the count come from what was written, not from objects still in
    // memory.
    harness.store.reopen();
    QCOMPARE(harness.store.queryInteger(u"SELECT count(*) FROM MediaItem"_s), 1);
}

// Drives the scheduler by hand, so the limit can be checked to the millisecond without real
// waiting.
void PlaylistEditorViewModelTest::toastHidesThreeSecondsAfterItAppeared()
{
    EditorHarness harness;
    harness.open(u"A"_s);
    MediaPickerViewModel &toast = *harness.editor->picker();
    QSignalSpy shown(&toast, &MediaPickerViewModel::showDuplicateAlertChanged);
    QCOMPARE(toast.duplicateAlertMessage(), QString());
    // QCOMPARE treats a null and an empty QString as equal, so null is checked on its own.
    QVERIFY(toast.duplicateAlertMessage().isNull());

    toast.post(u"Erste"_s);
    QVERIFY(toast.showDuplicateAlert());
    // The second text arrives 1 s after the first and replaces it, but does not restart the time:
    // 1000 + 1999 ms is still visible, and one more millisecond makes the full 3 s.
    harness.store.scheduler.advance(1s);
    toast.post(u"Zweite"_s);
    QCOMPARE(toast.duplicateAlertMessage(), u"Zweite"_s);
    // The toast was already visible when the second text came, so its visibility must not be
    // signalled again.
    QCOMPARE(shown.size(), 1);
    harness.store.scheduler.advance(1999ms);
    QVERIFY(toast.showDuplicateAlert());
    harness.store.scheduler.advance(1ms);
    QVERIFY(!toast.showDuplicateAlert());
    QCOMPARE(shown.size(), 2);
    // The text stays, and the same text shows the toast again for a full 3 s.
    QCOMPARE(toast.duplicateAlertMessage(), u"Zweite"_s);
    toast.post(u"Zweite"_s);
    QVERIFY(toast.showDuplicateAlert());
    harness.store.scheduler.advance(2999ms);
    QVERIFY(toast.showDuplicateAlert());
    harness.store.scheduler.advance(1ms);
    QVERIFY(!toast.showDuplicateAlert());
}

// Covers the values the stop notification may carry: a known id, an unknown id, nothing, and text
// that is not an id.
void PlaylistEditorViewModelTest::slideshowDidStopSelectsAndScrolls_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<int>("selectedRow");
    QTest::addColumn<bool>("changes");
    QTest::newRow("item of this playlist") << u"row 2"_s << 2 << true;
    // An unknown id is still stored as selection and scroll target. It has no row here, so both
    // row getters report -1.
    QTest::newRow("item of another playlist") << u"other"_s << -1 << true;
    QTest::newRow("no id") << u"none"_s << -1 << false;
    QTest::newRow("not an id") << u"text"_s << -1 << false;
}

void PlaylistEditorViewModelTest::slideshowDidStopSelectsAndScrolls()
{
    QFETCH(QString, sent);
    QFETCH(int, selectedRow);
    QFETCH(bool, changes);
    EditorHarness harness;
    harness.open(u"A B C D"_s);
    // Both defaults serve the "none" case: an invalid QVariant is sent, and a null id is expected.
    QVariant value;
    QUuid expected;
    if (sent == u"row 2") {
        expected = harness.row(2)->id();
        value = QVariant::fromValue(expected);
    } else if (sent == u"other") {
        expected = QUuid::createUuid();
        value = QVariant::fromValue(expected);
    } else if (sent == u"text") {
        value = u"kein Bezeichner"_s;
    }
    QSignalSpy scroll(harness.editor.get(), &PlaylistEditorViewModel::scrollRequestChanged);
    harness.editor->handleSlideshowDidStop(value);
    QCOMPARE(harness.editor->selectedItemId(), expected);
    QCOMPARE(harness.editor->selectedRow(), selectedRow);
    QCOMPARE(harness.editor->scrollToItemId(), expected);
    // An accepted id signals the scroll request exactly once, and an ignored value must not signal
    // at all.
    QCOMPARE(scroll.size(), changes ? 1 : 0);
    QCOMPARE(harness.editor->scrollTargetRow(), selectedRow);
}

void PlaylistEditorViewModelTest::toolbarStateFollowsThePlaylist_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("canSync");
    QTest::addColumn<bool>("canApplyAlbumOrder");
    const QString none;
    QTest::newRow("unlinked") << u"A"_s << none << none << none << QString() << false << false;
    QTest::newRow("album") << u"A"_s << u"album:X"_s << u"Reise"_s << none << u"Album: Reise"_s << true << true;
    QTest::newRow("album with blank title")
        << u"A"_s << u"album:X"_s << u"  "_s << none << u"Album: Album"_s << true << true;
    // An empty id still counts as a link for syncing and for the subtitle, but not for applying
    // the album order. A single space, in the next row, passes for both.
    QTest::newRow("empty album id") << u"A"_s << u""_s << none << none << u"Album: Album"_s << true << false;
    QTest::newRow("blank album id") << u"A"_s << u" "_s << none << none << u"Album: Album"_s << true << true;
    // The link alone is enough to sync, since that can fill an empty playlist, but applying the
    // album order also needs items.
    QTest::newRow("album, no items") << QString() << u"album:X"_s << u"Reise"_s << none << u"Album: Reise"_s << true
                                     << false;
    QTest::newRow("rule only") << u"A"_s << none << none << christmas << QString() << true << false;
    // The mere presence of a rule enables syncing; its text is not checked at this point, so even
    // an empty string will do.
    QTest::newRow("empty rule text") << u"A"_s << none << none << u""_s << QString() << true << false;
}

void PlaylistEditorViewModelTest::toolbarStateFollowsThePlaylist()
{
    QFETCH(QString, items);
    QFETCH(QString, album);
    QFETCH(QString, title);
    QFETCH(QString, rule);
    QFETCH(QString, subtitle);
    QFETCH(bool, canSync);
    QFETCH(bool, canApplyAlbumOrder);
    EditorHarness harness;
    Playlist *playlist = harness.open(items);
    QSignalSpy link(harness.editor.get(), &PlaylistEditorViewModel::linkChanged);
    // isNull() rather than isEmpty() matters here: a null column means no value, while an empty
    // string is passed on as a set value.
    playlist->setReferencedAlbumLocalIdentifier(album.isNull() ? std::nullopt : std::optional(album));
    playlist->setReferencedAlbumTitle(title.isNull() ? std::nullopt : std::optional(title));
    playlist->setSeasonalRuleJSON(rule.isNull() ? std::nullopt : std::optional(rule));
    // Expected in the "unlinked" row too, where all three setters receive nullopt.
    QVERIFY(!link.isEmpty());
    QCOMPARE(harness.editor->subtitle(), subtitle);
    QCOMPARE(harness.editor->canSync(), canSync);
    QCOMPARE(harness.editor->canApplyAlbumOrder(), canApplyAlbumOrder);
    QCOMPARE(harness.editor->hasItems(), !items.isEmpty());
}

// Each request carries the starting row and whether playback was started from the selection.
void PlaylistEditorViewModelTest::playRequestsCarryTheStart()
{
    EditorHarness harness;
    harness.open(u"D@3 A@0 C@2 B@1"_s);
    QSignalSpy play(harness.editor.get(), &PlaylistEditorViewModel::playRequested);
    harness.editor->startPlayback();
    harness.editor->startPlaybackFromSelection();
    // Two starts but one request: with nothing selected, starting from the selection does nothing.
    QCOMPARE(play.size(), 1);
    harness.editor->selectRow(2);
    QCOMPARE(harness.row(2)->localIdentifier(), u"C"_s);
    harness.editor->startPlaybackFromSelection();
    QCOMPARE(play.size(), 2);
    QCOMPARE(play.at(0), (QVariantList{0, false}));
    QCOMPARE(play.at(1), (QVariantList{2, true}));

    // A stale selection starts nothing; an empty playlist does not play.
    harness.editor->deleteItems({2});
    harness.editor->selectItem(harness.row(0)->id().toString());
    // Removes the item selected just before, so both start calls below run on an empty playlist
    // and the count has to stay at 2.
    harness.editor->removeItems(Removal::RemoveAll);
    harness.editor->startPlayback();
    harness.editor->startPlaybackFromSelection();
    QCOMPARE(play.size(), 2);
}

void PlaylistEditorViewModelTest::startButtonsBringAnOpenPlayerWindowForward_data()
{
    QTest::addColumn<QString>("player");
    QTest::addColumn<bool>("requested");
    QTest::newRow("none") << u"none"_s << true;
    QTest::newRow("open") << u"open"_s << false;
    QTest::newRow("closed") << u"closed"_s << true;
    QTest::newRow("destroyed") << u"destroyed"_s << true;
}

// While the editor's player window is open, both start buttons only bring it to the front; once
// it has closed the editor forgets it and the next start asks for a new one.
void PlaylistEditorViewModelTest::startButtonsBringAnOpenPlayerWindowForward()
{
    QFETCH(QString, player);
    QFETCH(bool, requested);
    EditorHarness harness;
    harness.open(u"A B C"_s);
    // Starting from the selection needs a selected row; without one, only one of the two buttons
    // could produce a request.
    harness.editor->selectRow(1);
    // Held by a smart pointer so that the "destroyed" case can delete the window while the editor
    // still refers to it.
    auto window = std::make_unique<QWindow>();
    window->show();
    harness.editor->setPlayerWindow(window.get());
    // A second window takes the focus first, so that finding it on the player at the end proves
    // the editor moved it there.
    QWindow elsewhere;
    elsewhere.show();
    elsewhere.requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), &elsewhere);
    if (player == u"none"_s)
        harness.editor->setPlayerWindow(nullptr);
    else if (player == u"closed"_s)
        window->close();
    else if (player == u"destroyed"_s)
        window.reset();

    QSignalSpy play(harness.editor.get(), &PlaylistEditorViewModel::playRequested);
    harness.editor->startPlayback();
    harness.editor->startPlaybackFromSelection();
    QCOMPARE(play.size(), requested ? 2 : 0);
    QCOMPARE(harness.editor->playerWindow(), requested ? nullptr : window.get());
    if (!requested)
        QTRY_COMPARE(QGuiApplication::focusWindow(), window.get());
}

// Changes the playlist objects directly, without the editor, and expects the list to follow with
// fine-grained signals instead of being rebuilt.
void PlaylistEditorViewModelTest::listFollowsChangesMadeElsewhere()
{
    EditorHarness harness;
    Playlist *playlist = harness.open(u"A B C"_s);
    MediaItemListModel &model = *harness.editor->items();
    QAbstractItemModelTester tester(&model);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // The order is computed before the item is linked, so D gets 3 and E gets 4.
    for (const QString &name : {u"D"_s, u"E"_s})
        (new MediaItem(QUuid::createUuid(), name, MediaKind::photo, playlist->items().size()))->setPlaylist(playlist);
    // The list still has its old size right after the change and catches up later. Both new rows
    // then arrive in a single insert signal.
    QCOMPARE(model.rowCount(), 3);
    QTRY_COMPARE(model.rowCount(), 5);
    QCOMPARE(inserted.size(), 1);

    harness.store.context().remove(harness.row(1));
    QTRY_COMPARE(model.rowCount(), 4);
    QCOMPARE(removed.size(), 1);
    // Removing B from outside does not renumber the others: the gap between 0 and 2 stays until an
    // order is set or the editor renumbers.
    QCOMPARE(harness.shown(), u"A@0 C@2 D@3 E@4"_s);

    // Row 3 is E. Order 1 fills the gap left by B, so E moves between A and C and no other item
    // needs a new order.
    harness.row(3)->setOrder(1);
    QTRY_COMPARE(moved.size(), 1);
    QCOMPARE(harness.shown(), u"A@0 E@1 C@2 D@3"_s);
    QCOMPARE(model.data(model.index(1), MediaItemListModel::PositionRole).toInt(), 1);
    QCOMPARE(model.data(model.index(1), MediaItemListModel::OrderRole).toInt(), 1);
    QCOMPARE(model.rowOf(harness.row(1)->id().toString()), 1);
    // A reset would make attached views drop their current item and scroll position, so every step
    // above has to do without one.
    QCOMPARE(reset.size(), 0);

    harness.editor->reorderItems(Sort::VideosFirst);
    harness.editor->selectRow(0);
    QCOMPARE(harness.editor->selectedRow(), 0);
}

// B exists only remotely, so the store has to report it as not local while A is local.
void PlaylistEditorViewModelTest::availabilityFollowsTheItems()
{
    EditorHarness harness;
    harness.fakeLibrary.addAsset(AssetBuilder(u"A"_s).created(berlin(2020, 1, 1)));
    harness.fakeLibrary.addAsset(AssetBuilder(u"B"_s).created(berlin(2020, 1, 2)));
    harness.fakeLibrary.setRemoteOnly(u"B"_s);
    harness.open(u"A B"_s);
    QCOMPARE(harness.editor->itemIdentifiersKey(), u"A|B"_s);
    MediaAvailabilityStore &store = *harness.editor->availabilityStore();
    // The observed list is updated with a delay and has to be waited for before asking about
    // single items.
    QTRY_COMPARE(store.observedIdentifiers(), (QStringList{u"A"_s, u"B"_s}));
    QCOMPARE(store.isLocal(u"A"_s), QVariant(true));
    QCOMPARE(store.isLocal(u"B"_s), QVariant(false));

    // Moving row 1 to the front changes only the order, yet the key changes at once and the
    // observed identifiers follow in the new sequence.
    harness.editor->moveItems({1}, 0);
    QCOMPARE(harness.editor->itemIdentifiersKey(), u"B|A"_s);
    QTRY_COMPARE(store.observedIdentifiers(), (QStringList{u"B"_s, u"A"_s}));
}

QTEST_MAIN(PlaylistEditorViewModelTest)
#include "tst_playlisteditorviewmodel.moc"
