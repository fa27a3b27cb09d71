// SPDX-License-Identifier: GPL-3.0-or-later
#include "MenuFixture.h"
#include "app/frame/PlaylistListModel.h"
#include "app/frame/PlaylistSelection.h"
#include "playlists/menus/AlbumMenuModel.h"
#include "playlists/menus/QuickPlaylistMenuModel.h"
#include "support/QuickItemSearch.h"

#include <QDir>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Drives the quick playlist menu's real QML view with synthetic mouse and key events and checks
// what the user would see and what lands in the playlist store. A fixture loads the view from the
// statically imported QML plugin, puts it into a window and shares one selection and one playlist
// list with it. The tests find items, popups and submenus by object name, click them, then wait
// with the QTRY macros, because menus open and close through transitions and results may come
// later. A submenu is reached through the main menu, and a nested one through the open menu that
// holds its entry. A fixture lives for one test, or one pass of a loop, so no state carries over.
Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

using namespace tavrino;
using namespace Qt::StringLiterals;
using test::findItem;
using test::identifiers;

namespace {

// The menu button in an offscreen window over the fixture's services; create mode selects into a
// selection over the live playlist list. The menu is made at once, or as in a main window in the
// window's idle time, a little at a time.
struct ViewFixture : test::MenuFixture
{
    enum class Making { atOnce, inIdleTime };

    explicit ViewFixture(Making making = Making::atOnce)
    {
        engine.addImportPath(u"qrc:/qt/qml"_s);
        window.resize(900, 640);
        // The controller must be in place before the view is created. An engine without one
        // finishes asynchronous incubation at once, and the entries would not arrive bit by bit.
        if (making == Making::inIdleTime)
            engine.setIncubationController(window.incubationController());
        selection.setModel(&playlists);
        QQmlComponent component(&engine, QUrl(u"qrc:/qt/qml/Tavrino/QuickPlaylistMenuView.qml"_s));
        // A constructor has no result to return, so a QML file that fails to load ends the program
        // here with the engine's errors.
        if (!component.isReady())
            qFatal("%s", qPrintable(component.errorString()));
        // Initial properties are set before the component completes, so the view's bindings find
        // the services and the selection on their first evaluation. Both are passed as plain
        // pointers and stay owned by the fixture.
        QObject *object = component.createWithInitialProperties({
            {u"services"_s, QVariant::fromValue(services.get())},
            {u"selection"_s, QVariant::fromValue(&selection)},
        });
        // Ownership goes to the unique_ptr. The next line sets only the visual parent, so the view
        // is drawn in the window without becoming a QObject child of its content item.
        view.reset(qobject_cast<QQuickItem *>(object));
        view->setParentItem(window.contentItem());
        view->setPosition(QPointF(20, 20));
        window.show();
    }

    QuickPlaylistMenuModel &model() const { return *view->property("model").value<QuickPlaylistMenuModel *>(); }

    // Looks in three places in turn: the QObject children of the window's content item, those of
    // the view, which has no QObject parent there, and at last whatever findItem() reaches from
    // the content item. T defaults to QObject because popups are not items. Returns null when
    // nothing matches.
    template <class T = QObject>
    T *find(const QString &name) const
    {
        if (auto *object = window.contentItem()->findChild<T *>(name))
            return object;
        if (auto *object = view->findChild<T *>(name))
            return object;
        return qobject_cast<T *>(findItem(window.contentItem(), name));
    }

    // For items that should exist: the warning names the missing one before the caller trips over
    // the null. It does not match the pattern set in init(), so it fails no test by itself. Use
    // find() where absence is expected.
    QQuickItem *item(const QString &name) const
    {
        QQuickItem *found = find<QQuickItem>(name);
        if (!found)
            qWarning("no item %s", qPrintable(name));
        return found;
    }

    void click(QQuickItem *target)
    {
        QVERIFY(target);
        // An item in a menu that is still opening may be hidden or have no size yet, and its
        // centre would then be the wrong spot.
        QTRY_VERIFY(target->isVisible() && target->width() > 0);
        // A frame runs the pending layouts, so the position is final.
        std::ignore = window.grabWindow();
        // The centre is taken in the item's own coordinates and then mapped to the scene: an item
        // 100 by 40 at scene position (20, 20) is clicked at (70, 40).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseMove(&window, centre.toPoint());
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    }

