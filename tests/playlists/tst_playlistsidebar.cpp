// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FakeFolderChooser.h"
#include "app/frame/WindowManager.h"
#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "support/AssetBuilder.h"
#include "support/FakePhotoLibrary.h"
#include "support/FakeUpdater.h"
#include "support/QuickItemSearch.h"
#include "support/TemporaryStore.h"
#include "support/TestEnvironment.h"

#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <functional>

// Drives a real main window with synthetic mouse and key events and checks how the playlist list,
// its dialogs, its context menu and the editor beside it react. A test builds a MainWindow,
// usually adds its playlists first and then opens the window, after which it looks up QML objects
// by object name and reads their properties. The interface catches up asynchronously, so most
// checks retry with QTRY macros, while plain comparisons follow once a retried one has shown that
// the state arrived. Store, library and window manager share one fake clock and scheduler, so
// pictures and delayed work come when a test runs the scheduler, not when real time passes.
Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrino;
using tavrino::test::itemWithText;

namespace {

// A main window over a temporary store and a fake library, everything on the store's fake clock
// and scheduler.
struct MainWindow
{
    // The window manager is created in the body rather than in an initialiser, because the engine
    // needs its import path first. The other members are already built by then, since member
    // initialisation runs before the body.
    MainWindow()
    {
        // Set before the window manager exists, so that whatever it builds finds access to the
        // library already granted.
        library.setAuthorizationStatus(AuthorizationStatus::authorized);
        // QML modules linked into the program as resources lie under this path. Without it the
        // engine could not resolve their imports when the window is loaded.
        engine.addImportPath(u"qrc:/qt/qml"_s);
        // The manager is handed the fixture's own engine, library, updater and chooser, so a test
        // can act on the same objects that the window uses.
        windows = std::make_unique<WindowManager>(WindowManager::Dependencies{
            engine, store.context(), library, updater, chooser, AppMetadata::load(AppMetadata::mainBundleInfo()),
            nullptr, store.clock, store.scheduler});
    }

    // Opens the window once the playlists are in place.
    QQuickWindow *open()
    {
        // The pointer is stored before the wait, because find() and the helpers built on it start
        // from this member.
        window = windows->openMainWindow();
        // The result of the wait is dropped, so a window that is slow to become active is still
        // returned. A null window skips the wait and is left to the caller's QVERIFY.
        if (window) [[maybe_unused]]
            const bool active = QTest::qWaitForWindowActive(window);
        return window;
    }

    // Playlists end up in the list newest first, so the last one added is row 0: adding Urlaub,
    // Garten and Winter shows Winter, Garten, Urlaub. The assets are mere identifiers here; a test
    // that wants pictures has to add them to the library itself.
    Playlist *add(const QString &name, const QStringList &assets = {})
    {
        QList<MediaItem *> items;
        // The list's size before the append serves as the item's order, so three assets get the
        // orders 0, 1 and 2.
        for (const QString &asset : assets)
            items << new MediaItem(QUuid::createUuid(), asset, MediaKind::photo, items.size());
        auto *playlist = new Playlist(name, items, store.clock);
        store.context().insert(playlist);
        // Moves the clock on so that the next playlist gets a later time. With equal times the
        // order of the rows would not be determined by age.
        store.clock.advance(1min);
        return playlist;
    }

    // Lets the fake library deliver and the window catch up.
    void settle()
    {
        // Work that is due runs first, then the events it posted are delivered. One pass may not
        // be enough for a picture to arrive, so callers repeat settle() inside a retried check.
        store.scheduler.runDue();
        QCoreApplication::processEvents();
    }

    // Popups are QObjects but not QQuickItems, so dialogs and menus have to be looked up with
    // find<QObject>; the default type would miss them. The result is null without a window, and
    // also while the object has not been created yet.
    template <class T = QQuickItem>
    T *find(const char *name) const
    {
        return window ? window->findChild<T *>(QLatin1String(name)) : nullptr;
    }

    QQuickItem *list() const { return find("playlistList"); }

