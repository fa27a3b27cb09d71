// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorWindow.h"
#include "app/playerwindow/PlaybackNotifications.h"
#include "player/SlideshowPlaybackEngine.h"
#include "player/SlideshowPlayerViewModel.h"
#include "support/AssetBuilder.h"
#include "support/QuickItemSearch.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

#include <algorithm>
#include <functional>

// Shows the QML playlist editor in an EditorWindow, drives it with synthetic mouse, wheel and key
// events, and compares the visible items with the PlaylistEditorViewModel and the playlist. A
// window is built from a string of item names, optionally with a callback that prepares the
// playlist, and show() has to succeed before items are clicked. Menus, sheets and scrolling take
// several frames, so the tests wait for a state with the QTRY macros before the next gesture. The
// last two tests open real player windows and follow which editor owns which.
Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

using namespace tavrino;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using test::EditorWindow;

// Gives scene coordinates, which the QTest mouse functions take as window positions. yFraction
// picks the height within the item: 0.2 lies in the upper half and 0.8 in the lower, which decides
// on which side of a row a drag drops.
QPoint centreOf(const QQuickItem *item, qreal yFraction = 0.5)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() * yFraction)).toPoint();
}

// Waits until the item can be hit, then clicks its centre. A failed check leaves only this helper,
// with the failure recorded for the running test.
void click(QQuickItem *item)
{
    QVERIFY(item);
    // An item that is hidden or has no width yet has no usable centre.
    QTRY_VERIFY(item->isVisible() && item->width() > 0);
    // A control that just appeared may still move once its layout is polished.
    QVERIFY(QQuickTest::qWaitForPolish(item->window()));
    // The centre is worked out only now, after the waits, because the layout may have moved the
    // item.
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centreOf(item));
}

} // namespace

// Qt Test calls init() before each data row, and every test builds its own EditorWindow, so no
// playlist or selection carries over from one to the next.
class PlaylistEditorViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void toolbarFollowsThePlaylist_data();
    void toolbarFollowsThePlaylist();
    void everyCommandStaysReachable_data();
    void everyCommandStaysReachable();
    void overflowMenuRunsTheCommands();
    void sortMenuHoldsTenEntries();
    void sortMenuEntriesEdit_data();
    void sortMenuEntriesEdit();
    void dragReordersRows_data();
    void dragReordersRows();
    void keysMoveAndDeleteTheSelectedRow_data();
    void keysMoveAndDeleteTheSelectedRow();
    void clicksAndKeysSelectSeveralRows_data();
    void clicksAndKeysSelectSeveralRows();
    void toastShowsAndHides();
    void settingsSheetOpensAndCloses();
    void settingsSheetStartsFromTheStoredLimit_data();
    void settingsSheetStartsFromTheStoredLimit();
    void settingsSheetScrollsToItsLastSection_data();
    void settingsSheetScrollsToItsLastSection();
    void requestedRowScrollsToTheCentre_data();
    void requestedRowScrollsToTheCentre();
    void playButtonsAskForThePlayer();
    void playButtonsOpenOnePlayerWindow();
    void eachEditorBringsOnlyItsOwnPlayerForward();
};

void PlaylistEditorViewTest::initTestCase()
{
    // Animations step one frame at a time however slowly the machine runs, so the test sees every
    // stage of a motion.
    qputenv("QSG_FIXED_ANIMATION_STEP", "1");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// Qt Test drops these patterns after each test function, so they are set here and not once in
// initTestCase.
void PlaylistEditorViewTest::init()
{
    // Binding loops and every other complaint of the QML engine about the editor or the dialogs of
    // its quick-playlist menus.
    QTest::failOnWarning(QRegularExpression(u"(PlaylistEditorView|QuickPlaylistMenuView)\\.qml:\\d+:\\d+: "_s));
}

void PlaylistEditorViewTest::toolbarFollowsThePlaylist_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<int>("select");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("playFromHere");
    QTest::addColumn<bool>("syncEnabled");
    // A null album or rule leaves that property unset, and a selection of -1 clicks no row.
    QTest::newRow("empty") << QString() << QString() << QString() << -1 << QString() << false << false;
    QTest::newRow("rows, nothing selected")
        << u"A B C"_s << QString() << QString() << -1 << QString() << false << false;
    // Either an album or a rule is enough to enable synchronising; only the album puts a title
    // into the subtitle.
    QTest::newRow("row selected, album") << u"A B C"_s << u"album:1"_s << QString() << 2 << u"Album: Reise"_s << true
                                         << true;
    // An empty JSON object already counts as a rule, so the sync button is enabled without an
    // album.
    QTest::newRow("rule only") << u"A"_s << QString() << u"{}"_s << 0 << QString() << true << true;
}

void PlaylistEditorViewTest::toolbarFollowsThePlaylist()
{
    QFETCH(QString, items);
    QFETCH(QString, album);
    QFETCH(QString, rule);
    QFETCH(int, select);
    QFETCH(QString, subtitle);
    QFETCH(bool, playFromHere);
    QFETCH(bool, syncEnabled);
    // The callback prepares the playlist before the editor is shown, so these checks cover the
    // initial state and not a later update.
    EditorWindow editor(items, [&](Playlist &playlist) {
        if (!album.isNull()) {
            playlist.setReferencedAlbumLocalIdentifier(album);
            playlist.setReferencedAlbumTitle(u"Reise"_s);
        }
        if (!rule.isNull())
            playlist.setSeasonalRuleJSON(rule);
    });
    QVERIFY(editor.show());
    if (select >= 0)
        click(editor.row(select));

    QCOMPARE(editor.find("playlistName")->property("text").toString(), u"Sommer am See"_s);
    QCOMPARE(editor.find("editorSubtitle")->property("text").toString(), subtitle);
    QCOMPARE(editor.find("playButton")->isEnabled(), !items.isEmpty());
    QCOMPARE(editor.find("sortMenuButton")->isEnabled(), !items.isEmpty());
    // This button depends on the selection, not on the rows: it stays hidden for "A B C" until one
    // of them is clicked.
    QCOMPARE(editor.find("playFromHereButton")->isVisible(), playFromHere);
    QCOMPARE(editor.find("syncButton")->isEnabled(), syncEnabled);
    QVERIFY(editor.find("settingsButton")->isEnabled());
    QCOMPARE(editor.find("emptyState")->isVisible(), items.isEmpty());
    QCOMPARE(editor.find("emptyStateQuickMenu")->isVisible(), items.isEmpty());
    QCOMPARE(editor.find("mediaList")->isVisible(), !items.isEmpty());
    QVERIFY(editor.find("toolbarQuickMenu")->isVisible());
    // The quick menu has to work on the very playlist the editor shows, so the pointers are
    // compared.
    QCOMPARE(editor.find("toolbarQuickMenu")->property("existingPlaylist").value<Playlist *>(), editor.playlist);
    if (items.isEmpty())
        editor.screenshot(u"editor-empty"_s);
    else if (select == 2)
        editor.screenshot(u"editor-rows"_s);
}