    void click(const QString &name) { click(item(name)); }

    // Scrolls the month into the grid first.
    void clickDay(int month, int day)
    {
        QQuickItem *grid = item(u"monthDayGrid"_s);
        QVERIFY(grid);
        constexpr int beginning = 0;
        // Months count from 1 but the grid's indexes from 0, so February is index 1. The day is
        // looked up by name only after the scroll, since a view need not have made delegates that
        // are out of sight.
        QVERIFY(QMetaObject::invokeMethod(grid, "positionViewAtIndex", Q_ARG(int, month - 1), Q_ARG(int, beginning)));
        click(u"day-%1-%2"_s.arg(month).arg(day));
    }

    // The item's x in the scene, or -1 while there is no such item.
    qreal sceneX(const QString &name) const
    {
        // Uses find() and not item(), so polling for a chip that has not appeared yet prints no
        // warnings.
        const QQuickItem *found = find<QQuickItem>(name);
        return found ? found->mapToScene(QPointF()).x() : -1;
    }

    // The menu's popup, or a submenu's, by its object name.
    bool opened(const QString &name) const
    {
        const QObject *popup = find(name);
        // "opened" is true only once the enter transition has ended, and it turns false as soon as
        // closing starts. A false result therefore does not mean that the popup is gone; closed()
        // tells that.
        return popup && popup->property("opened").toBool();
    }

    // Gone from the screen, its closing transition finished.
    bool closed(const QString &name) const
    {
        const QObject *popup = find(name);
        // An unknown name gives false here as well as in opened(), so a mistyped name cannot pass
        // for a closed popup.
        return popup && !popup->property("visible").toBool();
    }

    // The entry that presents a submenu in its parent menu.
    QQuickItem *submenuEntry(const QString &name) const
    {
        QObject *submenu = find(name);
        // The null check matters: an item without a "subMenu" property reads as a null pointer, so
        // searching for a null submenu would match the first ordinary item.
        return submenu ? findEntry(window.contentItem(), submenu) : nullptr;
    }

    // Depth-first search through the visual children, comparing each item's "subMenu" with the
    // wanted object by pointer.
    static QQuickItem *findEntry(QQuickItem *item, QObject *submenu)
    {
        for (QQuickItem *child : item->childItems()) {
            if (child->property("subMenu").value<QObject *>() == submenu)
                return child;
            if (QQuickItem *found = findEntry(child, submenu))
                return found;
        }
        return nullptr;
    }

    // Opens the main menu only if it is not open yet, so successive calls can move from one
    // submenu to another. For a submenu inside a submenu, open the outer one first: its entry must
    // be visible to be clicked.
    void openSubmenu(const QString &name)
    {
        if (!opened(u"quickPlaylistMenu"_s)) {
            click(view.get());
            QTRY_VERIFY(opened(u"quickPlaylistMenu"_s));
        }
        click(submenuEntry(name));
        QTRY_VERIFY(opened(name));
    }

    // The texts of a menu's visible entries, top to bottom as drawn.
    QStringList entriesOnScreen(const QString &menuName) const
    {
        auto *menu = find<QObject>(menuName);
        QList<QQuickItem *> entries;
        // A missing menu ends the loop at once and gives an empty list. Entries that are hidden or
        // have no height take no room on screen and are left out.
        for (int index = 0; menu && index < menu->property("count").toInt(); ++index) {
            QQuickItem *entry = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, index));
            if (entry && entry->isVisible() && entry->height() > 0)
                entries << entry;
        }
        // Sorting by scene position makes the result tell where entries are drawn. Index order
        // alone could look right while the layout is wrong.
        std::ranges::sort(entries, {}, [](const QQuickItem *entry) { return entry->mapToScene(QPointF()).y(); });
        QStringList texts;
        for (const QQuickItem *entry : entries)
            texts << entry->property("text").toString();
        return texts;
    }

    void screenshot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("TAVRINO_SCREENSHOT_DIR");
        // Without the environment variable nothing is saved. With it, "quickmenu-dates" becomes
        // quickmenu-dates.png in that folder, which must exist already, as saving an image creates
        // no folders.
        if (!folder.isEmpty())
            QVERIFY(window.grabWindow().save(QDir(folder).filePath(name + u".png"_s)));
    }

    // The order of these members matters, since they are destroyed from last to first: the view
    // goes before the window it is shown in, and both go before the selection and the list they
    // use.
    PlaylistListModel playlists{store.context()};
    PlaylistSelection selection;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
};

} // namespace

class QuickPlaylistMenuViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void dateEntryCreatesAndSelects_data();
    void dateEntryCreatesAndSelects();
    void filterTogglesKeepTheMenuOpen();
    void albumMenusShowLoadingThenTheTree();
    void everyMenuShowsItsEntriesWhole();
    void albumMenusKeepTreeOrder_data();
    void albumMenusKeepTreeOrder();
    void pickerByClicksAndKeys();
    void pickerCancelsByEscape();
    void replaceLinkThenNoMatchAlert_data();
    void replaceLinkThenNoMatchAlert();
};

void QuickPlaylistMenuViewTest::initTestCase()
{
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded, so it is
    // set once ahead of all tests.
    QQuickStyle::setStyle(u"Fusion"_s);
}

// A pattern holds only for the test function that is running, so it is installed anew before each
// one and before each data row. It matches a message such as "QuickPlaylistMenuView.qml:12:5: "
// followed by any text.
void QuickPlaylistMenuViewTest::init()
{
    // Binding loops and every other complaint of the QML engine about the view or its dialogs.
    QTest::failOnWarning(QRegularExpression(u"QuickPlaylistMenuView\\.qml:\\d+:\\d+: "_s));
}

void QuickPlaylistMenuViewTest::dateEntryCreatesAndSelects_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::newRow("Heute") << u"todayEntry"_s << u"20.06.2025"_s;
    QTest::newRow("Gestern") << u"yesterdayEntry"_s << u"19.06.2025"_s;
    // The range starts the full number of days before today and includes today: 20 June less 7 is
    // 13 June, and 20 June less 30 is 21 May.
    QTest::newRow("Letzte 7 Tage") << u"lastSevenDaysEntry"_s << u"13.06.2025 – 20.06.2025"_s;
    QTest::newRow("Letzte 30 Tage") << u"lastThirtyDaysEntry"_s << u"21.05.2025 – 20.06.2025"_s;
}

void QuickPlaylistMenuViewTest::dateEntryCreatesAndSelects()
{
    QFETCH(QString, entry);
    QFETCH(QString, name);
    ViewFixture f;
    // An older playlist is there first, so that row 0 at the end proves that the new one was
    // selected and not merely the only one.
    f.playlistWith(u"Älter"_s, {});
    // The fixed clock makes the expected dates independent of the day on which the test runs.
    f.store.clock.setNow(test::localTime(2025, 6, 20, 12, 30));
    f.openSubmenu(u"dateRangeMenu"_s);
    if (entry == u"todayEntry")
        f.screenshot(u"quickmenu-dates"_s);
    f.click(entry);
    QTRY_VERIFY(f.closed(u"quickPlaylistMenu"_s));
    QTRY_VERIFY(f.selection.playlist());
    QCOMPARE(f.selection.playlist()->name(), name);
    QCOMPARE(f.selection.currentRow(), 0);
}

void QuickPlaylistMenuViewTest::filterTogglesKeepTheMenuOpen()
{
    ViewFixture f;
    f.click(f.view.get());
    QTRY_VERIFY(f.opened(u"quickPlaylistMenu"_s));
    f.click(u"includePhotosToggle"_s);
    // The photo filter starts on and the favourites filter off, so one click on each reverses
    // both.
    QVERIFY(!f.model().includePhotos());
    f.click(u"onlyFavoritesToggle"_s);
    QVERIFY(f.model().onlyFavorites());
    QVERIFY(f.opened(u"quickPlaylistMenu"_s));
    f.screenshot(u"quickmenu-filters"_s);
    f.openSubmenu(u"dateRangeMenu"_s);
    f.click(u"todayEntry"_s);
    QTRY_VERIFY(f.selection.playlist());
    // Videos that are favourites: none today.
    QCOMPARE(identifiers(*f.selection.playlist()), QStringList());
    f.click(f.view.get());
    QTRY_VERIFY(f.opened(u"quickPlaylistMenu"_s));
    // The filters outlive the closing of the menu and the making of a playlist: the toggle is
    // still off when the menu opens again.
    QVERIFY(!f.find<QQuickItem>(u"includePhotosToggle"_s)->property("checked").toBool());
    f.click(u"includePhotosToggle"_s);
    QVERIFY(f.model().includePhotos());
}