    QQuickItem *row(int index) const
    {
        QQuickItem *item = nullptr;
        // A list view creates delegates just for the rows in or near its visible part, and
        // itemAtIndex gives null for the others. Callers must therefore expect null for a row that
        // is scrolled away or not laid out yet.
        QMetaObject::invokeMethod(list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
        return item;
    }

    // The names the rows show, top to bottom; only the highlighted rows' when asked.
    QStringList rowNames(bool highlightedOnly = false) const
    {
        QStringList names;
        // The list is looked up again on each pass, so a missing list simply yields no names and a
        // retried comparison can go on waiting.
        for (int index = 0; list() && index < list()->property("count").toInt(); ++index) {
            QQuickItem *delegate = row(index);
            // Rows without a delegate are left out, so in a list longer than the window a position
            // in the result need not be the row's index.
            if (!delegate || (highlightedOnly && !delegate->property("highlighted").toBool()))
                continue;
            auto *name = delegate->findChild<QQuickItem *>(u"playlistRowName"_s);
            // A row whose label is missing adds an empty string instead of being dropped, which
            // makes the comparison fail visibly.
            names << (name ? name->property("text").toString() : QString());
        }
        return names;
    }

    QString detailName() const
    {
        // Returns an empty string while no editor is shown, which lets a retried comparison wait
        // for the editor to appear.
        auto *name = find<QObject>("playlistName");
        return name ? name->property("text").toString() : QString();
    }

    bool dialogOpen(const char *name) const
    {
        auto *dialog = find<QObject>(name);
        // A popup counts as opened once its enter transition has finished, so waiting for this
        // also waits out the animation. It turns false as soon as the popup starts to close.
        return dialog && dialog->property("opened").toBool();
    }

    QObject *dialogChild(const char *dialog, const char *child) const
    {
        // The search starts at the dialog rather than at the window, because the new playlist
        // dialog and the rename dialog both have a child called nameField.
        auto *popup = find<QObject>(dialog);
        return popup ? popup->findChild<QObject *>(QLatin1String(child)) : nullptr;
    }

    // Declaration order matters for this and the following members: the library takes the store's
    // scheduler when it is built, and destruction runs in reverse, so the window manager goes
    // before the engine, library and store it was given.
    test::TemporaryStore store{ModelSchema::schema()};
    FakePhotoLibrary library{store.scheduler};
    QQmlEngine engine;
    test::FakeUpdater updater;
    test::FakeFolderChooser chooser;
    std::unique_ptr<WindowManager> windows;
    // A plain pointer that this struct does not delete. A test that closes the window must point
    // it at another one before it uses find() again.
    QQuickWindow *window = nullptr;
};

void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton)
{
    // A failing QVERIFY returns from this helper alone; the failure is recorded but the calling
    // test runs on.
    QVERIFY(item);
    // A fresh item may have no size yet, and its centre would then lie on its edge. Waiting for a
    // width puts the click inside the item.
    QTRY_VERIFY(item->isVisible() && item->width() > 0);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // The event goes to the window at that position, not to the item directly, so it takes the
    // same path as a real click, and a popup lying on top would receive it instead.
    QTest::mouseClick(item->window(), button, {}, centre.toPoint());
}

// Types text as key presses into whatever has the focus.
void type(QQuickWindow *window, const QString &text)
{
    // No field is clicked first, so this also proves that the dialog gave its text field the focus
    // when it opened.
    for (const QChar character : text) {
        const char16_t code = character.toUpper().unicode();
        // Qt's key codes for letters equal the upper case ASCII codes, so "a" is sent as 0x41
        // together with the text "a". Characters such as "<" or Hebrew letters have no such code
        // and go out as an unknown key, and the field takes them from the event's text.
        const bool hasKey = code < 0x80 && (character.isLetterOrNumber() || character == u' ');
        QTest::sendKeyEvent(QTest::Click, window, hasKey ? Qt::Key(code) : Qt::Key_unknown, QString(character),
                            Qt::NoModifier);
    }
}

// Closes the open dialog by "return", "escape" or a click on the button with that title.
void closeDialog(QQuickWindow *window, const QString &how)
{
    // Two words stand for keys and anything else is taken as a button title. The titles are the
    // German ones on screen, so a changed translation makes the lookup fail in click().
    if (how == u"return"_s)
        QTest::keyClick(window, Qt::Key_Return);
    else if (how == u"escape"_s)
        QTest::keyClick(window, Qt::Key_Escape);
    else
        click(itemWithText(window, how, "QQuickButton"));
}

// Screenshots for the README, written only when the developer asks for them.
void saveScreenshot(QQuickWindow *window, const QString &name)
{
    // An empty or unset variable ends the function at once, so ordinary test runs write no files.
    const QString folder = qEnvironmentVariable("TAVRINO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    // Gives the window a moment to finish drawing, since the frame is grabbed just once.
    QTest::qWait(50);
    // The suffix selects the image format. Saving does not create the folder and its result is not
    // checked, so the folder has to exist beforehand.
    window->grabWindow().save(QDir(folder).filePath(name + u".png"_s));
}

// A picture for a fake asset: a diagonal two-tone split, so that a thumbnail is recognisable.
QImage picture(QColor colour)
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    // Without a pen no outline is drawn along the diagonal, so the two tones meet directly.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour.darker(160));
    // The triangle covers the lower right half, from (400, 0) over (400, 300) to (0, 300). The
    // upper left half keeps the plain colour, and centreColour() relies on that.
    painter.drawPolygon(QPolygon({QPoint(400, 0), QPoint(400, 300), QPoint(0, 300)}));
    return image;
}

// The colour the window shows at `point` of `item`.
QColor colourAt(QQuickItem *item, QPointF point)
{
    // The grab is measured in device pixels while item positions are logical ones. At a ratio of
    // 2, the scene point (100, 50) is read at pixel (200, 100).
    const QImage frame = item->window()->grabWindow();
    return frame.pixelColor((item->mapToScene(point) * frame.devicePixelRatio()).toPoint());
}

QColor centreColour(QQuickItem *item)
{
    // The exact centre lies on the diagonal of picture(), where both tones mix. Six units up and
    // to the left is inside the half with the plain colour.
    return colourAt(item, QPointF(item->width() / 2 - 6, item->height() / 2 - 6));
}

// Allows a difference of up to 23 in each channel, to absorb scaling and rendering. A red of 220
// matches 200, but not 196. Colours that a test has to tell apart must differ by more than this in
// at least one channel.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
        && std::abs(a.blue() - b.blue()) < 24;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. The tests build their own MainWindow, so no
// playlist is carried from one to the next.
class PlaylistSidebarTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void newPlaylistDialog_data();
    void newPlaylistDialog();
    void renameDialog_data();
    void renameDialog();
    void deleting_data();
    void deleting();
    void emptyStateOpensNewPlaylistDialog();
    void rarelyShownPartsComeUnasked();
    void highlightFollowsSelection_data();
    void highlightFollowsSelection();
    void arrowKeysMoveTheSelection();
    void rightClickLeavesTheSelection();
    void newPlaylistIsScrolledIntoView();
    void rowShowsCountAndLinks_data();
    void rowShowsCountAndLinks();
    void everyRowShowsItsOwnThumbnail();
    void thumbnailFollowsFirstItem();
    void thumbnailOfAwkwardIdentifier_data();
    void thumbnailOfAwkwardIdentifier();
};

// Qt Test calls this before each data row as well as before each test without data.
void PlaylistSidebarTest::init()
{
    // Each main window opens at its first size, not where the previous test left its window.
    QSettings().clear();
}