void PlaylistEditorViewTest::everyCommandStaysReachable_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("overflow");
    // The editor's width beside the sidebar in a main window of the default size, and narrower down
    // to the least it has in a main window at its narrowest.
    QTest::newRow("default window") << 834 << false;
    QTest::newRow("narrower") << 700 << true;
    QTest::newRow("narrower still") << 520 << true;
    QTest::newRow("narrowest window") << 378 << true;
    QTest::newRow("least the sidebar leaves") << 300 << true;
}

// Each command has its button in the toolbar, whole and clear of the title, or an entry in the
// overflow menu; "Abspielen" always has its button.
void PlaylistEditorViewTest::everyCommandStaysReachable()
{
    QFETCH(int, width);
    QFETCH(bool, overflow);
    // The rule enables synchronising and the click on a row below brings up "Ab hier", so all six
    // commands are available and each must be found somewhere.
    EditorWindow editor(u"A B C"_s, [](Playlist &playlist) { playlist.setSeasonalRuleJSON(u"{}"_s); });
    editor.window->resize(width, 600);
    QVERIFY(editor.show());
    click(editor.row(1));
    // Selecting a row can add a button to the bar, so positions are read only after the layout has
    // settled.
    QVERIFY(QQuickTest::qWaitForPolish(editor.window.get()));

    QQuickItem *toolbar = editor.find("editorToolbar");
    const QRectF bar = toolbar->mapRectToScene(QRectF(0, 0, toolbar->width(), toolbar->height()));
    QQuickItem *title = editor.find("playlistName");
    // The right edge of the title; a button that starts left of it would cover the name.
    const qreal titleEnd = title->mapToScene(QPointF(title->width(), 0)).x();
    QVERIFY2(title->width() >= 60, qPrintable(QString::number(title->width())));
    QQuickItem *more = editor.find("toolbarOverflowButton");
    // A missing overflow button counts the same as a hidden one.
    QCOMPARE(more && more->isVisible(), overflow);
    QStringList inMenu;
    if (overflow) {
        click(more);
        auto *menu = editor.find<QObject>("toolbarOverflowMenu");
        // A Qt Quick popup reports "opened" only once its opening transition has ended, so the
        // entries have their final place and size by then.
        QTRY_VERIFY(menu->property("opened").toBool());
        for (int index = 0; index < menu->property("count").toInt(); ++index) {
            QQuickItem *entry = nullptr;
            // The menu is known here only as a QObject, so itemAt is called through the
            // meta-object.
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, index));
            // An entry that is hidden or has no height cannot be chosen, so it does not count as
            // reachable.
            if (entry->isVisible() && entry->height() > 0)
                inMenu << entry->property("text").toString();
        }
        QTRY_COMPARE(test::cutMenuEntries(editor.window.get()), QStringList());
    }
    // In the toolbar's order, which the overflow menu keeps.
    const QList<std::pair<const char *, QString>> commands{
        {"sortMenuButton", u"Sortieren"_s},   {"toolbarQuickMenu", u"Auswählen…"_s},
        {"syncButton", u"Synchronisieren"_s}, {"settingsButton", u"Einstellungen"_s},
        {"playFromHereButton", u"Ab hier"_s}, {"playButton", u"Abspielen"_s}};
    // Picks the commands found in the menu, in toolbar order. Equality with inMenu then proves the
    // order and also that the menu holds no entry beyond these commands.
    QStringList menuOrder;
    for (const auto &[name, text] : commands) {
        if (inMenu.contains(text))
            menuOrder << text;
    }
    QCOMPARE(inMenu, menuOrder);
    for (const auto &[name, text] : commands) {
        QQuickItem *button = editor.find(name);
        const QRectF shown = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        // Being visible is not enough: the button's whole rectangle has to lie within the bar and
        // begin after the title.
        const bool onBar = button->isVisible() && bar.contains(shown) && shown.left() >= titleEnd;
        // The inequality of two booleans means exactly one of the places: a command in both fails
        // just like a command in neither.
        QVERIFY2(onBar != inMenu.contains(text), qPrintable(text));
        if (text == u"Abspielen")
            QVERIFY(onBar);
    }
    if (width == 300)
        editor.screenshot(u"editor-toolbar-narrow"_s);
}