void QuickPlaylistMenuViewTest::albumMenusShowLoadingThenTheTree()
{
    ViewFixture f;
    f.library.addAlbum(u"album:Markup"_s, u"<b>Fett</b>"_s, {u"june18"_s});
    // The albums stay in the loading state until settle() is called below, which lets the test see
    // the status entry first.
    QVERIFY(f.model().albumsLoading());
    f.openSubmenu(u"albumMenu"_s);
    QCOMPARE(f.item(u"albumStatus"_s)->property("text").toString(), u"Laden…"_s);
    f.settle();
    QTRY_VERIFY(!f.item(u"albumStatus"_s)->isVisible());
    // Object names are a prefix plus the library's identifier. The identifier "folder:Reisen"
    // already has a prefix of its own, hence the doubled "folder:".
    f.openSubmenu(u"folder:folder:Reisen"_s);
    QCOMPARE(f.item(u"album:album:Rom"_s)->property("text").toString(), u"Rom (2)"_s);
    QVERIFY(f.item(u"album:album:Feste"_s)->isVisible());
    // Titles are data: shown as they are, never as markup.
    QQuickItem *markup = f.item(u"album:album:Markup"_s);
    QCOMPARE(markup->property("text").toString(), u"<b>Fett</b> (1)"_s);
    const auto labels = markup->property("contentItem").value<QQuickItem *>()->childItems();
    // Text and format must hold for the same label. The entry's "text" alone would not show
    // whether the label renders the tags as bold type.
    QVERIFY(std::ranges::any_of(labels, [](const QQuickItem *label) {
        return label->property("text").toString() == u"<b>Fett</b> (1)"
            && label->property("textFormat").toInt() == Qt::PlainText;
    }));
    f.screenshot(u"quickmenu-albums"_s);
    f.click(u"album:album:Rom"_s);
    QTRY_VERIFY(f.selection.playlist());
    // The count belongs to the menu label only: the entry "Rom (2)" makes a playlist named "Rom".
    QCOMPARE(f.selection.playlist()->name(), u"Rom"_s);
    QCOMPARE(identifiers(*f.selection.playlist()), (QStringList{u"june18"_s, u"today-a"_s}));

    f.openSubmenu(u"smartAlbumMenu"_s);
    QVERIFY(!f.item(u"smartAlbumStatus"_s)->isVisible());
    const AlbumInfo favourites = f.services->albumBrowser().smartAlbums().first();
    f.screenshot(u"quickmenu-smartalbums"_s);
    f.click(u"album:"_s + favourites.id);
    // A playlist is already selected from the step before, so waiting for any selection would
    // succeed at once. The wait is for the name to change.
    QTRY_COMPARE(f.selection.playlist()->name(), favourites.title);
}

// Each menu is as wide as its longest entry, the submenus' arrows and the toggles' boxes included.
void QuickPlaylistMenuViewTest::everyMenuShowsItsEntriesWhole()
{
    ViewFixture f;
    // The long title goes into the folder, so that the nested submenu is the one that has to grow.
    f.library.addAlbum(u"album:Ostsee"_s, u"Sommerferien an der Ostsee mit der ganzen Familie"_s, {u"june18"_s},
                       u"folder:Reisen"_s);
    f.settle();
    // The folder's submenu comes right after "albumMenu", because its entry can be clicked only
    // while that menu is open.
    for (const QString &menu : {u"dateRangeMenu"_s, u"albumMenu"_s, u"folder:folder:Reisen"_s, u"smartAlbumMenu"_s}) {
        f.openSubmenu(menu);
        QTRY_COMPARE(test::cutMenuEntries(&f.window), QStringList());
    }
}