// An empty "created" marks a row in which the dialog is cancelled; otherwise it is the name the
// new playlist must get.
void PlaylistSidebarTest::newPlaylistDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("close");
    QTest::addColumn<QString>("created");

    // Spaces around a new name are removed. Renaming differs here, as it keeps the text exactly as
    // typed.
    QTest::newRow("Return creates") << u"  Sommer in Rom "_s << u"return"_s << u"Sommer in Rom"_s;
    QTest::newRow("Erstellen creates") << u"Garten"_s << u"Erstellen"_s << u"Garten"_s;
    // Confirming an empty field still creates a playlist, under a default name.
    QTest::newRow("nothing typed") << QString() << u"return"_s << u"Neue Playlist"_s;
    // The row and the editor must show the tags literally, which would fail if a label read the
    // name as rich text.
    QTest::newRow("markup stays text") << u"<b>Fett</b>"_s << u"return"_s << u"<b>Fett</b>"_s;
    QTest::newRow("Escape cancels") << u"Verworfen"_s << u"escape"_s << QString();
    QTest::newRow("Abbrechen cancels") << u"Verworfen"_s << u"Abbrechen"_s << QString();
}

// One playlist exists beforehand, so a created one has to appear above it and a cancelled dialog
// must leave the store at one.
void PlaylistSidebarTest::newPlaylistDialog()
{
    QFETCH(QString, typed);
    QFETCH(QString, close);
    QFETCH(QString, created);
    MainWindow w;
    w.add(u"Alt"_s);
    QVERIFY(w.open());
    QTRY_COMPARE(w.rowNames(), QStringList{u"Alt"_s});

    click(w.find("newPlaylistButton"));
    QTRY_VERIFY(w.dialogOpen("newPlaylistDialog"));
    QCOMPARE(w.find<QObject>("newPlaylistDialog")->property("title").toString(), u"Neue Playlist"_s);
    QCOMPARE(w.dialogChild("newPlaylistDialog", "dialogMessage")->property("text").toString(),
             u"Gib einen Namen für die neue Playlist ein."_s);
    QCOMPARE(w.dialogChild("newPlaylistDialog", "nameField")->property("placeholderText").toString(), u"Name"_s);
    type(w.window, typed);
    closeDialog(w.window, close);

    QTRY_VERIFY(!w.dialogOpen("newPlaylistDialog"));
    // Nothing was selected before the dialog opened, so after cancelling the placeholder must
    // still stand where the editor would be.
    if (created.isEmpty()) {
        QCOMPARE(w.store.context().fetch<Playlist>().size(), 1);
        QTRY_VERIFY(w.find("playerPlaceholderView"));
    } else {
        // A new playlist is put on top, highlighted and opened in the editor without a further
        // click. The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QTRY_COMPARE(w.rowNames(), (QStringList{created, u"Alt"_s}));
        QTRY_COMPARE(w.rowNames(true), QStringList{created});
        QTRY_COMPARE(w.detailName(), created);
    }

    // The field is empty whenever the dialog opens again.
    click(w.find("newPlaylistButton"));
    QTRY_VERIFY(w.dialogOpen("newPlaylistDialog"));
    QCOMPARE(w.dialogChild("newPlaylistDialog", "nameField")->property("text").toString(), QString());
    // Limited to one data row, so that the picture is written once per run.
    if (close == u"Erstellen"_s)
        saveScreenshot(w.window, u"sidebar-new-playlist"_s);
}

// A confirmed rename makes the playlist the most recently changed one, so it moves from the bottom
// to the top. A cancelled one must change neither name nor place.
void PlaylistSidebarTest::renameDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("close");
    QTest::addColumn<QStringList>("names");

    // The list starts as Winter, Garten, Urlaub; Urlaub is renamed.
    QTest::newRow("Return renames and moves to the top")
        << u"  Sommer "_s << u"return"_s << QStringList{u"  Sommer "_s, u"Winter"_s, u"Garten"_s};
    QTest::newRow("Umbenennen renames") << u"Reise"_s << u"Umbenennen"_s
                                        << QStringList{u"Reise"_s, u"Winter"_s, u"Garten"_s};
    // An emptied field is accepted as the new name, with no default put in its place as there is
    // when creating.
    QTest::newRow("an empty name is kept")
        << QString() << u"return"_s << QStringList{QString(), u"Winter"_s, u"Garten"_s};
    QTest::newRow("right to left") << u"\u05D7\u05D5\u05E4\u05E9\u05D4"_s << u"return"_s
                                   << QStringList{u"\u05D7\u05D5\u05E4\u05E9\u05D4"_s, u"Winter"_s, u"Garten"_s};
    QTest::newRow("Escape keeps name and place")
        << u"Anders"_s << u"escape"_s << QStringList{u"Winter"_s, u"Garten"_s, u"Urlaub"_s};
    QTest::newRow("Abbrechen keeps name and place")
        << u"Anders"_s << u"Abbrechen"_s << QStringList{u"Winter"_s, u"Garten"_s, u"Urlaub"_s};
}