// The overflow menu's entries do what their buttons do.
void PlaylistEditorViewTest::overflowMenuRunsTheCommands()
{
    EditorWindow editor(u"A B C"_s);
    // At this width everyCommandStaysReachable expects an overflow menu.
    editor.window->resize(300, 600);
    QVERIFY(editor.show());
    // Without a selected row there would be no "Ab hier" entry to choose.
    click(editor.row(2));
    QSignalSpy play(editor.editor(), &PlaylistEditorViewModel::playRequested);
    // Opens the menu afresh for each command, since choosing an entry closes it. The search names
    // the item type as well as the text, because the toolbar buttons carry the same words.
    const auto choose = [&](const QString &text) {
        click(editor.find("toolbarOverflowButton"));
        QTRY_VERIFY(editor.find<QObject>("toolbarOverflowMenu")->property("opened").toBool());
        click(test::itemWithText(editor.window.get(), text, "QQuickMenuItem"));
    };

    choose(u"Ab hier"_s);
    QCOMPARE(play.size(), 1);
    // The signal carries the row to start at and whether playback starts from the selection;
    // playButtonsAskForThePlayer shows the other case, 0 and false.
    QCOMPARE(play.at(0), (QVariantList{2, true}));
    choose(u"Sortieren"_s);
    QTRY_VERIFY(editor.find<QObject>("sortMenu")->property("opened").toBool());
    QTest::keyClick(editor.window.get(), Qt::Key_Escape);
    // "visible" turns false only after the closing transition, so the next click meets the toolbar
    // and not a menu that is still closing.
    QTRY_VERIFY(!editor.find<QObject>("sortMenu")->property("visible").toBool());
    choose(u"Auswählen…"_s);
    QTRY_VERIFY(editor.find<QObject>("quickPlaylistMenu")->property("opened").toBool());
    QTest::keyClick(editor.window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!editor.find<QObject>("quickPlaylistMenu")->property("visible").toBool());
    choose(u"Einstellungen"_s);
    QTRY_VERIFY(editor.find<QObject>("settingsSheet")->property("opened").toBool());
}

// Walks through the menu once and sorts its entries into three lists: all texts, the disabled ones
// and those drawn in red. The ten are eight commands and two separators.
void PlaylistEditorViewTest::sortMenuHoldsTenEntries()
{
    EditorWindow editor(u"A B:v"_s);
    QVERIFY(editor.show());
    click(editor.find("sortMenuButton"));
    QObject *menu = editor.find<QObject>("sortMenu");
    QTRY_VERIFY(menu->property("opened").toBool());
    QStringList entries;
    QStringList disabled;
    QStringList destructive;
    const QColor red(u"#b3261e"_s);
    for (int index = 0; index < menu->property("count").toInt(); ++index) {
        QQuickItem *entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, index));
        // A separator has no text of its own, so a dash stands for it and the comparison also
        // covers the grouping.
        const QString text = entry->inherits("QQuickMenuSeparator") ? u"—"_s : entry->property("text").toString();
        entries << text;
        if (!entry->isEnabled())
            disabled << text;
        // The palette is read as a plain object through the property system, and an entry counts
        // as destructive when its text colour is the red above.
        const auto *palette = entry->property("palette").value<QObject *>();
        if (palette && palette->property("buttonText").value<QColor>() == red)
            destructive << text;
    }
    QCOMPARE(entries,
             (QStringList{u"Älteste zuerst"_s, u"Neueste zuerst"_s, u"Reihenfolge aus Album übernehmen"_s, u"—"_s,
                          u"Videos ans Ende verschieben"_s, u"Videos an den Anfang verschieben"_s, u"—"_s,
                          u"Alle Videos entfernen"_s, u"Alle Fotos entfernen"_s, u"Alle Medien entfernen"_s}));
    // The playlist refers to no album, so there is no album order to take over.
    QCOMPARE(disabled, QStringList{u"Reihenfolge aus Album übernehmen"_s});
    QCOMPARE(destructive,
             (QStringList{u"Alle Videos entfernen"_s, u"Alle Fotos entfernen"_s, u"Alle Medien entfernen"_s}));
    QTRY_COMPARE(test::cutMenuEntries(editor.window.get()), QStringList());
    editor.screenshot(u"editor-sort-menu"_s);
}

void PlaylistEditorViewTest::sortMenuEntriesEdit_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("result");
    // In "A B:v C:l D:v" the videos are B and D. Both groups keep their inner order, and the
    // numbers after the @ run from 0 without gaps again.
    QTest::newRow("videos last") << u"sortVideosLast"_s << u"A@0 C@1 B@2 D@3"_s;
    QTest::newRow("videos first") << u"sortVideosFirst"_s << u"B@0 D@1 A@2 C@3"_s;
    QTest::newRow("remove videos") << u"removeVideos"_s << u"A@0 C@1"_s;
    QTest::newRow("remove all") << u"removeAll"_s << QString();
}

void PlaylistEditorViewTest::sortMenuEntriesEdit()
{
    QFETCH(QString, entry);
    QFETCH(QString, result);
    EditorWindow editor(u"A B:v C:l D:v"_s);
    QVERIFY(editor.show());
    click(editor.find("sortMenuButton"));
    QTRY_VERIFY(editor.find<QObject>("sortMenu")->property("opened").toBool());
    // The temporary byte array lives until the end of the whole statement, so the pointer stays
    // valid while find() and click() run.
    click(editor.find(entry.toLatin1().constData()));
    QCOMPARE(editor.shown(), result);
    QTRY_COMPARE(editor.find("emptyState")->isVisible(), result.isEmpty());
    // The list view must have followed the model, also down to zero after removing everything.
    QCOMPARE(editor.find("mediaList")->property("count").toInt(), editor.editor()->items()->count());
}

void PlaylistEditorViewTest::dragReordersRows_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("onto");
    QTest::addColumn<qreal>("where");
    QTest::addColumn<QString>("result");
    // 0.8 of the height is the lower half of C, so A lands behind it: B and C move up to 0 and 1,
    // and A becomes 2.
    QTest::newRow("A below C") << 0 << 2 << 0.8 << u"B@0 C@1 A@2 D@3"_s;
    // The upper half of A means in front of it, so D becomes 0 and the others move down by one.
    QTest::newRow("D above A") << 3 << 0 << 0.2 << u"D@0 A@1 B@2 C@3"_s;
    // Dropping a row on itself must leave the order as it was.
    QTest::newRow("B onto its own upper half") << 1 << 1 << 0.2 << u"A@0 B@1 C@2 D@3"_s;
}