void QuickPlaylistMenuViewTest::albumMenusKeepTreeOrder_data()
{
    QTest::addColumn<bool>("loadedFirst");
    QTest::newRow("loaded before the menu opens") << true;
    QTest::newRow("loaded while it is open") << false;
}

// Albums and folders, mixed, appear top to bottom in the order the library lists them, however
// the menu's entries come to be made.
void QuickPlaylistMenuViewTest::albumMenusKeepTreeOrder()
{
    QFETCH(bool, loadedFirst);
    // Made in idle time, entries may be finished at different moments, which puts their order to
    // the test.
    ViewFixture f(ViewFixture::Making::inIdleTime);
    for (const QString &name : {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}) {
        // "b" and "d" become folders with one album each, the others plain albums, so both kinds
        // alternate at the top level.
        if (name == u"b" || name == u"d") {
            f.library.addFolder(u"folder:"_s + name, name + u"-folder"_s);
            f.library.addAlbum(u"album:in-"_s + name, u"in "_s + name, {u"june18"_s}, u"folder:"_s + name);
        } else {
            f.library.addAlbum(u"album:"_s + name, name + u"-album"_s, {u"june18"_s});
        }
    }
    if (loadedFirst)
        f.settle();
    f.openSubmenu(u"albumMenu"_s);
    if (!loadedFirst)
        f.settle();
    QTRY_VERIFY(!f.item(u"albumStatus"_s)->isVisible());
    // "Reisen" and "Feste" come from the fixture's library. Folders carry no count, and the albums
    // "in b" and "in d" are absent because they belong to their folders' submenus.
    const QStringList tree{u"Reisen"_s,      u"Feste (2)"_s, u"a-album (1)"_s, u"b-folder"_s,
                           u"c-album (1)"_s, u"d-folder"_s,  u"e-album (1)"_s};
    QTRY_COMPARE(f.entriesOnScreen(u"albumMenu"_s), tree);

    QStringList smart;
    for (const AlbumInfo &album : f.services->albumBrowser().smartAlbums())
        smart << AlbumMenuModel::albumLabel(album);
    // With a single entry, any order would pass.
    QVERIFY(smart.size() > 1);
    f.openSubmenu(u"smartAlbumMenu"_s);
    QTRY_COMPARE(f.entriesOnScreen(u"smartAlbumMenu"_s), smart);
}