// The renamed playlist is the oldest, in row 2, so that the move to the top can be told from
// staying put.
void PlaylistSidebarTest::renameDialog()
{
    QFETCH(QString, typed);
    QFETCH(QString, close);
    QFETCH(QStringList, names);
    MainWindow w;
    for (const QString &name : {u"Urlaub"_s, u"Garten"_s, u"Winter"_s})
        w.add(name);
    QVERIFY(w.open());
    QTRY_COMPARE(w.rowNames(), (QStringList{u"Winter"_s, u"Garten"_s, u"Urlaub"_s}));

    click(w.row(2), Qt::RightButton);
    QQuickItem *rename = nullptr;
    // The assignment is part of the retried expression, so the lookup repeats until the menu shows
    // its entry, and the pointer keeps the one that was found.
    QTRY_VERIFY((rename = itemWithText(w.window, u"Umbenennen"_s, "QQuickMenuItem")));
    QVERIFY(itemWithText(w.window, u"Löschen"_s, "QQuickMenuItem"));
    QTRY_COMPARE(test::cutMenuEntries(w.window), QStringList());
    if (close == u"Umbenennen"_s)
        saveScreenshot(w.window, u"sidebar-context-menu"_s);
    click(rename);
    QTRY_VERIFY(w.dialogOpen("renameDialog"));
    QCOMPARE(w.find<QObject>("renameDialog")->property("title").toString(), u"Playlist umbenennen"_s);
    QCOMPARE(w.dialogChild("renameDialog", "dialogMessage")->property("text").toString(),
             u"Neuer Name für die Playlist:"_s);
    QObject *field = w.dialogChild("renameDialog", "nameField");
    // The dialog opens with the current name filled in, unlike the one for a new playlist.
    QCOMPARE(field->property("text").toString(), u"Urlaub"_s);
    QCOMPARE(field->property("placeholderText").toString(), u"Name"_s);
    if (close == u"Umbenennen"_s)
        saveScreenshot(w.window, u"sidebar-rename"_s);
    // The current name is selected: typing replaces it.
    QCOMPARE(field->property("selectedText").toString(), u"Urlaub"_s);
    // Typing nothing sends no key, so the old name would stay in the field. One Backspace removes
    // it because it is selected as a whole.
    if (typed.isEmpty())
        QTest::keyClick(w.window, Qt::Key_Backspace);
    type(w.window, typed);
    closeDialog(w.window, close);

    QTRY_VERIFY(!w.dialogOpen("renameDialog"));
    QTRY_COMPARE(w.rowNames(), names);
    // The store returns the playlists in the order they were added, whatever the list shows, so
    // the first one is still the renamed playlist. A row that expects Urlaub among the names is a
    // cancelled one.
    QCOMPARE(w.store.context().fetch<Playlist>().first()->name(), names.contains(u"Urlaub"_s) ? u"Urlaub"_s : typed);
}

void PlaylistSidebarTest::deleting_data()
{
    QTest::addColumn<bool>("byKey");

    QTest::newRow("context menu") << false;
    QTest::newRow("Delete key") << true;
}

// Both ways of deleting must end the same: the row, its items and the editor disappear. The
// playlist to delete is the selected one and has two items, so leftovers of either kind would be
// noticed.
void PlaylistSidebarTest::deleting()
{
    QFETCH(bool, byKey);
    MainWindow w;
    w.add(u"Urlaub"_s, {u"a.jpg"_s, u"b.jpg"_s});
    w.add(u"Garten"_s);
    QVERIFY(w.open());
    QTRY_COMPARE(w.rowNames(), (QStringList{u"Garten"_s, u"Urlaub"_s}));
    click(w.row(1));
    QTRY_COMPARE(w.detailName(), u"Urlaub"_s);

    if (byKey) {
        // The click on the row gave the list the keyboard focus, and no dialog asks before the
        // playlist goes.
        QTest::keyClick(w.window, Qt::Key_Delete);
    } else {
        click(w.row(1), Qt::RightButton);
        QQuickItem *remove = nullptr;
        QTRY_VERIFY((remove = itemWithText(w.window, u"Löschen"_s, "QQuickMenuItem")));
        click(remove);
    }

    QTRY_COMPARE(w.rowNames(), QStringList{u"Garten"_s});
    QCOMPARE(w.store.context().fetch<Playlist>().size(), 1);
    // Deleting a playlist takes its items along; the two added above must not stay behind in the
    // store.
    QVERIFY(w.store.context().fetch<MediaItem>().isEmpty());
    QTRY_VERIFY(w.find("playerPlaceholderView"));
    QVERIFY(!w.find("playlistDetail"));
    // The selection becomes empty rather than passing to the remaining playlist.
    QCOMPARE(w.rowNames(true), QStringList());
}

// The menus and dialogs of the sidebar and the editor are made after the window's first frame,
// in its idle time: they are there, closed, without anyone asking for them. The first window of
// the engine makes them so as well, rather than at once while it is made.
void PlaylistSidebarTest::rarelyShownPartsComeUnasked()
{
    MainWindow w;
    w.add(u"Reise"_s, {u"a.jpg"_s});
    // Opened directly instead of through open(), which waits for the window to become active. The
    // parts made later have to be checked for absence before the event loop runs.
    w.window = w.windows->openMainWindow();
    QVERIFY(w.window);
    // Objects created asynchronously need a controller on the engine that gives them time, so it
    // has to be there as soon as the window is.
    QVERIFY(w.engine.incubationController());
    // Checked without a retry, as this holds just until the idle time after the first frame.
    QVERIFY(!w.find<QObject>("renameDialog"));
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    QTRY_COMPARE(w.rowNames(), QStringList{u"Reise"_s});
    click(w.row(0));
    QTRY_COMPARE(w.detailName(), u"Reise"_s);
    // These parts are looked up after a playlist has been opened, because some belong to the
    // editor and not to the sidebar. The name is passed as the message, so a failure tells which
    // part was missing.
    for (const char *name : {"playlistContextMenu", "newPlaylistDialog", "renameDialog", "dateRangeMenu",
                             "seasonalPicker", "replaceLinkDialog", "noMatchAlert", "sortMenu", "settingsSheet"}) {
        QTRY_VERIFY2(w.find<QObject>(name) && w.find<QObject>(name)->inherits("QQuickPopup"), name);
        // The part must exist without being shown; creating it must not open it.
        QVERIFY2(!w.find<QObject>(name)->property("visible").toBool(), name);
    }

    // A second main window keeps parts coming once the first one, whose controller it was, closes.
    QQuickWindow *second = w.windows->openMainWindow();
    QVERIFY(second);
    // The guarded pointer turns null when the window is destroyed, which is what the wait below
    // looks for. Closing alone would not prove that the window is gone.
    QPointer<QQuickWindow> first = w.window;
    first->close();
    QTRY_VERIFY(!first);
    // Until this assignment the member still points at the destroyed window, so none of the find
    // helpers may be used in between.
    w.window = second;
    // The engine must have moved on to the second window's controller. If it kept none, objects
    // still to be created in the background would make no progress.
    QCOMPARE(w.engine.incubationController(), second->incubationController());
}