void PlaylistEditorViewTest::dragReordersRows()
{
    QFETCH(int, from);
    QFETCH(int, onto);
    QFETCH(qreal, where);
    QFETCH(QString, result);
    EditorWindow editor(u"A B C D"_s);
    QVERIFY(editor.show());
    // Watches the model during the drag and fails the test if its signals and its contents
    // disagree.
    QAbstractItemModelTester tester(editor.editor()->items());
    QQuickItem *source = editor.row(from);
    QQuickItem *target = editor.row(onto);
    QVERIFY(source && target);
    // Both points are fixed before the press, so they do not shift if rows move during the drag.
    const QPoint start = centreOf(source);
    const QPoint end = centreOf(target, where);
    QTest::mousePress(editor.window.get(), Qt::LeftButton, {}, start);
    // A drag begins only after the pointer has travelled the drag distance, so the way is split
    // into eight moves, the last of which ends on the target point.
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(editor.window.get(), start + (end - start) * step / 8);
    QVERIFY(editor.find("dropIndicator")->isVisible());
    QTest::mouseRelease(editor.window.get(), Qt::LeftButton, {}, end);
    QCOMPARE(editor.shown(), result);
    QVERIFY(!editor.find("dropIndicator")->isVisible());
    // The drop must have been saved: nothing is left pending in the store's context.
    QVERIFY(!editor.store.context().hasChanges());
    // The view may rebuild its rows a little later than the model changes, hence the retry.
    QTRY_COMPARE(editor.row(0)->property("item").value<MediaItem *>(), editor.editor()->items()->rows().at(0));
}

void PlaylistEditorViewTest::keysMoveAndDeleteTheSelectedRow_data()
{
    QTest::addColumn<int>("select");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("selectedRow");
    QTest::newRow("alt down") << 1 << int(Qt::Key_Down) << int(Qt::AltModifier) << u"A@0 C@1 B@2 D@3"_s << 2;
    QTest::newRow("alt up") << 1 << int(Qt::Key_Up) << int(Qt::AltModifier) << u"B@0 A@1 C@2 D@3"_s << 0;
    // At the top there is nowhere to go: the order and the selection both stay.
    QTest::newRow("alt up at the top") << 0 << int(Qt::Key_Up) << int(Qt::AltModifier) << u"A@0 B@1 C@2 D@3"_s << 0;
    // Without Alt the same key moves the selection from row 1 to row 2 and not the item.
    QTest::newRow("down only selects") << 1 << int(Qt::Key_Down) << 0 << u"A@0 B@1 C@2 D@3"_s << 2;
    // Removing C closes the gap, so D goes from 3 to 2. No row is selected afterwards, given as
    // -1.
    QTest::newRow("delete") << 2 << int(Qt::Key_Delete) << 0 << u"A@0 B@1 D@2"_s << -1;
    QTest::newRow("backspace") << 0 << int(Qt::Key_Backspace) << 0 << u"B@0 C@1 D@2"_s << -1;
}

void PlaylistEditorViewTest::keysMoveAndDeleteTheSelectedRow()
{
    QFETCH(int, select);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, result);
    QFETCH(int, selectedRow);
    EditorWindow editor(u"A B C D"_s);
    QVERIFY(editor.show());
    click(editor.row(select));
    // Confirms that the click selected the row, since the key below acts on the selection.
    QCOMPARE(editor.editor()->selectedRow(), select);
    QTest::keyClick(editor.window.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(editor.shown(), result);
    QCOMPARE(editor.editor()->selectedRow(), selectedRow);
    // After a deletion there is no selected row whose highlight could be checked.
    if (selectedRow >= 0)
        QTRY_VERIFY(editor.row(selectedRow)->property("selected").toBool());
}

void PlaylistEditorViewTest::clicksAndKeysSelectSeveralRows_data()
{
    QTest::addColumn<QString>("gestures");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("selected");
    // Over the rows A B C D E: "click", "ctrl" and "shift" click a row, "drag <row> <row>" drags
    // onto the lower half of the second row, other words are keys.
    QTest::newRow("ctrl+click toggles") << u"click 0, ctrl 2, ctrl 3, ctrl 2"_s << u"A B C D E"_s << u"A D"_s;
    // Row 1 is where the range starts, so a shift click on row 3 selects B, C and D.
    QTest::newRow("shift+click extends") << u"click 1, shift 3"_s << u"A B C D E"_s << u"B C D"_s;
    // The range keeps its start at D while each key press moves its other end up, first to C and
    // then to B.
    QTest::newRow("shift+up extends") << u"click 3, shift+up, shift+up"_s << u"A B C D E"_s << u"B C D"_s;
    QTest::newRow("click after a range selects one") << u"click 0, shift 4, click 2"_s << u"A B C D E"_s << u"C"_s;
    // Three separate rows go at once, and the two that remain are not selected.
    QTest::newRow("delete takes the selection") << u"click 0, ctrl 2, ctrl 4, delete"_s << u"B D"_s << QString();
    QTest::newRow("ctrl+a then delete empties") << u"click 1, ctrl+a, delete"_s << QString() << QString();
    // Dragging one selected row takes the whole selection along: A and B land below D in their old
    // order and stay selected.
    QTest::newRow("drag moves the selection") << u"click 0, shift 1, drag 0 3"_s << u"C D A B E"_s << u"A B"_s;
}