void QuickPlaylistMenuViewTest::pickerByClicksAndKeys()
{
    ViewFixture f;
    f.openSubmenu(u"dateRangeMenu"_s);
    f.click(u"seasonalEntry"_s);
    QTRY_VERIFY(f.opened(u"seasonalPicker"_s));
    QQuickItem *confirm = f.item(u"seasonalConfirmButton"_s);
    QVERIFY(!confirm->isEnabled());
    QVERIFY(!f.item(u"chips"_s)->isVisible());

    // Every month starts in the first column.
    QQuickItem *grid = f.item(u"monthDayGrid"_s);
    QVERIFY(QMetaObject::invokeMethod(grid, "positionViewAtIndex", Q_ARG(int, 1), Q_ARG(int, 0)));
    std::ignore = f.window.grabWindow();
    // With seven columns the days 1, 8, 15, 22 and 29 stand in the first one, whatever weekday
    // they fall on. Day 28 ends a row, so its x is above 0.
    for (const QString &first : {u"day-2-1"_s, u"day-2-8"_s, u"day-2-29"_s})
        QCOMPARE(f.item(first)->x(), 0.0);
    QVERIFY(f.item(u"day-2-28"_s)->x() > 0);
    // No two clicks in a row on one spot: they would make a double click.
    f.clickDay(1, 3);
    f.clickDay(2, 29);
    f.clickDay(1, 1);
    QTRY_VERIFY(f.item(u"chips"_s)->isVisible());
    QVERIFY(confirm->isEnabled());
    // A second click on a chosen day takes it back, so 1 January and 29 February remain.
    f.clickDay(1, 3);
    QTRY_VERIFY(!f.find<QQuickItem>(u"chip-1-3"_s));
    // Chips stand in calendar order and not in click order: 1 January was clicked after 29
    // February but is drawn to its left.
    QTRY_VERIFY(f.sceneX(u"chip-1-1"_s) >= 0 && f.sceneX(u"chip-1-1"_s) < f.sceneX(u"chip-2-29"_s));
    f.screenshot(u"seasonalpicker-days"_s);
    f.click(u"chipRemove-2-29"_s);
    QTRY_VERIFY(!f.find<QQuickItem>(u"chip-2-29"_s));
    QVERIFY(confirm->isEnabled());

    f.click(u"holidaySegment"_s);
    // The button depends on the segment shown: 1 January is still chosen among the fixed days, but
    // no holiday is yet.
    QTRY_VERIFY(!confirm->isEnabled());
    // Return does nothing while "Auswählen" is disabled.
    QTest::keyClick(&f.window, Qt::Key_Return);
    QVERIFY(f.opened(u"seasonalPicker"_s));
    f.click(u"holiday-goodFriday"_s);
    f.click(u"holiday-newYear"_s);
    QTRY_VERIFY(confirm->isEnabled());
    QVERIFY(findItem(f.item(u"holiday-goodFriday"_s), u"checkmark"_s)->isVisible());
    QVERIFY(!findItem(f.item(u"holiday-epiphany"_s), u"checkmark"_s)->isVisible());
    f.screenshot(u"seasonalpicker-holidays"_s);
    f.click(u"fixedDaysSegment"_s);
    // Changing segments keeps each segment's choice, so the chip is back and the button enabled.
    QTRY_VERIFY(f.item(u"chip-1-1"_s));
    QVERIFY(confirm->isEnabled());
    // Return confirms the segment that is showing, so the picker goes back to the holidays before
    // the key press.
    f.click(u"holidaySegment"_s);

    QTest::keyClick(&f.window, Qt::Key_Return);
    QTRY_VERIFY(f.closed(u"seasonalPicker"_s));
    QVERIFY(!f.model().showSeasonalPicker());
    QTRY_VERIFY(f.selection.playlist());
    // The name lists New Year before Good Friday although Good Friday was clicked first.
    QCOMPARE(f.selection.playlist()->name(), u"Neujahr, Karfreitag"_s);
    QCOMPARE(identifiers(*f.selection.playlist()), QStringList{u"newyear24"_s});
    // Good Friday found nothing: the alert comes after the playlist was made and selected.
    QTRY_VERIFY(f.opened(u"noMatchAlert"_s));
    QCOMPARE(f.item(u"noMatchMessage"_s)->property("text").toString(), u"Keine Fotos für Karfreitag gefunden."_s);
    QTest::keyClick(&f.window, Qt::Key_Escape);
    QTRY_VERIFY(f.closed(u"noMatchAlert"_s));
    // Dismissing the alert clears the hint in the model as well.
    QVERIFY(f.model().emptyHolidayHint().isEmpty());

    // The next opening starts empty.
    f.openSubmenu(u"dateRangeMenu"_s);
    f.click(u"seasonalEntry"_s);
    QTRY_VERIFY(f.opened(u"seasonalPicker"_s));
    QVERIFY(!f.item(u"seasonalConfirmButton"_s)->isEnabled());
    QVERIFY(!f.item(u"chips"_s)->isVisible());
    // The picker was last confirmed on the holidays, yet it opens on the fixed days again.
    QCOMPARE(f.item(u"fixedDaysSegment"_s)->property("checked").toBool(), true);
}

void QuickPlaylistMenuViewTest::pickerCancelsByEscape()
{
    // Escape and the cancel button must have the same effect; each gets a fresh fixture.
    for (const bool byKey : {true, false}) {
        ViewFixture f;
        f.openSubmenu(u"dateRangeMenu"_s);
        f.click(u"seasonalEntry"_s);
        QTRY_VERIFY(f.opened(u"seasonalPicker"_s));
        // A day is chosen first, so there is something to discard. The empty playlist list at the
        // end shows that nothing was made of it.
        f.clickDay(1, 1);
        if (byKey)
            QTest::keyClick(&f.window, Qt::Key_Escape);
        else
            f.click(u"seasonalCancelButton"_s);
        QTRY_VERIFY(f.closed(u"seasonalPicker"_s));
        QVERIFY(!f.model().showSeasonalPicker());
        QCOMPARE(f.playlists.rowCount(), 0);
    }
}