// The empty state is hidden rather than destroyed when a playlist appears, so the same pointer
// serves for the whole test.
void PlaylistSidebarTest::emptyStateOpensNewPlaylistDialog()
{
    MainWindow w;
    QVERIFY(w.open());
    auto *empty = w.find("emptyPlaylistsView");
    QTRY_VERIFY(empty && empty->isVisible());
    QCOMPARE(empty->findChild<QObject *>(u"title"_s)->property("text").toString(), u"Noch keine Playlist"_s);
    QCOMPARE(empty->findChild<QObject *>(u"description"_s)->property("text").toString(),
             u"Erstelle deine erste Playlist, um eine Diashow mit Fotos und Videos zu starten."_s);
    auto *button = empty->findChild<QQuickItem *>(u"actionButton"_s);
    QCOMPARE(button->property("text").toString(), u"Erste Playlist erstellen"_s);
    QVERIFY(button->width() >= 200);
    QCOMPARE(w.find<QObject>("navigationTitle")->property("text").toString(), u"Playlists"_s);
    saveScreenshot(w.window, u"sidebar-empty"_s);

    click(button);
    QTRY_VERIFY(w.dialogOpen("newPlaylistDialog"));
    type(w.window, u"Erste"_s);
    QTest::keyClick(w.window, Qt::Key_Return);

    QTRY_COMPARE(w.rowNames(), QStringList{u"Erste"_s});
    QTRY_VERIFY(!empty->isVisible());
    // Removes the last playlist straight from the store, so the view has to notice the change by
    // itself and return to the empty state.
    w.store.context().remove(w.store.context().fetch<Playlist>().first());
    QTRY_VERIFY(empty->isVisible());
}

// "change" picks the action and "target" the playlist it is applied to. An empty "highlighted"
// means that no row may be highlighted afterwards.
void PlaylistSidebarTest::highlightFollowsSelection_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("highlighted");

    // The list starts as Winter, Garten, Urlaub with Garten selected.
    QTest::newRow("another renamed to the top")
        << u"rename"_s << u"Urlaub"_s << QStringList{u"Ferien"_s, u"Winter"_s, u"Garten"_s} << u"Garten"_s;
    // The highlight belongs to the playlist and not to a row or a name: Garten is selected in row
    // 1, becomes Ferien in row 0 and must still be highlighted.
    QTest::newRow("selected renamed to the top")
        << u"rename"_s << u"Garten"_s << QStringList{u"Ferien"_s, u"Winter"_s, u"Urlaub"_s} << u"Ferien"_s;
    // Winter starts on top, and a change date one year back puts it below Garten and Urlaub, while
    // the selection stays put.
    QTest::newRow("another re-dated to the bottom")
        << u"age"_s << u"Winter"_s << QStringList{u"Garten"_s, u"Urlaub"_s, u"Winter"_s} << u"Garten"_s;
    QTest::newRow("another deleted") << u"delete"_s << u"Winter"_s << QStringList{u"Garten"_s, u"Urlaub"_s}
                                     << u"Garten"_s;
    QTest::newRow("selected deleted") << u"delete"_s << u"Garten"_s << QStringList{u"Winter"_s, u"Urlaub"_s}
                                      << QString();
}

void PlaylistSidebarTest::highlightFollowsSelection()
{
    QFETCH(QString, change);
    QFETCH(QString, target);
    QFETCH(QStringList, names);
    QFETCH(QString, highlighted);
    MainWindow w;
    QHash<QString, Playlist *> playlists;
    for (const QString &name : {u"Urlaub"_s, u"Garten"_s, u"Winter"_s})
        playlists.insert(name, w.add(name));
    QVERIFY(w.open());
    QTRY_COMPARE(w.rowNames(), (QStringList{u"Winter"_s, u"Garten"_s, u"Urlaub"_s}));
    click(w.row(1));
    QTRY_COMPARE(w.rowNames(true), QStringList{u"Garten"_s});
    // The actions are called on the view's own command object. That leaves out the menu and
    // dialog, which have tests of their own, and allows changing a playlist that is not selected.
    auto *commands = w.find<QObject>("playlistListView")->property("commands").value<QObject *>();
    Playlist *playlist = playlists.value(target);

    if (change == u"rename"_s) {
        // The three steps have to come in this order: the rename is started for a playlist, the
        // text is replaced, and the commit then applies it.
        QMetaObject::invokeMethod(commands, "startRename", Q_ARG(tavrino::Playlist *, playlist));
        commands->setProperty("renameText", u"Ferien"_s);
        QMetaObject::invokeMethod(commands, "commitRename");
    } else if (change == u"age"_s) {
        // Setting the date on the playlist is enough; the list has to sort itself anew without
        // being told.
        playlist->setUpdatedAt(w.store.clock.now().addYears(-1));
    } else {
        QMetaObject::invokeMethod(commands, "deletePlaylist", Q_ARG(tavrino::Playlist *, playlist));
    }

    QTRY_COMPARE(w.rowNames(), names);
    QTRY_COMPARE(w.rowNames(true), highlighted.isEmpty() ? QStringList() : QStringList{highlighted});
    // Without a selection the editor gives way to the placeholder, and otherwise it must still
    // show the selected playlist under its current name.
    if (highlighted.isEmpty())
        QTRY_VERIFY(w.find("playerPlaceholderView"));
    else
        QTRY_COMPARE(w.detailName(), highlighted);
}