void PlaylistEditorViewTest::clicksAndKeysSelectSeveralRows()
{
    QFETCH(QString, gestures);
    QFETCH(QString, result);
    QFETCH(QString, selected);
    EditorWindow editor(u"A B C D E"_s);
    QVERIFY(editor.show());
    QAbstractItemModelTester tester(editor.editor()->items());
    // Clicks and keys are kept in two tables, so a new gesture of either sort needs one more entry
    // and no new branch.
    const QHash<QString, Qt::KeyboardModifiers> clicks{
        {u"click"_s, Qt::NoModifier}, {u"ctrl"_s, Qt::ControlModifier}, {u"shift"_s, Qt::ShiftModifier}};
    const QHash<QString, QPair<Qt::Key, Qt::KeyboardModifiers>> keys{{u"shift+up"_s, {Qt::Key_Up, Qt::ShiftModifier}},
                                                                     {u"ctrl+a"_s, {Qt::Key_A, Qt::ControlModifier}},
                                                                     {u"delete"_s, {Qt::Key_Delete, Qt::NoModifier}}};
    QQuickWindow *window = editor.window.get();

    // Gestures are separated by a comma and a space, and their words by a space: "drag 0 3" gives
    // the kind and two row numbers.
    for (const QString &gesture : gestures.split(u", "_s)) {
        const QStringList words = gesture.split(u' ');
        if (clicks.contains(words[0])) {
            // Rows are looked up anew for each gesture, because an earlier one may have moved or
            // removed them.
            QQuickItem *row = editor.row(words[1].toInt());
            QVERIFY(row);
            QTest::mouseClick(window, Qt::LeftButton, clicks[words[0]], centreOf(row));
        } else if (words[0] == u"drag") {
            const QPoint start = centreOf(editor.row(words[1].toInt()));
            const QPoint end = centreOf(editor.row(words[2].toInt()), 0.8);
            QTest::mousePress(window, Qt::LeftButton, {}, start);
            for (int step = 1; step <= 8; ++step)
                QTest::mouseMove(window, start + (end - start) * step / 8);
            QTest::mouseRelease(window, Qt::LeftButton, {}, end);
        } else {
            // A misspelt word in the data table fails here and is not skipped silently.
            QVERIFY2(keys.contains(words[0]), qPrintable(gesture));
            QTest::keyClick(window, keys[words[0]].first, keys[words[0]].second);
        }
    }

    QStringList shown;
    QStringList selectedRows;
    for (const MediaItem *item : editor.editor()->items()->rows())
        shown << item->localIdentifier();
    QCOMPARE(shown.join(u' '), result);
    for (int index = 0; index < shown.size(); ++index) {
        QQuickItem *row = nullptr;
        // The assignment is part of the retried expression, so a row that the view has not created
        // yet is fetched again on each try.
        QTRY_VERIFY((row = editor.row(index)));
        if (row->property("selected").toBool())
            selectedRows << shown[index];
    }
    QCOMPARE(selectedRows.join(u' '), selected);
    // The highlights on screen and the count in the view model have to agree.
    QCOMPARE(editor.editor()->selectionCount(), int(selectedRows.size()));
    QVERIFY(!editor.store.context().hasChanges());
    if (QTest::currentDataTag() == QByteArrayLiteral("shift+click extends"))
        editor.screenshot(u"editor-multiselection"_s);
}

void PlaylistEditorViewTest::toastShowsAndHides()
{
    EditorWindow editor(u"A B C"_s);
    QVERIFY(editor.show());
    QQuickItem *toast = editor.find("statusToast");
    QVERIFY(!toast->isVisible());
    // Reports that nothing was added and four items were skipped as duplicates, which the message
    // has to say.
    editor.editor()->handleAddCompleted(0, 4, QVariant());
    const QString skipped = u"4 Medien waren bereits in der Playlist enthalten und wurden übersprungen."_s;
    QCOMPARE(editor.find("statusToastText")->property("text").toString(), skipped);
    // Waits for the fade-in to end before the position is measured.
    QTRY_COMPARE(toast->opacity(), 1.0);
    QVERIFY(toast->isVisible());
    // At the bottom centre, clear of the edge.
    const QRectF shown = toast->mapRectToScene(QRectF(0, 0, toast->width(), toast->height()));
    QVERIFY(qAbs(shown.center().x() - editor.window->width() / 2.0) < 1.0);
    // The toast sits 24 pixels above the bottom edge, with less than one pixel of tolerance for
    // rounding.
    QVERIFY(qAbs(editor.window->height() - shown.bottom() - 24) < 1.0);
    editor.screenshot(u"editor-toast"_s);

    // The second message comes one second after the first and replaces its text; two seconds after
    // that the toast has to disappear. The test's scheduler supplies this time, so no real seconds
    // pass.
    editor.store.scheduler.advance(1s);
    editor.editor()->handleAddCompleted(0, 1, QVariant());
    QCOMPARE(editor.find("statusToastText")->property("text").toString(),
             u"1 Medien waren bereits in der Playlist enthalten und wurden übersprungen."_s);
    editor.store.scheduler.advance(2s);
    QTRY_VERIFY(!toast->isVisible());
}

void PlaylistEditorViewTest::settingsSheetOpensAndCloses()
{
    EditorWindow editor(u"A"_s);
    QVERIFY(editor.show());
    QObject *sheet = editor.find<QObject>("settingsSheet");
    QVERIFY(!sheet->property("visible").toBool());
    click(editor.find("settingsButton"));
    QTRY_VERIFY(sheet->property("opened").toBool());
    QCOMPARE(sheet->property("title").toString(), u"Einstellungen"_s);
    editor.screenshot(u"editor-settings"_s);
    click(editor.find("settingsDoneButton"));
    QTRY_VERIFY(!sheet->property("visible").toBool());
    // Escape closes it as well.
    click(editor.find("settingsButton"));
    QTRY_VERIFY(sheet->property("opened").toBool());
    QTest::keyClick(editor.window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!sheet->property("visible").toBool());
    // After the sheet has been in use the playlist has a stored settings object.
    QVERIFY(editor.playlist->settingsStorage());
}