void QuickPlaylistMenuViewTest::replaceLinkThenNoMatchAlert_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("Ersetzen") << u"replaceButton"_s;
    QTest::newRow("Abbrechen") << u"replaceCancelButton"_s;
}

void QuickPlaylistMenuViewTest::replaceLinkThenNoMatchAlert()
{
    QFETCH(QString, answer);
    ViewFixture f;
    Playlist *linked = f.playlistWith(u"Rom"_s, {u"june18"_s});
    // The link to an album is what makes the view ask before it adds a seasonal rule to this
    // playlist.
    linked->setReferencedAlbumLocalIdentifier(u"album:Rom"_s);
    f.view->setProperty("existingPlaylist", QVariant::fromValue(linked));
    // The signal is named by a string because it is looked up on the view at run time through
    // QQuickItem, which does not declare it. The signature must match the signal's own.
    QSignalSpy completed(f.view.get(), SIGNAL(addCompleted(int, int, QVariant)));
    // The hidden dialogs see the window change its width.
    f.window.resize(360, 640);
    std::ignore = f.window.grabWindow();
    f.window.resize(900, 640);

    f.openSubmenu(u"dateRangeMenu"_s);
    f.click(u"seasonalEntry"_s);
    QTRY_VERIFY(f.opened(u"seasonalPicker"_s));
    f.click(u"holidaySegment"_s);
    f.click(u"holiday-easterMonday"_s);
    f.click(u"seasonalConfirmButton"_s);
    QTRY_VERIFY(f.opened(u"replaceLinkDialog"_s));
    QTRY_VERIFY(f.closed(u"seasonalPicker"_s));
    // Shown, the dialog follows the window's width.
    QObject *dialog = f.find(u"replaceLinkDialog"_s);
    // The width stops at 420 in a wide window. In one 360 wide it is 320, which leaves 40 free.
    QCOMPARE(dialog->property("width").toReal(), 420.0);
    f.window.resize(360, 640);
    QTRY_COMPARE(dialog->property("width").toReal(), 320.0);
    f.window.resize(900, 640);
    QTRY_COMPARE(dialog->property("width").toReal(), 420.0);
    if (answer == u"replaceButton")
        f.screenshot(u"quickmenu-replacelink"_s);
    f.click(answer);
    QTRY_VERIFY(f.closed(u"replaceLinkDialog"_s));
    if (answer == u"replaceCancelButton") {
        // After cancelling, the link is as before, nothing was reported as added, and the alert
        // about missing photos must not appear.
        QCOMPARE(linked->referencedAlbumLocalIdentifier(), std::optional(u"album:Rom"_s));
        QCOMPARE(completed.count(), 0);
        QVERIFY(!f.opened(u"noMatchAlert"_s));
        return;
    }
    QTRY_COMPARE(completed.count(), 1);
    QCOMPARE(completed.at(0).at(0).toInt(), 0);
    QCOMPARE(completed.at(0).at(1).toInt(), 0);
    // The reported id is that of the playlist's last item. The addition completes although the
    // holiday matches no photo.
    QCOMPARE(completed.at(0).at(2).toUuid(), linked->items().constLast()->id());
    // Replacing swaps one for the other: the album link is gone and the rule's name stands in its
    // place.
    QCOMPARE(linked->referencedAlbumLocalIdentifier(), std::nullopt);
    QCOMPARE(linked->seasonalRuleDisplayName(), std::optional(u"Ostermontag"_s));
    QTRY_VERIFY(f.opened(u"noMatchAlert"_s));
    QCOMPARE(f.item(u"noMatchMessage"_s)->property("text").toString(), u"Keine Fotos für Ostermontag gefunden."_s);
    f.screenshot(u"quickmenu-nomatch"_s);
    f.click(u"noMatchOkButton"_s);
    QTRY_VERIFY(f.closed(u"noMatchAlert"_s));
    QVERIFY(f.model().emptyHolidayHint().isEmpty());
}

QTEST_MAIN(QuickPlaylistMenuViewTest)
#include "tst_quickplaylistmenuview.moc"