void PlaylistSidebarTest::arrowKeysMoveTheSelection()
{
    MainWindow w;
    for (const QString &name : {u"Urlaub"_s, u"Garten"_s, u"Winter"_s})
        w.add(name);
    QVERIFY(w.open());
    QTRY_COMPARE(w.rowNames(), (QStringList{u"Winter"_s, u"Garten"_s, u"Urlaub"_s}));
    // The click selects the first row and gives the list the focus that the key presses need.
    click(w.row(0));

    // One step more than there are rows is taken in each direction. The third Down stays on Urlaub
    // and the third Up on Winter, so the selection stops at the ends and does not wrap around.
    const QList<std::pair<Qt::Key, QString>> steps{{Qt::Key_Down, u"Garten"_s}, {Qt::Key_Down, u"Urlaub"_s},
                                                   {Qt::Key_Down, u"Urlaub"_s}, {Qt::Key_Up, u"Garten"_s},
                                                   {Qt::Key_Up, u"Winter"_s},   {Qt::Key_Up, u"Winter"_s}};
    for (const auto &[key, selected] : steps) {
        QTest::keyClick(w.window, key);
        QTRY_COMPARE(w.rowNames(true), QStringList{selected});
        // Moving by keys opens the playlist in the editor as well, just as a click does.
        QTRY_COMPARE(w.detailName(), selected);
    }
}

// A right click opens the row's context menu and acts on that row; the selection and the editor
// stay with the playlist chosen before.
void PlaylistSidebarTest::rightClickLeavesTheSelection()
{
    MainWindow w;
    for (const QString &name : {u"Urlaub"_s, u"Garten"_s, u"Winter"_s})
        w.add(name);
    QVERIFY(w.open());
    QTRY_COMPARE(w.rowNames(), (QStringList{u"Winter"_s, u"Garten"_s, u"Urlaub"_s}));
    click(w.row(0));
    QTRY_COMPARE(w.detailName(), u"Winter"_s);
    // Kept to compare addresses later: an editor that was rebuilt for the same playlist would show
    // the same name but be a different object.
    QObject *editor = w.find<QObject>("playlistDetail");

    click(w.row(2), Qt::RightButton);
    QQuickItem *rename = nullptr;
    QTRY_VERIFY((rename = itemWithText(w.window, u"Umbenennen"_s, "QQuickMenuItem")));
    // A retried check would pass at once, before a wrong change had time to show. The fixed wait
    // gives such a change time to happen before the plain comparisons.
    QTest::qWait(50);
    QCOMPARE(w.rowNames(true), QStringList{u"Winter"_s});
    QCOMPARE(w.find<QObject>("playlistDetail"), editor);
    QCOMPARE(w.detailName(), u"Winter"_s);
    click(rename);
    QTRY_VERIFY(w.dialogOpen("renameDialog"));
    // The command works on the row that was clicked, so the dialog names Urlaub although Winter is
    // selected.
    QCOMPARE(w.dialogChild("renameDialog", "nameField")->property("text").toString(), u"Urlaub"_s);
}

void PlaylistSidebarTest::newPlaylistIsScrolledIntoView()
{
    MainWindow w;
    // Sixty rows are taller than the window, so the top of the list can really be scrolled out of
    // sight.
    for (int n = 0; n < 60; ++n)
        w.add(u"Playlist %1"_s.arg(n));
    QVERIFY(w.open());
    QQuickItem *list = w.list();
    QTRY_COMPARE(list->property("count").toInt(), 60);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    // A list view may shift its origin while it estimates the heights of rows it has not created,
    // so positions are measured from originY and not from zero.
    QTRY_VERIFY(list->property("contentY").toDouble() > list->property("originY").toDouble() + 500);

    click(w.find("newPlaylistButton"));
    QTRY_VERIFY(w.dialogOpen("newPlaylistDialog"));
    type(w.window, u"Ganz neu"_s);
    QTest::keyClick(w.window, Qt::Key_Return);
    QTRY_VERIFY(!w.dialogOpen("newPlaylistDialog"));
    QCOMPARE(w.store.context().fetch<Playlist>().size(), 61);
    const double scrolledDown = list->property("contentY").toDouble();
    // The playlist exists and the dialog is closed, but the view has not moved yet, because the
    // scroll waits for the scheduler.
    QVERIFY(scrolledDown > list->property("originY").toDouble() + 500);

    // Moves the fake time past the delay, so the test does not have to sit it out.
    w.store.scheduler.advance(150ms);

    // At the top of the list, so the scroll ends at the list's start.
    QTRY_COMPARE(list->property("contentY").toDouble(), list->property("originY").toDouble());
    QTRY_COMPARE(w.rowNames(true), QStringList{u"Ganz neu"_s});
}

// An empty QVariant stands for a value that is not set, and an empty string in the last two
// columns for a label that must not be seen.
void PlaylistSidebarTest::rowShowsCountAndLinks_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<QVariant>("albumId");
    QTest::addColumn<QVariant>("albumTitle");
    QTest::addColumn<QVariant>("ruleJson");
    QTest::addColumn<QVariant>("ruleName");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("rule");

    const QVariant none;
    const QVariant json(u"{\"type\":\"fixedDays\",\"fixedDays\":[{\"month\":12,\"day\":24}],\"holidayKeys\":[],"
                        "\"displayName\":\"Heiligabend\"}"_s);
    QTest::newRow("no items, no links") << 0 << none << none << none << none << u"0 Medien"_s << QString() << QString();
    QTest::newRow("album linked") << 3 << QVariant(u"album:Rom"_s) << QVariant(u"Rom <2024>"_s) << none << none
                                  << u"3 Medien"_s << u"Rom <2024>"_s << QString();
    // A label needs its text: an album that is linked without a title shows none, and neither does
    // a rule without a display name further down.
    QTest::newRow("album identifier without title")
        << 1 << QVariant(u"album:Rom"_s) << none << none << none << u"1 Medien"_s << QString() << QString();
    QTest::newRow("rule linked") << 2 << none << none << json << QVariant(u"Heiligabend"_s) << u"2 Medien"_s
                                 << QString() << u"Heiligabend"_s;
    QTest::newRow("rule without display name")
        << 2 << none << none << json << none << u"2 Medien"_s << QString() << QString();
    QTest::newRow("both links") << 1 << QVariant(u"album:Rom"_s) << QVariant(u"Rom"_s) << json
                                << QVariant(u"Heiligabend"_s) << u"1 Medien"_s << u"Rom"_s << u"Heiligabend"_s;
}