void PlaylistEditorViewTest::settingsSheetStartsFromTheStoredLimit_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("switchOff");
    QTest::addColumn<QVariant>("elsewhere");
    QTest::addColumn<bool>("shownOn");
    QTest::addColumn<double>("shownValue");
    QTest::addColumn<QVariant>("afterSwitching");
    const QVariant none;
    // There are three cases in one column: this text means that nobody else touches the limit, an
    // invalid value removes it, and a number stores it.
    const QVariant unchanged(u"unchanged"_s);
    // The sheet shows `stored`; the limit is switched off there or not; the sheet closes, another
    // window's editor of the same playlist stores `elsewhere`, and the sheet opens again.
    QTest::newRow("switched off at 45") << QVariant(45.0) << true << unchanged << false << 10.0 << QVariant(10.0);
    QTest::newRow("set elsewhere") << none << false << QVariant(60.0) << true << 60.0 << none;
    // The limit of 30 is gone when the sheet opens again, so the switch is off and the slider is
    // back at 10. Switching on then stores 10, not the 30 shown before.
    QTest::newRow("removed elsewhere") << QVariant(30.0) << false << none << false << 10.0 << QVariant(10.0);
    QTest::newRow("nothing changed") << QVariant(45.0) << false << unchanged << true << 45.0 << none;
}

// Each time the sheet opens, the maximum video duration starts from what is stored.
void PlaylistEditorViewTest::settingsSheetStartsFromTheStoredLimit()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, switchOff);
    QFETCH(QVariant, elsewhere);
    QFETCH(bool, shownOn);
    QFETCH(double, shownValue);
    QFETCH(QVariant, afterSwitching);
    // Turns the invalid value used in the table into "no limit".
    const auto limitOf = [](const QVariant &value) {
        return value.isValid() ? std::optional(value.toDouble()) : std::nullopt;
    };
    EditorWindow editor(u"A"_s, [&](Playlist &playlist) { playlist.settings()->setMaxVideoDuration(limitOf(stored)); });
    QVERIFY(editor.show());
    auto *sheet = editor.find<QObject>("settingsSheet");
    click(editor.find("settingsButton"));
    QTRY_VERIFY(sheet->property("opened").toBool());
    // The same switch is used again after the sheet has been closed and reopened, so its state
    // must be refreshed then and not only when it is created.
    QQuickItem *toggle = editor.find("maxVideoDurationSwitch");
    if (switchOff)
        click(toggle);
    click(editor.find("settingsDoneButton"));
    QTRY_VERIFY(!sheet->property("visible").toBool());
    PlaylistSettings *settings = editor.playlist->settings();
    // Only the "unchanged" marker is a string; numbers and the invalid value are written to the
    // settings directly, past the sheet.
    if (elsewhere.typeId() != QMetaType::QString)
        settings->setMaxVideoDuration(limitOf(elsewhere));

    click(editor.find("settingsButton"));
    QTRY_VERIFY(sheet->property("opened").toBool());
    QCOMPARE(toggle->property("checked").toBool(), shownOn);
    QCOMPARE(editor.find("maxVideoDurationGroup")->isVisible(), shownOn);
    QCOMPARE(editor.find("maxVideoDurationSlider")->property("value").toDouble(), shownValue);
    // Flips the switch from the state just checked: from on it removes the limit, from off it
    // stores the value the slider shows.
    click(toggle);
    QCOMPARE(settings->maxVideoDuration(), limitOf(afterSwitching));
}

void PlaylistEditorViewTest::settingsSheetScrollsToItsLastSection_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("mouse wheel") << u"wheel"_s;
    QTest::newRow("page down") << u"pagedown"_s;
    QTest::newRow("end") << u"end"_s;
    QTest::newRow("tab to the last control") << u"tab"_s;
}

// The editor as a main window of the default size shows it: the sheet fits the window, and its one
// scroll area brings the last section into view by wheel or keys.
void PlaylistEditorViewTest::settingsSheetScrollsToItsLastSection()
{
    QFETCH(QString, input);
    // With a limit set, the group with its slider is visible too, which makes the form longer.
    EditorWindow editor(u"A"_s, [](Playlist &playlist) {
        playlist.settings()->setTravelInfoEnabled(true);
        playlist.settings()->setMaxVideoDuration(30.0);
    });
    editor.window->resize(840, 640);
    QVERIFY(editor.show());
    click(editor.find("settingsButton"));
    auto *sheet = editor.find<QObject>("settingsSheet");
    QTRY_VERIFY(sheet->property("opened").toBool());
    auto *form = sheet->property("contentItem").value<QQuickItem *>();
    QVERIFY(QQuickTest::qWaitForPolish(editor.window.get()));
    const auto *sheetItem = sheet->property("background").value<QQuickItem *>();
    const QRectF window(QPointF(), editor.window->size());
    QVERIFY(window.contains(sheetItem->mapRectToScene(QRectF(0, 0, sheetItem->width(), sheetItem->height()))));
    QQuickItem *last = editor.find("repeatPicker");
    // Measures in the form's own coordinates, where 0 to its height is the visible part. The
    // picker has to fit in completely, so one that is cut off at the bottom does not count.
    const auto inView = [&] {
        const QRectF shown = last->mapRectToItem(form, QRectF(0, 0, last->width(), last->height()));
        return shown.top() >= 0 && shown.bottom() <= form->height();
    };
    // If the last section were visible from the start, the rest would pass without any scrolling.
    QVERIFY(!inView());

    if (input == u"wheel") {
        const QPoint centre = centreOf(form);
        // Thirty turns are an upper bound, so a sheet that does not scroll ends in a failed check
        // below and not in an endless loop.
        for (int turn = 0; turn < 30 && !inView(); ++turn) {
            // An angle of -120 is one notch of a common mouse wheel, turned towards the user.
            QWheelEvent wheel(centre, editor.window->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // The hand-made event gets its own rising time, 1000, 1200, 1400 and so on, as
            // separate turns of a wheel would have.
            wheel.setTimestamp(1000 + turn * 200);
            QGuiApplication::sendEvent(editor.window.get(), &wheel);
            QTest::qWait(20);
        }
    } else if (input == u"tab") {
        // Tab only moves the focus; the check after the branches then requires the form to have
        // scrolled along with it.
        for (int press = 0; press < 30 && !last->hasActiveFocus(); ++press)
            QTest::keyClick(editor.window.get(), Qt::Key_Tab);
        QVERIFY(last->hasActiveFocus());
    } else {
        for (int press = 0; press < 10 && !inView(); ++press)
            QTest::keyClick(editor.window.get(), input == u"end" ? Qt::Key_End : Qt::Key_PageDown);
    }
    QTRY_VERIFY(inView());
    // Home has to lead back to the top, which puts the last section out of view again.
    if (input == u"end") {
        QTest::keyClick(editor.window.get(), Qt::Key_Home);
        QTRY_VERIFY(!inView());
    }
}

void PlaylistEditorViewTest::requestedRowScrollsToTheCentre_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("selects");
    QTest::newRow("a slideshow ends") << u"didStop"_s << true;
    QTest::newRow("media added from the menu") << u"added"_s << false;
}