void PlaylistSidebarTest::rowShowsCountAndLinks()
{
    QFETCH(int, items);
    QFETCH(QVariant, albumId);
    QFETCH(QVariant, albumTitle);
    QFETCH(QVariant, ruleJson);
    QFETCH(QVariant, ruleName);
    QFETCH(QString, count);
    QFETCH(QString, album);
    QFETCH(QString, rule);
    MainWindow w;
    QStringList assets;
    for (int n = 0; n < items; ++n)
        assets << u"IMG_%1.jpg"_s.arg(n);
    // The links are set after add() through the setters that take a QVariant, so one path covers
    // both set and unset values.
    Playlist *playlist = w.add(u"Reise"_s, assets);
    playlist->setReferencedAlbumLocalIdentifierValue(albumId);
    playlist->setReferencedAlbumTitleValue(albumTitle);
    playlist->setSeasonalRuleJSONValue(ruleJson);
    playlist->setSeasonalRuleDisplayNameValue(ruleName);
    QVERIFY(w.open());
    QTRY_VERIFY(w.row(0));
    QQuickItem *row = w.row(0);
    const auto label = [&](const char *name) { return row->findChild<QQuickItem *>(QLatin1String(name)); };
    // A hidden label gives the same empty string as a missing one, so the checks do not depend on
    // how the row leaves a label out.
    const auto shown = [&](const char *name) {
        QQuickItem *item = label(name);
        return item && item->isVisible() ? item->property("text").toString() : QString();
    };

    QCOMPARE(shown("itemCountLabel"), count);
    QCOMPARE(shown("albumLabel"), album);
    QCOMPARE(shown("ruleLabel"), rule);
    QCOMPARE(row->property("accessibleName").toString(), u"Reise, "_s + count);
    if (!album.isEmpty() && !rule.isEmpty()) {
        // With both links present the album stands to the left of the rule.
        QVERIFY(label("albumLabel")->x() < label("ruleLabel")->x());
    }

    // The row reads its playlist live.
    playlist->items().isEmpty() ? playlist->setItemsStorage(
        QList<MediaItem *>{new MediaItem(QUuid::createUuid(), u"neu.jpg"_s, MediaKind::photo, 0)})
                                : w.store.context().remove(playlist->items().first());
    playlist->setReferencedAlbumTitleValue(u"Neapel"_s);
    playlist->setName(u"Reise 2"_s);
    // An empty playlist was given one item and the others lost their first, so 0 becomes 1 and 3
    // becomes 2.
    const QString countAfter = u"%1 Medien"_s.arg(items == 0 ? 1 : items - 1);
    QTRY_COMPARE(shown("itemCountLabel"), countAfter);
    // The new title is set in each data row but may appear only where an album is linked. The row
    // that had an identifier without a title therefore gains its label now.
    QCOMPARE(shown("albumLabel"), albumId.isNull() ? QString() : u"Neapel"_s);
    QCOMPARE(row->findChild<QQuickItem *>(u"playlistRowName"_s)->property("text").toString(), u"Reise 2"_s);
}

void PlaylistSidebarTest::everyRowShowsItsOwnThumbnail()
{
    MainWindow w;
    struct Entry
    {
        QString name;
        QColor colour;
        int items;
    };
    // The four colours differ by far more than near() tolerates, so a picture in the wrong row is
    // noticed.
    const QList<Entry> entries{{u"Sommer in Rom"_s, QColor(230, 150, 40), 48},
                               {u"Weihnachten"_s, QColor(190, 40, 50), 12},
                               {u"Wanderung Allgäu"_s, QColor(60, 150, 70), 230},
                               {u"Ostsee"_s, QColor(40, 110, 200), 7}};
    // A playlist's assets share one colour, so it does not matter here which item supplies the
    // thumbnail, just which playlist it comes from.
    for (const Entry &entry : entries) {
        QStringList assets;
        for (int n = 0; n < entry.items; ++n) {
            assets << u"%1/IMG_%2.jpg"_s.arg(entry.name).arg(n);
            w.library.addAsset(test::AssetBuilder(assets.last()));
            w.library.setImage(assets.last(), picture(entry.colour));
        }
        w.add(entry.name, assets);
    }
    // The store returns playlists in the order they were added, so index 0 is the first entry,
    // although the list shows it last.
    Playlist *rome = w.store.context().fetch<Playlist>().at(0);
    rome->setReferencedAlbumLocalIdentifier(u"album:Rom"_s);
    rome->setReferencedAlbumTitle(u"Rom 2024"_s);
    Playlist *christmas = w.store.context().fetch<Playlist>().at(1);
    christmas->setSeasonalRuleJSON(u"{}"_s);
    christmas->setSeasonalRuleDisplayName(u"Heiligabend"_s);
    // The links were set after the playlists were added, yet the order expected below is still
    // that of creation: setting a link does not move a row.
    QVERIFY(w.open());
    QTRY_COMPARE(w.rowNames(), (QStringList{u"Ostsee"_s, u"Wanderung Allgäu"_s, u"Weihnachten"_s, u"Sommer in Rom"_s}));
    click(w.row(1));

    for (int row = 0; row < entries.size(); ++row) {
        // The rows run opposite to the entries: row 0 shows the entry at 4 - 1 - 0 = 3, Ostsee.
        const QColor colour = entries.at(entries.size() - 1 - row).colour;
        QQuickItem *thumbnail = w.row(row)->findChild<QQuickItem *>(u"playlistThumbnail"_s);
        // The comma operator runs settle() before each attempt. Without it the fake library would
        // deliver nothing and the wait would time out.
        QTRY_VERIFY((w.settle(), thumbnail->property("hasImage").toBool()));
        QVERIFY2(near(centreColour(thumbnail), colour), qPrintable(w.rowNames().at(row)));
        // Rounded: the row shows through at the picture's corners, with any renderer.
        QVERIFY2(near(colourAt(thumbnail, QPointF(0.5, 0.5)), colourAt(thumbnail, QPointF(-2, 0.5))),
                 qPrintable(w.rowNames().at(row)));
    }
    saveScreenshot(w.window, u"sidebar"_s);
}

void PlaylistSidebarTest::thumbnailFollowsFirstItem()
{
    MainWindow w;
    const QColor red(220, 40, 40);
    const QColor blue(40, 60, 220);
    w.library.addAsset(test::AssetBuilder(u"rot.jpg"_s));
    w.library.setImage(u"rot.jpg"_s, picture(red));
    w.library.addAsset(test::AssetBuilder(u"blau.jpg"_s));
    w.library.setImage(u"blau.jpg"_s, picture(blue));
    // Added before the empty playlist, so it is in row 1 and the empty one in row 0.
    Playlist *playlist = w.add(u"Farben"_s, {u"rot.jpg"_s, u"blau.jpg"_s});
    Playlist *empty = w.add(u"Leer"_s);
    QVERIFY(w.open());
    QTRY_COMPARE(w.rowNames(), (QStringList{u"Leer"_s, u"Farben"_s}));
    // Looked up anew for each check, so that a delegate the list has replaced in the meantime is
    // not used.
    const auto thumbnail = [&](int row) { return w.row(row)->findChild<QQuickItem *>(u"playlistThumbnail"_s); };
    // Settles on each call, so a retried check keeps the library delivering until the expected
    // colour shows.
    const auto shows = [&](int row, QColor colour) {
        w.settle();
        QQuickItem *view = thumbnail(row);
        return view->property("hasImage").toBool() && near(centreColour(view), colour);
    };
    // Both halves count: the picture must be gone and the placeholder must be visible, not merely
    // present.
    const auto placeholder = [&](int row) {
        w.settle();
        return !thumbnail(row)->property("hasImage").toBool()
            && thumbnail(row)->findChild<QQuickItem *>(u"thumbnailPlaceholder"_s)->isVisible();
    };
    QTRY_VERIFY(shows(1, red));
    QVERIFY(placeholder(0));

    // Another item moves to the first place.
    playlist->items().at(0)->setOrder(5);
    // The red item was moved from order 0 to 5, behind the blue one with order 1, so the blue one
    // now supplies the thumbnail.
    QTRY_VERIFY(shows(1, blue));

    // The first item of an empty playlist; then every item removed.
    empty->setItemsStorage(QList<MediaItem *>{new MediaItem(QUuid::createUuid(), u"rot.jpg"_s, MediaKind::photo, 0)});
    QTRY_VERIFY(shows(0, red));
    for (MediaItem *item : playlist->items())
        w.store.context().remove(item);
    QTRY_VERIFY(placeholder(1));

    // An asset missing from the library leaves the placeholder.
    playlist->setItemsStorage(
        QList<MediaItem *>{new MediaItem(QUuid::createUuid(), u"fehlt.jpg"_s, MediaKind::photo, 0)});
    // Lets the scheduled work run out first. Otherwise the placeholder might be seen simply
    // because the library had not answered yet.
    w.store.scheduler.runUntilIdle(1min);
    QTRY_VERIFY(placeholder(1));
}

// The identifiers contain characters that have a meaning of their own in paths and URLs, and they
// must reach the library unchanged.
void PlaylistSidebarTest::thumbnailOfAwkwardIdentifier_data()
{
    QTest::addColumn<QString>("identifier");

    QTest::newRow("folders") << u"Reisen/2024/Rom/IMG_0001.jpg"_s;
    // Holds a percent sign on its own as well as valid escapes: decoding once too often would turn
    // %41%2F into "A/" and name a different asset.
    QTest::newRow("percent") << u"100% Sonne %41%2F.jpg"_s;
    QTest::newRow("spaces") << u"  Urlaub am Meer .jpg"_s;
    QTest::newRow("umlauts") << u"Grüße aus Köln/Straße.jpg"_s;
    // In a URL these characters begin the query and the fragment, so an identifier that is not
    // escaped would be cut off at the first of them.
    QTest::newRow("question mark and hash") << u"Was?#Wo#?.jpg"_s;
}

void PlaylistSidebarTest::thumbnailOfAwkwardIdentifier()
{
    QFETCH(QString, identifier);
    MainWindow w;
    const QColor green(40, 190, 80);
    // A neighbour that the identifier could be mistaken for when decoded wrongly.
    w.library.addAsset(test::AssetBuilder(identifier));
    w.library.setImage(identifier, picture(green));
    // This is the last part of the identifier in the "folders" row. If the folders were dropped on
    // the way, the magenta picture would show instead of the green one.
    w.library.addAsset(test::AssetBuilder(u"IMG_0001.jpg"_s));
    w.library.setImage(u"IMG_0001.jpg"_s, picture(Qt::magenta));
    w.add(u"Sonderzeichen"_s, {identifier});
    QVERIFY(w.open());
    QTRY_VERIFY(w.row(0));
    QQuickItem *thumbnail = w.row(0)->findChild<QQuickItem *>(u"playlistThumbnail"_s);

    QTRY_VERIFY((w.settle(), thumbnail->property("hasImage").toBool()));
    QVERIFY(near(centreColour(thumbnail), green));
}

// The test class is declared in a .cpp with Q_OBJECT, so the output of moc has to be included in
// this same source, after the class.
TAVRINO_GUI_TEST_MAIN(PlaylistSidebarTest)
#include "tst_playlistsidebar.moc"