// The row glides to the centre from where the list stood, so the eye can follow where it went;
// the request is spent at once.
void PlaylistEditorViewTest::requestedRowScrollsToTheCentre()
{
    QFETCH(QString, request);
    QFETCH(bool, selects);
    QStringList names;
    // With sixty rows, row 40 starts out of view and still has enough rows after it to be brought
    // to the centre.
    for (int index = 0; index < 60; ++index)
        names << u"M%1"_s.arg(index);
    EditorWindow editor(names.join(u' '));
    QVERIFY(editor.show());
    QQuickItem *list = editor.find("mediaList");
    const auto contentY = [list] { return list->property("contentY").toReal(); };
    const qreal start = contentY();
    const MediaItem *last = editor.editor()->items()->rows().at(40);
    // The two requests take different ways: the end of a slideshow is announced to the whole
    // application by item id, while added media reach this editor's view model with the id as
    // text.
    if (request == u"didStop")
        PlaybackNotifications::instance().postDidStop(last->id());
    else
        editor.editor()->handleAddCompleted(1, 0, last->id().toString(QUuid::WithoutBraces));
    // The id is already cleared while the list has not moved yet: the view has taken the request
    // and begins its motion from the old position.
    QCOMPARE(editor.editor()->scrollToItemId(), QUuid());
    QCOMPARE(editor.editor()->selectedRow(), selects ? 40 : -1);
    QCOMPARE(contentY(), start);

    const auto *scroll = editor.find<QObject>("centringScroll");
    QVERIFY(scroll && scroll->property("running").toBool());
    QList<qreal> passed;
    QElapsedTimer waited;
    waited.start();
    // Samples the position while the animation runs. The limit of five seconds keeps an animation
    // that does not end from blocking the test.
    while (scroll->property("running").toBool() && waited.elapsed() < 5000) {
        QTest::qWait(5);
        passed << contentY();
    }
    const QQuickItem *row = editor.row(40);
    QVERIFY(row);
    // The row's centre minus the centre of the visible part, both in content coordinates. A row at
    // 2000 with height 50, scrolled to 1725 in a list 600 high, gives 2000 + 25 - 1725 - 300 = 0.
    const qreal offCentre = row->y() + row->height() / 2 - contentY() - list->height() / 2;
    QVERIFY2(qAbs(offCentre) <= row->height() / 2, qPrintable(QString::number(offCentre)));
    const qreal end = contentY();
    // At least one sample has to lie clearly between start and end; a list that jumped there would
    // have none.
    QVERIFY(std::any_of(passed.cbegin(), passed.cend(), [&](qreal y) { return y > start + 1 && y < end - 1; }));
    QCOMPARE(row->property("selected").toBool(), selects);
    QCOMPARE(editor.find("playFromHereButton")->isVisible(), selects);
}

void PlaylistEditorViewTest::playButtonsAskForThePlayer()
{
    EditorWindow editor(u"A B C D"_s);
    QVERIFY(editor.show());
    // This window is built without real players, so the requests are read from the signal.
    QSignalSpy play(editor.editor(), &PlaylistEditorViewModel::playRequested);
    click(editor.find("playButton"));
    click(editor.row(3));
    QCOMPARE(editor.editor()->selectedRow(), 3);
    click(editor.find("playFromHereButton"));
    QCOMPARE(play.size(), 2);
    // The play button starts at row 0, and "Ab hier" starts at the selected row with the flag set.
    QCOMPARE(play.at(0), (QVariantList{0, false}));
    QCOMPARE(play.at(1), (QVariantList{3, true}));
}

void PlaylistEditorViewTest::playButtonsOpenOnePlayerWindow()
{
    EditorWindow editor(u"A B C D"_s, {}, EditorWindow::Players::real);
    // The items in the playlist are only names, so the library needs an asset under each for the
    // real player to find.
    for (const QString &name : {u"A"_s, u"B"_s, u"C"_s, u"D"_s})
        editor.library.addAsset(test::AssetBuilder(name).created(QDateTime(QDate(2024, 5, 1), QTime(10, 0))));
    QVERIFY(editor.show());
    PlayerWindows &players = *editor.players;

    click(editor.find("playButton"));
    QCOMPARE(players.windows().size(), 1);
    QQuickWindow *player = players.windows().first();
    QCOMPARE(editor.editor()->playerWindow(), player);
    // Playing from the beginning shows the title frame; starting from a selected row, further
    // down, skips it.
    QVERIFY(players.viewModelOf(player)->showTitleFrame());

    // While it plays, the start buttons only bring it to the front.
    click(editor.row(2));
    click(editor.find("playFromHereButton"));
    QCOMPARE(players.windows(), QList<QQuickWindow *>{player});
    QVERIFY(players.viewModelOf(player)->showTitleFrame());

    // Connected before closeAll(), so the signal is caught even if a window closes at once.
    QSignalSpy closed(&players, &PlayerWindows::closed);
    players.closeAll();
    QTRY_VERIFY(!closed.isEmpty());
    QTRY_VERIFY(players.windows().isEmpty());
    // The editor has to let go of its closed player, otherwise the next click would bring forward
    // a window that no longer exists and open none.
    QVERIFY(!editor.editor()->playerWindow());
    click(editor.row(3));
    click(editor.find("playFromHereButton"));
    QCOMPARE(players.windows().size(), 1);
    QCOMPARE(editor.editor()->playerWindow(), players.windows().first());
    SlideshowPlayerViewModel *viewModel = players.viewModelOf(players.windows().first());
    QVERIFY(!viewModel->showTitleFrame());
    // Moves the scheduler on a little so that work due at the start of playback runs; the current
    // item may still arrive later, hence the retry.
    editor.store.scheduler.advance(10ms);
    QTRY_VERIFY(viewModel->engine()->currentItem());
    QCOMPARE(viewModel->engine()->currentItem()->localIdentifier(), u"D"_s);
    players.closeAll();
    QTRY_VERIFY(players.windows().isEmpty());
    // The player reported the item it stopped at: this editor selects it.
    QTRY_COMPARE(editor.editor()->selectedRow(), 3);
}

// The main window makes a new editor for each playlist it shows: another playlist's editor, or a
// new one for the same playlist, starts a show of its own, and each editor brings only its own
// player to the front. Deleting a playlist closes its player and no other.
void PlaylistEditorViewTest::eachEditorBringsOnlyItsOwnPlayerForward()
{
    EditorWindow editor(u"A B C D"_s, {}, EditorWindow::Players::real);
    // The second playlist lives in the same store, so that removing it from the context later can
    // be noticed by its player.
    auto *other = new Playlist(u"Winter"_s, test::itemsFrom(u"W X"_s), editor.store.clock);
    editor.store.context().insert(other);
    for (const QString &name : {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"W"_s, u"X"_s})
        editor.library.addAsset(test::AssetBuilder(name).created(QDateTime(QDate(2024, 5, 1), QTime(10, 0))));
    QVERIFY(editor.show());
    PlayerWindows &players = *editor.players;
    // An editor shown later in the same window, as the window's detail column makes it.
    const auto showEditor = [&editor](Playlist *playlist) {
        QQmlComponent component(&editor.engine);
        component.setData("import Tavrino\nPlaylistEditorView {}", QUrl());
        auto *view = qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{u"frame"_s, QVariant::fromValue(editor.frame.get())}, {u"playlist"_s, QVariant::fromValue(playlist)}}));
        // The object parent ties the view's lifetime to the window, while the visual parent below
        // makes it part of the scene. Setting one does not set the other.
        view->setParent(editor.window.get());
        view->setParentItem(editor.window->contentItem());
        return view->property("editor").value<PlaylistEditorViewModel *>();
    };
    // Tells the player windows apart by the playlist each of them shows.
    const auto playlistOf = [](QWindow *window) { return window->property("playlist").value<Playlist *>(); };

    // Playback is started on the view models, because the editors share one window and a click
    // could land on a button of another.
    editor.editor()->startPlayback();
    QCOMPARE(players.windows().size(), 1);
    QQuickWindow *first = players.windows().first();
    // The window system hands over the focus with some delay, so each focus check is retried.
    QTRY_COMPARE(QGuiApplication::focusWindow(), first);

    PlaylistEditorViewModel *winter = showEditor(other);
    // A new editor starts without a player although one is already open for the other playlist.
    QVERIFY(winter && !winter->playerWindow());
    winter->startPlayback();
    QCOMPARE(players.windows().size(), 2);
    QQuickWindow *second = players.windows().last();
    QCOMPARE(winter->playerWindow(), second);
    QTRY_COMPARE(QGuiApplication::focusWindow(), second);
    QCOMPARE(playlistOf(second), other);
    QCOMPARE(playlistOf(first), editor.playlist);

    // Each start button brings its own player to the front and starts nothing.
    editor.editor()->startPlayback();
    QTRY_COMPARE(QGuiApplication::focusWindow(), first);
    // Starting from the selection needs a selected row, but with its player open it must only
    // bring that window forward.
    winter->selectRow(1);
    winter->startPlaybackFromSelection();
    QTRY_COMPARE(QGuiApplication::focusWindow(), second);
    // The same two windows in the same order show that none was opened or replaced.
    QCOMPARE(players.windows(), (QList<QQuickWindow *>{first, second}));

    // Removing the playlist closes its player without a call to the player windows. Its editor
    // still exists and has to report no player, while the first window stays open.
    editor.store.context().remove(other);
    QTRY_COMPARE(players.windows(), QList<QQuickWindow *>{first});
    QVERIFY(!winter->playerWindow());

    // Shows the first playlist again while that playlist's player is still open: ownership goes by
    // editor, so this one has none and opens a second window.
    PlaylistEditorViewModel *again = showEditor(editor.playlist);
    QVERIFY(again && !again->playerWindow());
    again->startPlayback();
    QCOMPARE(players.windows().size(), 2);
    QVERIFY(again->playerWindow() && again->playerWindow() != first);
    QCOMPARE(editor.editor()->playerWindow(), first);

    players.closeAll();
    QTRY_VERIFY(players.windows().isEmpty());
    // Both editors of the same playlist have to let go of their own player once everything is
    // closed.
    QVERIFY(!editor.editor()->playerWindow() && !again->playerWindow());
}

// Supplies main() with the application object. The class is declared in this source file, so the
// generated moc code has to be included below it.
QTEST_MAIN(PlaylistEditorViewTest)
#include "tst_playlisteditorview.moc"
