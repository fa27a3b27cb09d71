// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist screens from start to finish, as a user meets them: the application's objects
// built as main() builds them over the demo library in a private home, driven only through its
// windows with real mouse and key events. The stages run in order and hand their state on through
// the store in that home; the last one starts the application again over it.
#include "app/frame/AppMetadata.h"
#include "app/frame/WindowManager.h"
#include "app/gate/QmlFolderChooser.h"
#include "app/playerwindow/PlayerWindows.h"
#include "app/startup/QtTranslations.h"
#include "app/startup/SlideshowApp.h"
#include "library/GermanHoliday.h"
#include "make-demo-library/DemoLibraryPlan.h"
#include "make-demo-library/DemoLibraryWriter.h"
#include "media-writer/MediaWriter.h"
#include "model/MediaItem.h"
#include "model/Playlist.h"
#include "model/PlaylistSettings.h"
#include "platform/photos/FolderPhotoLibrary.h"
#include "platform/store/ModelContext.h"
#include "platform/system/Clock.h"
#include "platform/system/InputMonitor.h"
#include "platform/system/Scheduler.h"
#include "player/LocationNameService.h"
#include "player/SlideshowPlaybackEngine.h"
#include "player/SlideshowPlayerViewModel.h"
#include "playlists/QuickTestItems.h"
#include "support/FakeDisplaySleepInhibitor.h"
#include "support/FakeUpdater.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimeZone>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <functional>
#include <memory>

// References the statically linked QML module's plugin, so the linker keeps it and the engine can
// find the module's types in this executable.
Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

using namespace Qt::StringLiterals;
using namespace tavrino;
using tavrino::test::findItem;

namespace {

// The library's first scan and the title frame take their time on a machine under load.
constexpr int longTimeout = 120000;
// What a user waits for at most, generous enough for a machine under load.
constexpr int uiTimeout = 20000;
// ListView.PositionMode values for positionViewAtIndex.
constexpr int listViewBeginning = 0;
// Contain scrolls just far enough to bring the whole row into view and leaves a row that is
// already fully visible where it is.
constexpr int listViewContain = 4;

// Paths are relative to the library root and end in a slash. The same strings serve as file names
// on disk and as the local identifiers the editor's rows report.
const QString christmasAlbum = u"Familie/Weihnachten 2019/"_s;
const QString recentFolder = u"Aktuell/"_s;
const QString screenshot = u"Alltag/2024/Bildschirmfoto 2024-06-22 um 10.15.00.png"_s;

// christmas(1003) gives "Familie/Weihnachten 2019/IMG_1003.jpg".
QString christmas(int number)
{
    return christmasAlbum + u"IMG_%1.jpg"_s.arg(number);
}

// Photos and a clip taken in the last days, written next to the demo library's old ones.
const QString recentPhoto = recentFolder + u"IMG_R001.jpg"_s;
// Written with a rating of 5, so it is the one recent file that the "Nur Favoriten" filter lets
// through.
const QString recentFavourite = recentFolder + u"IMG_R002.jpg"_s;
// By date the clip lies between the two recent photos: favourite first, clip a day later,
// recentPhoto a day after that. The expected sort orders rely on this.
const QString recentClip = recentFolder + u"VID_R001.mp4"_s;

// A day of the seasonal rules the test builds (Easter Sunday, the Christmas days, 14 July,
// New Year's Eve).
bool onRuleDay(const QDate &date)
{
    // Easter moves from year to year, so its date comes from the application's own holiday rule
    // for the year of the date asked about. The lookup is dereferenced directly and needs the key
    // "easterSunday" to exist.
    for (const QDateTime &easter :
         GermanHoliday::dates(*GermanHoliday::find(u"easterSunday"), date.year(), QTimeZone::systemTimeZone())) {
        if (easter.date() == date)
            return true;
    }
    // The fixed days are compared by month and day, so they hold for any year.
    const int day = date.day();
    return (date.month() == 12 && (day == 24 || day == 25 || day == 26 || day == 31))
        || (date.month() == 7 && day == 14);
}

// Noon `back` days before the first of three days in the last few days that are no rule day,
// so the recent photos never join the seasonal playlists, whatever the date of the run.
QDateTime recentDay(int back)
{
    // For a run on 31 December, starting 3 days back meets 26 December among the three days, and
    // the search goes on until it reaches 8: 23, 22 and 21 December are free. The files then date
    // from 8 to 10 days ago, still well inside "Letzte 30 Tage".
    const QDate today = QDate::currentDate();
    int first = 3;
    // Three days in a row must be free because the callers use `back` values 0, 1 and 2. A larger
    // `back` would land on a day this loop has not checked.
    while (onRuleDay(today.addDays(-first)) || onRuleDay(today.addDays(-first - 1))
           || onRuleDay(today.addDays(-first - 2)))
        ++first;
    // Noon keeps the capture time far from midnight, where a small shift would change the day.
    return QDateTime(today.addDays(-first - back), QTime(12, 0));
}

// Tags for a JPEG taken at that moment. The local time goes in together with its offset from UTC,
// so that a reader can recover the exact instant.
media::JpegTags takenAt(const QDateTime &taken)
{
    media::JpegTags tags;
    tags.dateTimeOriginal = taken;
    // offsetFromUtc() counts seconds and the tag wants minutes: two hours ahead of UTC is 7200,
    // which becomes 120.
    tags.offsetTimeOriginalMinutes = taken.offsetFromUtc() / 60;
    tags.make = u"Apple"_s;
    tags.model = u"iPhone 12"_s;
    return tags;
}

// The application as main() builds it: one process per store, the folder library (its root
// given as with --library), one QML engine, the player windows and the main windows. The
// updater is a fake (no feed is asked) and so are the players' display-sleep assertions, which
// would otherwise reach the session's screen saver.
struct App
{
    // Opens the store first and builds the rest only if that worked. After a failed start
    // `players` and `windows` stay null, so the caller must check `started` before using them.
    explicit App(const QString &libraryRoot) : slideshow(SlideshowApp::defaultOptions())
    {
        // start() returns an optional, and a value in it means that the start failed.
        started = !slideshow.start().has_value();
        if (!started)
            return;
        // The given root fills in only for a library that has none yet; one that is already set is
        // kept.
        if (library.libraryRoot().isEmpty())
            library.setLibraryRoot(libraryRoot);
        // Set before the player and main windows exist, so the QML they load can find its modules
        // under this resource path.
        engine.addImportPath(u"qrc:/qt/qml"_s);
        // Built before the window manager, which takes a plain pointer to it. The lambda makes a
        // new fake inhibitor at each call.
        players = std::make_unique<PlayerWindows>(
            PlayerWindows::Services{engine,
                                    slideshow.modelContext(),
                                    library,
                                    Clock::system(),
                                    Scheduler::system(),
                                    inputMonitor,
                                    LocationNameService::shared(),
                                    [] { return std::make_unique<test::FakeDisplaySleepInhibitor>(); },
                                    {},
                                    {}});
        // players.get() hands over no ownership, so `players` has to outlive the window manager;
        // the member order below sees to that.
        windows = std::make_unique<WindowManager>(WindowManager::Dependencies{
            engine, slideshow.modelContext(), library, updater, chooser, AppMetadata::main(), players.get()});
    }

    // The order of the members is the order of their lifetimes. They are destroyed from the last
    // to the first: windows, then players, then the engine, the library and finally the store they
    // work on. The chooser is initialised from the engine and so must be declared after it.
    SlideshowApp slideshow;
    bool started = false;
    FolderPhotoLibrary library{Scheduler::system(), Clock::system()};
    test::FakeUpdater updater;
    QQmlEngine engine;
    QmlFolderChooser chooser{engine};
    InputMonitor inputMonitor{QCoreApplication::instance()};
    // Null after a failed start.
    std::unique_ptr<PlayerWindows> players;
    std::unique_ptr<WindowManager> windows;
};

// The item called `name` inside `scope`: an item, or a popup with its content, header and footer.
QQuickItem *itemIn(QObject *scope, const QString &name)
{
    // A null scope yields null, so calls can be nested, as in itemIn(itemIn(editor(), ...), ...),
    // and a missing outer item shows up as a missing inner one.
    if (!scope)
        return nullptr;
    // An item is searched by findItem() first; when that finds nothing, the QObject children and
    // the popup parts below are still tried.
    if (auto *item = qobject_cast<QQuickItem *>(scope)) {
        if (QQuickItem *found = findItem(item, name))
            return found;
    }
    if (auto *found = scope->findChild<QQuickItem *>(name))
        return found;
    // A popup is not an item itself, and the items in its content, header and footer need not be
    // its QObject children, so each part is searched on its own. An object that lacks one of these
    // properties gives a null item there and the part is skipped.
    for (const char *part : {"contentItem", "header", "footer"}) {
        if (auto *item = scope->property(part).value<QQuickItem *>()) {
            if (QQuickItem *found = findItem(item, name))
                return found;
        }
    }
    return nullptr;
}

// Every visible item under `item` for which `matches` holds, top to bottom.
void collectVisible(QQuickItem *item, const std::function<bool(QQuickItem *)> &matches, QList<QQuickItem *> &found)
{
    // A hidden item ends the search of its whole branch, since nothing below it can be on screen.
    if (!item->isVisible())
        return;
    // A match does not stop the descent, so matching items nested inside each other are both
    // collected.
    if (matches(item))
        found << item;
    for (QQuickItem *child : item->childItems())
        collectVisible(child, matches, found);
}

// The visible button or menu entry that shows `text`, popups included.
QQuickItem *buttonWithText(QQuickWindow *window, const QString &text)
{
    // The search starts at the window's content item because Qt Quick Controls shows open popups
    // in an overlay beneath it. One search therefore covers the page and its open menus and
    // dialogs.
    QList<QQuickItem *> found;
    collectVisible(
        window->contentItem(),
        [&](QQuickItem *item) {
            // The class is checked by name and covers push buttons, menu entries and the options
            // of a combo box alike. The text has to match in full, including a count such as
            // "Weihnachten 2019 (4)".
            return item->inherits("QQuickAbstractButton") && item->property("text").toString() == text;
        },
        found);
    // value(0) gives null for an empty list, where indexing would assert. If several buttons show
    // the same text, the first one found is taken.
    return found.value(0);
}

// The entry of an open menu that opens `submenu`.
QQuickItem *submenuEntry(QQuickWindow *window, QObject *submenu)
{
    // An item without a "subMenu" property reads as null there, so a null `submenu` would match
    // every such item. The check inside the lambda makes it match nothing instead.
    QList<QQuickItem *> found;
    collectVisible(
        window->contentItem(),
        [&](QQuickItem *item) { return submenu && item->property("subMenu").value<QObject *>() == submenu; }, found);
    return found.value(0);
}

// Menus and dialogs are made in the window's idle time, a while after their view: the child of
// that name once it is made, or null when it is not made in time.
QObject *madeChild(const QObject *parent, const QString &name)
{
    // qWaitFor keeps the event loop running, which gives the idle-time creation its chance, and
    // looks again after each round. Its result can be dropped because `child` is null exactly when
    // the wait failed. The parent must not be null.
    QObject *child = nullptr;
    std::ignore = QTest::qWaitFor([&] { return (child = parent->findChild<QObject *>(name)) != nullptr; }, uiTimeout);
    return child;
}

// "opened" becomes true only when the enter transition has finished, so a popup still fading in
// does not count as open yet. A null popup is not open.
bool isOpen(const QObject *popup)
{
    return popup && popup->property("opened").toBool();
}

// "visible" stays true until the exit transition is over. While a popup is fading, both isOpen()
// and isClosed() are false; for a null popup both are false too, so waiting for a missing dialog
// to close fails instead of passing.
bool isClosed(const QObject *popup)
{
    return popup && !popup->property("visible").toBool();
}

// The placeholder makes a comparison fail with a readable message when the item does not exist.
QString textOf(const QQuickItem *item)
{
    return item ? item->property("text").toString() : u"<missing>"_s;
}

// The middle of the item in scene coordinates, which are the window coordinates that Qt Test's
// mouse functions expect. For an item 200 wide and 40 high the local point is (100, 20), mapped
// from there.
QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Scrolls the nearest scrolling area around the item so that the item is inside its viewport,
// as the user scrolls to a control before using it.
void scrollIntoView(QQuickItem *item)
{
    // Follows the visual parents outwards to the first flickable area. An item that lies in none
    // is left where it is.
    for (QQuickItem *area = item->parentItem(); area; area = area->parentItem()) {
        if (!area->inherits("QQuickFlickable"))
            continue;
        auto *content = area->property("contentItem").value<QQuickItem *>();
        // Measured against the moving content item, not the viewport, so the value does not depend
        // on how far the area is scrolled.
        const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
        const qreal contentY = area->property("contentY").toDouble();
        // The area moves by the least amount that works. With a viewport 600 high at contentY 0,
        // an item 40 high at 700 ends at 740 and contentY becomes 140. With contentY 300, an item
        // at 100 sets it to 100, and one at 400 moves nothing.
        if (top < contentY)
            area->setProperty("contentY", top);
        else if (top + item->height() > contentY + area->height())
            area->setProperty("contentY", top + item->height() - area->height());
        // Stops after the nearest area; scrolling areas further out stay as they are.
        return;
    }
}

// Clicks the middle of the item once it is on screen and enabled; a frame first lays out
// whatever opened last, so the point is where the user sees the item.
void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton)
{
    // An entry that was not found arrives here as null and fails the test before anything is read
    // from it.
    QVERIFY(item);
    // Controls may appear or become enabled a little after the event that causes it, so the click
    // waits for them. The checks on size and window make sure that there is a point to click and a
    // window to send it to.
    QTRY_VERIFY_WITH_TIMEOUT(item->isVisible() && item->isEnabled() && item->width() > 0 && item->window(), uiTimeout);
    // Grabbing the window renders a frame on the spot, which brings the pending layout up to date.
    // The picture itself is not needed.
    std::ignore = item->window()->grabWindow();
    scrollIntoView(item);
    // Scrolling may have moved the item or created new rows, so a second frame settles the layout
    // before the point is computed.
    std::ignore = item->window()->grabWindow();
    const QPoint centre = centreOf(item);
    // The pointer travels to the item first, so hover handling sees it arrive before the press.
    QTest::mouseMove(item->window(), centre);
    QTest::mouseClick(item->window(), button, {}, centre);
}

// Types the text key by key into the window's focused item (Qt Test has keyClicks for widgets only).
void typeText(QWindow *window, const QString &text)
{
    // toLatin1() turns characters outside Latin-1 into a null character, so the text has to stay
    // within that set.
    for (const QChar character : text)
        QTest::keyClick(window, character.toLatin1());
}

// Drags the slider's handle past its left end, to its minimum, then steps it up by keys.
void setSlider(QQuickItem *slider, int stepsAboveMinimum)
{
    QVERIFY(slider);
    QTRY_VERIFY_WITH_TIMEOUT(slider->isVisible() && slider->width() > 0, uiTimeout);
    QQuickWindow *window = slider->window();
    std::ignore = window->grabWindow();
    scrollIntoView(slider);
    std::ignore = window->grabWindow();
    // The drag starts on the handle, wherever the current value has put it.
    auto *handle = slider->property("handle").value<QQuickItem *>();
    QVERIFY(handle);
    const QPoint from = centreOf(handle);
    // 40 pixels to the left of the slider. Aiming past the end reaches the minimum without knowing
    // the handle's exact travel.
    const QPoint beyond = slider->mapToScene(QPointF(-40, slider->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    // Eight small moves make a real drag of it, where a single jump might not be taken for one.
    // From x = 300 to x = 60 the pointer passes 270, 240 and so on, and the eighth step lands
    // exactly on 60.
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(window, from + (beyond - from) * step / 8);
    QTest::mouseRelease(window, Qt::LeftButton, {}, beyond);
    // The slider must have stopped at its minimum, because the key steps below count from there.
    QCOMPARE(slider->property("value").toDouble(), slider->property("from").toDouble());
    // The press should have given the slider the focus; without it the arrow keys would go to
    // another item.
    QVERIFY(slider->hasActiveFocus());
    // Each press of Right raises the value by one step.
    for (int step = 0; step < stepsAboveMinimum; ++step)
        QTest::keyClick(window, Qt::Key_Right);
}

} // namespace

// Qt Test calls the private slots in the order of their declaration, between initTestCase() and
// cleanupTestCase(). A stage finds the playlists, filters and settings that the stages above it
// left, so moving, adding or leaving out one changes what the later ones have to expect. The
// private helpers look up items in the current window each time and wait for the interface to
// settle before they return.
class EndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void createAndRenamePlaylist();
    void addAlbum();
    void addLastThirtyDaysWithFilters();
    void createSeasonalPlaylists();
    void reorderSortAndRemove();
    void changeEverySetting();
    void resyncAfterLibraryChanges();
    void playAndStop();
    void everythingIsBackAfterRestart();

private:
    void startApp();
    void stopApp();

    [[nodiscard]] QQuickItem *item(const QString &name) const;
    [[nodiscard]] QQuickItem *editor() const;
    [[nodiscard]] QQuickItem *sidebarRow(int row) const;
    [[nodiscard]] QStringList sidebarNames() const;
    [[nodiscard]] QString sidebarCaptions(int row) const;
    [[nodiscard]] QStringList shownItems() const;
    [[nodiscard]] QString toastText() const;
    void selectPlaylist(const QString &name);
    void openQuickMenu(const QString &menuName);
    void openSubmenu(QObject *menuButton, const QString &submenuName);
    void chooseSortEntry(const QString &text);
    void clickRow(int row);
    void waitForStatus(const QString &message);
    void waitForItems(const QStringList &identifiers);

    // Absolute path of the library folder, set once in initTestCase() and given to both runs of
    // the application.
    QString m_library;
    // Held here and not in App, so it stays in place across the restart.
    std::unique_ptr<QtTranslations> m_translations;
    // Null before startApp() and after stopApp().
    std::unique_ptr<App> m_app;
    // A plain pointer to the window that the WindowManager opened, valid only while m_app exists.
    // stopApp() clears it first.
    QQuickWindow *m_window = nullptr;
};

// Prepares the application names, the style and the library files, and starts the application
// last, so its first scan meets the finished library.
void EndToEndTest::initTestCase()
{
    // Qt derives per-application storage locations from these names, so they are set before
    // anything asks for such a path.
    QGuiApplication::setApplicationName(u"Tavrino"_s);
    QGuiApplication::setOrganizationName(u"Tavrino"_s);
    // The style has to be chosen before the first QML that uses Qt Quick Controls is loaded; later
    // calls have no effect.
    QQuickStyle::setStyle(u"Fusion"_s);
    m_translations = std::make_unique<QtTranslations>();

    m_library = QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)).filePath(u"Demo-Mediathek"_s);
    // The test writes and deletes files below this folder, so it goes no further unless the folder
    // lies inside the current home.
    QVERIFY(m_library.startsWith(QDir::homePath()));
    const demo::DemoLibraryReport report = demo::DemoLibraryWriter::write(demo::DemoLibraryPlan(), m_library);
    QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
    const QDir root(m_library);
    QVERIFY(root.mkpath(recentFolder));
    // The three recent files get neighbouring days: this photo the latest, the clip one day
    // earlier, the favourite two days earlier. That gives them a fixed order by date.
    QVERIFY(media::writeJpeg(root.filePath(recentPhoto), QSize(1200, 900), takenAt(recentDay(0))).ok());
    media::JpegTags favourite = takenAt(recentDay(2));
    favourite.rating = 5;
    QVERIFY(media::writeJpeg(root.filePath(recentFavourite), QSize(1200, 900), favourite).ok());
    media::ClipTags clip;
    clip.creationTime = recentDay(1);
    QVERIFY(media::writeClip(root.filePath(recentClip), 1.0, QSize(320, 240), clip).ok());
    // A screenshot carries no date of its own: its file time, as a copied camera roll keeps it,
    // not the moment the demo library was written.
    QFile screenshotFile(root.filePath(screenshot));
    // setFileTime() needs an open file. ReadWrite keeps the contents, whereas WriteOnly alone
    // would empty the file.
    QVERIFY(screenshotFile.open(QIODevice::ReadWrite));
    // With the time of the test run the screenshot would count among the last 30 days and turn up
    // in the additions that addLastThirtyDaysWithFilters() checks.
    QVERIFY(
        screenshotFile.setFileTime(QDateTime(QDate(2024, 6, 22), QTime(10, 15)), QFileDevice::FileModificationTime));
    screenshotFile.close();

    startApp();
}

void EndToEndTest::cleanupTestCase()
{
    stopApp();
}

// Builds the application and returns once the main window is active, the library is ready and the
// playlist view exists. The other helpers rely on this state.
void EndToEndTest::startApp()
{
    m_app = std::make_unique<App>(m_library);
    // Checked before the next line, because `windows` is null after a failed start.
    QVERIFY(m_app->started);
    m_window = m_app->windows->openMainWindow();
    QVERIFY(m_window);
    // A fixed size gives every run the same layout to click in.
    m_window->resize(1400, 1000);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Window shortcuts ("Fenster schließen", the picker's Return) act in the active window only.
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTRY_VERIFY_WITH_TIMEOUT(m_app->library.state() == LibraryState::ready, longTimeout);
    // The wait for the library comes first: the playlist view is looked up in the window only once
    // the library is ready.
    QTRY_VERIFY_WITH_TIMEOUT(item(u"playlistListView"_s), uiTimeout);
}

// Closes the window as the user does, which saves, then ends the application's objects.
void EndToEndTest::stopApp()
{
    // Makes the call harmless when there is no application, as in cleanupTestCase() after a setup
    // that broke off early.
    if (!m_app)
        return;
    // Without a window there is nothing to close, and only the objects are released.
    if (m_window) {
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        // The spy is in place before the key press, so a close that is handled at once is counted
        // too.
        QSignalSpy closed(m_app->windows.get(), &WindowManager::mainWindowClosed);
        QTest::keyClick(m_window, Qt::Key_W, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, uiTimeout);
        // Closing must have written everything to the store. The restart reads from there, so
        // changes still pending here would be lost to the last stage.
        QVERIFY(!m_app->slideshow.modelContext().hasChanges());
    }
    // Cleared before the App goes, so the pointer does not outlive the window it points to.
    m_window = nullptr;
    m_app.reset();
}

// Searches the window anew at every call. Views and rows can be made again in between, so callers
// do better to ask again than to keep the pointer.
QQuickItem *EndToEndTest::item(const QString &name) const
{
    return findItem(m_window->contentItem(), name);
}

QQuickItem *EndToEndTest::editor() const
{
    return item(u"playlistDetail"_s);
}

// The delegate of the row, or null when the list is missing or holds no delegate for that row.
QQuickItem *EndToEndTest::sidebarRow(int row) const
{
    QQuickItem *list = item(u"playlistList"_s);
    QQuickItem *delegate = nullptr;
    if (list)
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, delegate), Q_ARG(int, row));
    return delegate;
}

// The names from top to bottom, read from what the rows display. A missing or hidden list gives an
// empty result, and a row without a delegate appears as "<missing>".
QStringList EndToEndTest::sidebarNames() const
{
    QStringList names;
    QQuickItem *list = item(u"playlistList"_s);
    for (int row = 0; list && list->isVisible() && row < list->property("count").toInt(); ++row)
        names << textOf(itemIn(sidebarRow(row), u"playlistRowName"_s));
    return names;
}

// The caption line of a sidebar row as it reads: the count, then the shown link labels.
QString EndToEndTest::sidebarCaptions(int row) const
{
    QQuickItem *delegate = sidebarRow(row);
    if (!delegate)
        return u"<no row>"_s;
    // A playlist linked to an album reads "4 Medien | Weihnachten 2019"; one without links reads
    // just "0 Medien". Hidden labels are left out.
    QStringList captions{textOf(itemIn(delegate, u"itemCountLabel"_s))};
    for (const QString &label : {u"albumLabel"_s, u"ruleLabel"_s}) {
        QQuickItem *caption = itemIn(delegate, label);
        if (caption && caption->isVisible())
            captions << textOf(caption);
    }
    return captions.join(u" | "_s);
}

// The local identifiers of the editor's rows, top to bottom.
QStringList EndToEndTest::shownItems() const
{
    QStringList identifiers;
    // The identifiers come from the list's model and not from its delegates, so rows scrolled out
    // of view are included.
    QQuickItem *list = item(u"mediaList"_s);
    if (!list || !list->isVisible())
        return identifiers;
    auto *model = list->property("model").value<QAbstractItemModel *>();
    // roleNames() maps numbers to names; key() searches it the other way round for the role's
    // number.
    const int role = model->roleNames().key("localIdentifier");
    for (int row = 0; row < model->rowCount(); ++row)
        identifiers << model->index(row, 0).data(role).toString();
    return identifiers;
}

// Gives "<missing>" when there is no editor or no toast in it.
QString EndToEndTest::toastText() const
{
    return textOf(itemIn(editor(), u"statusToastText"_s));
}

// Selects the playlist by its sidebar name and returns once the editor shows it. Without that last
// wait the next step could still read the playlist shown before.
void EndToEndTest::selectPlaylist(const QString &name)
{
    const int row = int(sidebarNames().indexOf(name));
    // indexOf() gives -1 for an unknown name; the failure message then lists the names that are
    // there.
    QVERIFY2(row >= 0, qPrintable(sidebarNames().join(u", "_s)));
    click(sidebarRow(row));
    QTRY_COMPARE_WITH_TIMEOUT(textOf(itemIn(editor(), u"playlistName"_s)), name, uiTimeout);
}

// Opens the "Auswählen…" menu of the button called `menuName`.
void EndToEndTest::openQuickMenu(const QString &menuName)
{
    QQuickItem *button = item(menuName);
    QVERIFY(button);
    QCOMPARE(textOf(button), u"Auswählen…"_s);
    // The popup is called "quickPlaylistMenu", and so is one of the two buttons that open it.
    // findChild() looks only below the button, so the button is not mistaken for its own menu.
    QObject *popup = madeChild(button, u"quickPlaylistMenu"_s);
    QVERIFY(popup);
    // A click on the button of an open menu could close it, so the button is clicked only when the
    // menu is not open.
    if (!isOpen(popup))
        click(button);
    QTRY_VERIFY_WITH_TIMEOUT(isOpen(popup), uiTimeout);
}

// The parent menu must be open already, because the entry is searched among the visible items. The
// submenu itself is waited for, as it may not have been made yet.
void EndToEndTest::openSubmenu(QObject *menuButton, const QString &submenuName)
{
    QObject *submenu = madeChild(menuButton, submenuName);
    QVERIFY2(submenu, qPrintable(submenuName));
    click(submenuEntry(m_window, submenu));
    QTRY_VERIFY_WITH_TIMEOUT(isOpen(submenu), uiTimeout);
}

void EndToEndTest::chooseSortEntry(const QString &text)
{
    // Every use starts and ends with a closed menu: the click on the button then opens it, and
    // after the choice the menu no longer covers the controls that the next step uses.
    QObject *menu = madeChild(item(u"sortMenuButton"_s), u"sortMenu"_s);
    QTRY_VERIFY_WITH_TIMEOUT(isClosed(menu), uiTimeout);
    click(item(u"sortMenuButton"_s));
    QTRY_VERIFY_WITH_TIMEOUT(isOpen(menu), uiTimeout);
    click(buttonWithText(m_window, text));
    QTRY_VERIFY_WITH_TIMEOUT(isClosed(menu), uiTimeout);
}

void EndToEndTest::clickRow(int row)
{
    QQuickItem *list = item(u"mediaList"_s);
    QVERIFY(list);
    QQuickItem *delegate = nullptr;
    // itemAtIndex() knows only rows that have a delegate, so the row is brought into view before
    // it is asked for.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, listViewContain));
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, delegate), Q_ARG(int, row));
    click(delegate);
    // The selection is confirmed before returning, since the key presses that follow act on the
    // selected row.
    QTRY_VERIFY_WITH_TIMEOUT(delegate->property("selected").toBool(), uiTimeout);
}

// The status toast comes up with the message.
void EndToEndTest::waitForStatus(const QString &message)
{
    // Callers expect a message that differs from the one before it, as an equal text still in the
    // toast would match at once.
    QTRY_COMPARE_WITH_TIMEOUT(toastText(), message, uiTimeout);
}

// Compares the whole list, so the order counts and neither extra nor missing rows pass. It polls,
// because changes reach the editor some time after the click that causes them.
void EndToEndTest::waitForItems(const QStringList &identifiers)
{
    QTRY_COMPARE_WITH_TIMEOUT(shownItems(), identifiers, uiTimeout);
}

// Starts from an empty store, creates a playlist with the Return key and renames it through the
// context menu and the dialog's button, so both ways of confirming are used.
void EndToEndTest::createAndRenamePlaylist()
{
    QVERIFY(item(u"emptyPlaylistsView"_s)->isVisible());
    QCOMPARE(textOf(item(u"navigationTitle"_s)), u"Playlists"_s);

    click(item(u"newPlaylistButton"_s));
    QObject *dialog = madeChild(item(u"playlistListView"_s), u"newPlaylistDialog"_s);
    QTRY_VERIFY_WITH_TIMEOUT(isOpen(dialog), uiTimeout);
    QCOMPARE(dialog->property("title").toString(), u"Neue Playlist"_s);
    QCOMPARE(textOf(itemIn(dialog, u"dialogMessage"_s)), u"Gib einen Namen für die neue Playlist ein."_s);
    // Typed keys go to the focused item, so typing waits until the name field has the focus.
    QTRY_VERIFY_WITH_TIMEOUT(itemIn(dialog, u"nameField"_s)->hasActiveFocus(), uiTimeout);
    // The spaces around the name are deliberate: the sidebar must show it trimmed, as
    // "Familienfeste".
    typeText(m_window, u"  Familienfeste "_s);
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(isClosed(dialog), uiTimeout);

    QTRY_COMPARE_WITH_TIMEOUT(sidebarNames(), QStringList{u"Familienfeste"_s}, uiTimeout);
    QCOMPARE(sidebarCaptions(0), u"0 Medien"_s);
    // A new playlist is selected without a click, and the editor below follows it.
    QTRY_VERIFY_WITH_TIMEOUT(sidebarRow(0)->property("highlighted").toBool(), uiTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(itemIn(editor(), u"playlistName"_s)), u"Familienfeste"_s, uiTimeout);
    QVERIFY(itemIn(editor(), u"emptyState"_s)->isVisible());
    // With no items and no album or rule behind the playlist, there is nothing to play, sort or
    // synchronise.
    QVERIFY(!itemIn(editor(), u"playButton"_s)->isEnabled());
    QVERIFY(!itemIn(editor(), u"sortMenuButton"_s)->isEnabled());
    QVERIFY(!itemIn(editor(), u"syncButton"_s)->isEnabled());

    click(sidebarRow(0), Qt::RightButton);
    QObject *contextMenu = madeChild(item(u"playlistListView"_s), u"playlistContextMenu"_s);
    QTRY_VERIFY_WITH_TIMEOUT(isOpen(contextMenu), uiTimeout);
    click(buttonWithText(m_window, u"Umbenennen"_s));
    QObject *rename = madeChild(item(u"playlistListView"_s), u"renameDialog"_s);
    QTRY_VERIFY_WITH_TIMEOUT(isOpen(rename), uiTimeout);
    QCOMPARE(rename->property("title").toString(), u"Playlist umbenennen"_s);
    QCOMPARE(textOf(itemIn(rename, u"dialogMessage"_s)), u"Neuer Name für die Playlist:"_s);
    QCOMPARE(textOf(itemIn(rename, u"nameField"_s)), u"Familienfeste"_s);
    QTRY_VERIFY_WITH_TIMEOUT(itemIn(rename, u"nameField"_s)->hasActiveFocus(), uiTimeout);
    // The field opens with the old name in it. Selecting everything first makes the typed text
    // replace it.
    QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
    typeText(m_window, u"Weihnachten bei Oma"_s);
    click(itemIn(rename, u"renameButton"_s));
    QTRY_VERIFY_WITH_TIMEOUT(isClosed(rename), uiTimeout);

    QTRY_COMPARE_WITH_TIMEOUT(sidebarNames(), QStringList{u"Weihnachten bei Oma"_s}, uiTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(itemIn(editor(), u"playlistName"_s)), u"Weihnachten bei Oma"_s, uiTimeout);
}

// Walks the nested album menu, folder by folder, and links the playlist to the chosen album.
void EndToEndTest::addAlbum()
{
    openQuickMenu(u"toolbarQuickMenu"_s);
    QObject *button = item(u"toolbarQuickMenu"_s);
    openSubmenu(button, u"albumMenu"_s);
    // The entries of a submenu may appear a moment after it opens, so each level is waited for
    // before the click.
    QTRY_VERIFY_WITH_TIMEOUT(buttonWithText(m_window, u"Familie"_s), uiTimeout);
    click(buttonWithText(m_window, u"Familie"_s));
    QTRY_VERIFY_WITH_TIMEOUT(buttonWithText(m_window, u"Weihnachten 2019 (4)"_s), uiTimeout);
    click(buttonWithText(m_window, u"Weihnachten 2019 (4)"_s));
    QTRY_VERIFY_WITH_TIMEOUT(isClosed(button->findChild<QObject *>(u"quickPlaylistMenu"_s)), uiTimeout);

    waitForItems({christmas(1001), christmas(1002), christmas(1003), christmas(1004)});
    QCOMPARE(textOf(itemIn(editor(), u"editorSubtitle"_s)), u"Album: Weihnachten 2019"_s);
    QTRY_COMPARE_WITH_TIMEOUT(sidebarCaptions(0), u"4 Medien | Weihnachten 2019"_s, uiTimeout);
    // The album link is what makes synchronising available; it was disabled while the playlist was
    // empty.
    QVERIFY(itemIn(editor(), u"syncButton"_s)->isEnabled());
    QVERIFY(itemIn(editor(), u"playButton"_s)->isEnabled());
    // No item was skipped, so there is nothing to report.
    QVERIFY(!itemIn(editor(), u"statusToast"_s)->isVisible());
}

void EndToEndTest::addLastThirtyDaysWithFilters()
{
    QObject *button = item(u"toolbarQuickMenu"_s);
    const QStringList album{christmas(1001), christmas(1002), christmas(1003), christmas(1004)};
    // `toggles` are the filter entries clicked before the date range is chosen; `added` is what
    // that addition newly appends.
    struct Step
    {
        QStringList toggles;
        QStringList added;
    };
    // The filters stay as the previous addition left them.
    const QList<Step> steps{
        {{u"Fotos einschließen"_s}, {recentClip}},
        {{u"Fotos einschließen"_s, u"Videos einschließen"_s, u"Nur Favoriten"_s}, {recentFavourite}},
        {{u"Videos einschließen"_s, u"Nur Favoriten"_s}, {recentPhoto}},
    };
    // The filters begin with photos and videos on and favourites off. Step one turns photos off
    // and adds the clip. Step two turns photos and favourites on and videos off, which leaves the
    // rated photo. Step three turns videos on and favourites off, so all three recent files match;
    // two are already there and only recentPhoto is new.
    QStringList expected = album;
    for (const Step &step : steps) {
        openQuickMenu(u"toolbarQuickMenu"_s);
        for (const QString &toggle : step.toggles) {
            QQuickItem *entry = buttonWithText(m_window, toggle);
            QVERIFY2(entry, qPrintable(toggle));
            // The state before the click is read and not assumed, because the filters carry over
            // from one step to the next.
            const bool checked = entry->property("checked").toBool();
            click(entry);
            QTRY_COMPARE_WITH_TIMEOUT(entry->property("checked").toBool(), !checked, uiTimeout);
            // Clicking a filter must leave the menu open, so several can be changed before a range
            // is chosen.
            QVERIFY(isOpen(button->findChild<QObject *>(u"quickPlaylistMenu"_s)));
        }
        openSubmenu(button, u"dateRangeMenu"_s);
        click(buttonWithText(m_window, u"Letzte 30 Tage"_s));
        // New items go to the end, so the expected list grows step by step and the album stays in
        // front.
        expected << step.added;
        waitForItems(expected);
    }
    // The last addition met the two items the earlier ones had added.
    waitForStatus(u"2 Medien waren bereits in der Playlist enthalten und wurden übersprungen."_s);
    // 4 album photos and 3 recent files make 7. Adding by date range leaves no label of its own in
    // the caption.
    QTRY_COMPARE_WITH_TIMEOUT(sidebarCaptions(0), u"7 Medien | Weihnachten 2019"_s, uiTimeout);
}

// Creates two playlists with the seasonal picker, one from holidays and one from fixed days. Later
// stages use both by the names they receive here.
void EndToEndTest::createSeasonalPlaylists()
{
    QObject *button = item(u"quickPlaylistMenu"_s);
    // Goes through the menu from the start each time, because the menu closes after a choice. The
    // picker object found after the first opening is used again for the second.
    const auto openPicker = [&] {
        openQuickMenu(u"quickPlaylistMenu"_s);
        openSubmenu(button, u"dateRangeMenu"_s);
        click(buttonWithText(m_window, u"Aus Auswahl…"_s));
    };

    openPicker();
    QObject *picker = madeChild(button, u"seasonalPicker"_s);
    QTRY_VERIFY_WITH_TIMEOUT(isOpen(picker), uiTimeout);
    // Nothing is chosen yet, so there is nothing to confirm.
    QVERIFY(!itemIn(picker, u"seasonalConfirmButton"_s)->isEnabled());
    click(itemIn(picker, u"holidaySegment"_s));
    QQuickItem *holidays = itemIn(picker, u"holidayList"_s);
    QTRY_VERIFY_WITH_TIMEOUT(holidays && holidays->isVisible(), uiTimeout);
    // Christmas Eve is the first of the three days of "Weihnachten".
    for (const auto &[key, row] : {std::pair{u"christmas"_s, 19}, std::pair{u"easterSunday"_s, 5}}) {
        // The numbers are positions in the holiday list. Scrolling there first makes sure that the
        // row's delegate exists to be found and clicked.
        QMetaObject::invokeMethod(holidays, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, listViewContain));
        click(itemIn(holidays, u"holiday-"_s + key));
        QTRY_VERIFY_WITH_TIMEOUT(itemIn(itemIn(holidays, u"holiday-"_s + key), u"checkmark"_s)->isVisible(), uiTimeout);
    }
    click(itemIn(picker, u"seasonalConfirmButton"_s));
    QTRY_VERIFY_WITH_TIMEOUT(isClosed(picker), uiTimeout);
    // Christmas was picked first, yet Easter comes first in the name: the order of the clicks does
    // not decide it.
    const QString holidayName = u"Ostersonntag, Weihnachten"_s;
    QTRY_COMPARE_WITH_TIMEOUT(textOf(itemIn(editor(), u"playlistName"_s)), holidayName, uiTimeout);
    // The list spans the Christmas and the Easter photos, in the order the editor shows them.
    waitForItems({christmas(1001), christmas(1002), christmas(1003), christmas(1004), u"Familie/Ostern/IMG_3001.jpg"_s,
                  u"Familie/Ostern/IMG_3002.jpg"_s, u"Familie/Ostern/IMG_3003.jpg"_s});
    QTRY_COMPARE_WITH_TIMEOUT(sidebarNames().value(0), holidayName, uiTimeout);
    QCOMPARE(sidebarCaptions(0), u"7 Medien | Ostersonntag, Weihnachten"_s);
    QVERIFY(!isOpen(button->findChild<QObject *>(u"noMatchAlert"_s)));
    // The subtitle names an album, and this playlist comes from a rule.
    QVERIFY(textOf(itemIn(editor(), u"editorSubtitle"_s)).isEmpty());

    openPicker();
    QTRY_VERIFY_WITH_TIMEOUT(isOpen(picker), uiTimeout);
    QQuickItem *grid = itemIn(picker, u"monthDayGrid"_s);
    for (const auto &[month, day] : {std::pair{12, 31}, std::pair{7, 14}}) {
        // The grid has one row for each month, counted from 0, so December is row 11 and July row
        // 6.
        QMetaObject::invokeMethod(grid, "positionViewAtIndex", Q_ARG(int, month - 1), Q_ARG(int, listViewBeginning));
        click(itemIn(grid, u"day-%1-%2"_s.arg(month).arg(day)));
        // Each chosen day gets a chip; waiting for it shows that the click was taken before the
        // grid scrolls on.
        QTRY_VERIFY_WITH_TIMEOUT(itemIn(picker, u"chip-%1-%2"_s.arg(month).arg(day)), uiTimeout);
    }
    QTRY_VERIFY_WITH_TIMEOUT(itemIn(picker, u"seasonalConfirmButton"_s)->isEnabled(), uiTimeout);
    // This time Return confirms the picker, after its button was clicked in the first round.
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(isClosed(picker), uiTimeout);
    const QString daysName = u"14. Juli, 31. Dez."_s;
    QTRY_COMPARE_WITH_TIMEOUT(textOf(itemIn(editor(), u"playlistName"_s)), daysName, uiTimeout);
    const QString trip = u"Reisen/Bodensee 2022/"_s;
    // The video stands among the trip's photos, between IMG_6004 and IMG_6005, so photos and
    // videos are not kept in separate groups.
    waitForItems({u"Familie/Silvester 2020/IMG_2001.jpg"_s, trip + u"IMG_6001.jpg"_s, trip + u"IMG_6002.jpg"_s,
                  trip + u"IMG_6003.jpg"_s, trip + u"IMG_6004.jpg"_s, u"Videos/VID_0001.mp4"_s,
                  trip + u"IMG_6005.jpg"_s});
    // The playlist created last stands at the top of the sidebar.
    QTRY_COMPARE_WITH_TIMEOUT(sidebarNames(), (QStringList{daysName, holidayName, u"Weihnachten bei Oma"_s}),
                              uiTimeout);
    QCOMPARE(sidebarCaptions(0), u"7 Medien | 14. Juli, 31. Dez."_s);
}

// Changes the order by mouse, by keys and through the menu, then removes items and lets the rules
// bring them back. Each expected list builds on the one before it.
void EndToEndTest::reorderSortAndRemove()
{
    selectPlaylist(u"Weihnachten bei Oma"_s);
    const QString c1 = christmas(1001), c2 = christmas(1002), c3 = christmas(1003), c4 = christmas(1004);
    waitForItems({c1, c2, c3, c4, recentClip, recentFavourite, recentPhoto});

    // Drag the first row to just below the third.
    QQuickItem *list = item(u"mediaList"_s);
    QQuickItem *first = nullptr;
    QQuickItem *third = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0));
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, third), Q_ARG(int, 2));
    QVERIFY(first && third);
    // Renders a frame so that both rows have their final positions before the points are computed.
    std::ignore = m_window->grabWindow();
    const QPoint from = centreOf(first);
    // Four fifths down the third row lies in its lower half, so the drop goes below that row and
    // not above it. In a row 50 high the point is 40 from its top.
    const QPoint to = third->mapToScene(QPointF(third->width() / 2, third->height() * 0.8)).toPoint();
    QTest::mousePress(m_window, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(m_window, from + (to - from) * step / 10);
    // The indicator shows that the moves were taken as a drag. Releasing earlier might count as a
    // mere click.
    QTRY_VERIFY_WITH_TIMEOUT(itemIn(list, u"dropIndicator"_s)->isVisible(), uiTimeout);
    QTest::mouseRelease(m_window, Qt::LeftButton, {}, to);
    waitForItems({c2, c3, c1, c4, recentClip, recentFavourite, recentPhoto});

    clickRow(0);
    QTRY_VERIFY_WITH_TIMEOUT(itemIn(editor(), u"playFromHereButton"_s)->isVisible(), uiTimeout);
    // Alt with an arrow key moves the selected item by one place. Row 0 holds c2 after the drag,
    // so c2 changes places with c3.
    QTest::keyClick(m_window, Qt::Key_Down, Qt::AltModifier);
    waitForItems({c3, c2, c1, c4, recentClip, recentFavourite, recentPhoto});
    QTest::keyClick(m_window, Qt::Key_Down, Qt::AltModifier);
    waitForItems({c3, c1, c2, c4, recentClip, recentFavourite, recentPhoto});
    QTest::keyClick(m_window, Qt::Key_Up, Qt::AltModifier);
    waitForItems({c3, c2, c1, c4, recentClip, recentFavourite, recentPhoto});
    // The selection moves with the item: down to row 1, down to row 2 and back up to row 1.
    QCOMPARE(editor()->property("editor").value<QObject *>()->property("selectedRow").toInt(), 1);

    // `entry` is the menu text to choose and `order` the complete list expected after it.
    struct Sort
    {
        QString entry;
        QStringList order;
    };
    // Every entry starts from the order the previous one left. The two that move videos keep the
    // other items as they stand, which is why the photos remain newest first in the last two
    // lists.
    const QList<Sort> sorts{
        {u"Älteste zuerst"_s, {c1, c2, c3, c4, recentFavourite, recentClip, recentPhoto}},
        {u"Neueste zuerst"_s, {recentPhoto, recentClip, recentFavourite, c4, c3, c2, c1}},
        {u"Videos ans Ende verschieben"_s, {recentPhoto, recentFavourite, c4, c3, c2, c1, recentClip}},
        {u"Videos an den Anfang verschieben"_s, {recentClip, recentPhoto, recentFavourite, c4, c3, c2, c1}},
    };
    for (const Sort &sort : sorts) {
        chooseSortEntry(sort.entry);
        waitForItems(sort.order);
        // Sorting clears the selection.
        QTRY_VERIFY_WITH_TIMEOUT(!itemIn(editor(), u"playFromHereButton"_s)->isVisible(), uiTimeout);
    }
    chooseSortEntry(u"Reihenfolge aus Album übernehmen"_s);
    // The album's photos come first in album order. The others follow in the order they had: clip,
    // photo, favourite, as the last sort left them.
    waitForItems({c1, c2, c3, c4, recentClip, recentPhoto, recentFavourite});
    waitForStatus(u"Reihenfolge aus dem Album angewendet."_s);
    // Applying it again changes nothing, and the status says so.
    chooseSortEntry(u"Reihenfolge aus Album übernehmen"_s);
    waitForStatus(u"Reihenfolge bereits identisch mit dem Album."_s);

    // Counted from 0, row 5 is recentPhoto, behind four album photos and the clip.
    clickRow(5);
    QTest::keyClick(m_window, Qt::Key_Delete);
    waitForItems({c1, c2, c3, c4, recentClip, recentFavourite});
    QTRY_COMPARE_WITH_TIMEOUT(sidebarCaptions(0), u"6 Medien | Weihnachten 2019"_s, uiTimeout);

    // The holiday playlist emptied by the menu comes back by its rule.
    selectPlaylist(u"Ostersonntag, Weihnachten"_s);
    const QStringList holidayItems{c1,
                                   c2,
                                   c3,
                                   c4,
                                   u"Familie/Ostern/IMG_3001.jpg"_s,
                                   u"Familie/Ostern/IMG_3002.jpg"_s,
                                   u"Familie/Ostern/IMG_3003.jpg"_s};
    waitForItems(holidayItems);
    // Emptying the playlist takes its items but leaves its rule, so the synchronisation below can
    // add all 7 again.
    chooseSortEntry(u"Alle Medien entfernen"_s);
    QTRY_VERIFY_WITH_TIMEOUT(itemIn(editor(), u"emptyState"_s)->isVisible(), uiTimeout);
    QCOMPARE(textOf(itemIn(itemIn(editor(), u"emptyState"_s), u"title"_s)), u"Keine Medien"_s);
    QVERIFY(!itemIn(editor(), u"sortMenuButton"_s)->isEnabled());
    click(itemIn(editor(), u"syncButton"_s));
    waitForStatus(u"Synchronisation abgeschlossen: 7 hinzugefügt, 0 entfernt."_s);
    waitForItems(holidayItems);

    // The fixed-days playlist: its photos go, the rule brings them back, then its video goes.
    selectPlaylist(u"14. Juli, 31. Dez."_s);
    const QString trip = u"Reisen/Bodensee 2022/"_s;
    // Six of the seven items are photos, so only the video remains, and the synchronisation then
    // adds 6.
    chooseSortEntry(u"Alle Fotos entfernen"_s);
    waitForItems({u"Videos/VID_0001.mp4"_s});
    click(itemIn(editor(), u"syncButton"_s));
    waitForStatus(u"Synchronisation abgeschlossen: 6 hinzugefügt, 0 entfernt."_s);
    // Only the number is checked here; the exact list follows once the items are sorted.
    QTRY_COMPARE_WITH_TIMEOUT(shownItems().size(), 7, uiTimeout);
    chooseSortEntry(u"Alle Videos entfernen"_s);
    // Sorting gives the remaining photos a known order before the whole list is compared.
    chooseSortEntry(u"Älteste zuerst"_s);
    waitForItems({u"Familie/Silvester 2020/IMG_2001.jpg"_s, trip + u"IMG_6001.jpg"_s, trip + u"IMG_6002.jpg"_s,
                  trip + u"IMG_6003.jpg"_s, trip + u"IMG_6004.jpg"_s, trip + u"IMG_6005.jpg"_s});
    // The playlist changed last stands first, so the three are now in the reverse order of their
    // use in this stage.
    QTRY_COMPARE_WITH_TIMEOUT(
        sidebarNames(),
        (QStringList{u"14. Juli, 31. Dez."_s, u"Ostersonntag, Weihnachten"_s, u"Weihnachten bei Oma"_s}), uiTimeout);
}

// Moves each setting away from the value it had. everythingIsBackAfterRestart() checks the same
// values after the restart, so a change here needs one there.
void EndToEndTest::changeEverySetting()
{
    selectPlaylist(u"Weihnachten bei Oma"_s);
    // Kept for comparison at the end, since changes to a playlist's items do move it to the top.
    const QStringList before = sidebarNames();
    click(itemIn(editor(), u"settingsButton"_s));
    QObject *sheet = editor()->findChild<QObject *>(u"settingsSheet"_s);
    QTRY_VERIFY_WITH_TIMEOUT(isOpen(sheet), uiTimeout);
    QCOMPARE(sheet->property("title").toString(), u"Einstellungen"_s);
    // Looks the control up at every use, inside the settings sheet only.
    const auto control = [&](const char *name) { return itemIn(sheet, QLatin1String(name)); };

    setSlider(control("slideDurationSlider"), 7);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(control("slideDurationText")), u"4.5 s"_s, uiTimeout);
    // Turned over from whatever state they are in. The restart expects the first switch off and
    // the second on.
    for (const char *name : {"kenBurnsSwitch", "skipLivePhotoStillSwitch"}) {
        const bool checked = control(name)->property("checked").toBool();
        click(control(name));
        QTRY_COMPARE_WITH_TIMEOUT(control(name)->property("checked").toBool(), !checked, uiTimeout);
    }
    // Fourteen steps above the minimum must read 15 s.
    setSlider(control("maxVideoDurationSlider"), 14);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(control("maxVideoDurationText")), u"15 s"_s, uiTimeout);
    // Switching the limit off and on again keeps the chosen duration.
    click(control("maxVideoDurationSwitch"));
    QTRY_VERIFY_WITH_TIMEOUT(!control("maxVideoDurationGroup")->isVisible(), uiTimeout);
    click(control("maxVideoDurationSwitch"));
    QTRY_VERIFY_WITH_TIMEOUT(control("maxVideoDurationGroup")->isVisible(), uiTimeout);
    QCOMPARE(textOf(control("maxVideoDurationText")), u"15 s"_s);
    click(control("soundSwitch"));
    QTRY_VERIFY_WITH_TIMEOUT(!control("soundSwitch")->property("checked").toBool(), uiTimeout);

    // Opens the combo box, picks the option by its text and waits until the box shows it. The
    // options count as buttons, so buttonWithText() finds them in the open list.
    const auto choose = [&](const char *box, const QString &option) {
        click(control(box));
        QTRY_VERIFY_WITH_TIMEOUT(buttonWithText(m_window, option), uiTimeout);
        click(buttonWithText(m_window, option));
        QTRY_COMPARE_WITH_TIMEOUT(control(box)->property("displayText").toString(), option, uiTimeout);
    };
    choose("transitionPicker", u"Schieben links"_s);

    // The threshold slider is visible only with travel information on, so the switch comes first.
    click(control("travelInfoSwitch"));
    QTRY_VERIFY_WITH_TIMEOUT(control("travelInfoGroup")->isVisible(), uiTimeout);
    setSlider(control("travelInfoThresholdSlider"), 5);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(control("travelInfoThresholdText")), u"3.0 km"_s, uiTimeout);
    // With shuffling on, the first item of the show is not known in advance, and playAndStop()
    // therefore asks the player for it.
    click(control("shuffleSwitch"));
    QTRY_VERIFY_WITH_TIMEOUT(control("shuffleSwitch")->property("checked").toBool(), uiTimeout);
    choose("repeatPicker", u"Aus"_s);

    click(itemIn(sheet, u"settingsDoneButton"_s));
    QTRY_VERIFY_WITH_TIMEOUT(isClosed(sheet), uiTimeout);
    // Settings do not move the playlist in the sidebar.
    QCOMPARE(sidebarNames(), before);
}

// Changes files on disk while the application runs and then synchronises the album playlist with
// the result.
void EndToEndTest::resyncAfterLibraryChanges()
{
    selectPlaylist(u"Weihnachten bei Oma"_s);
    const QDir root(m_library);
    QVERIFY(QFile::remove(root.filePath(christmas(1003))));
    // The new photo arrives whole, as a file moved in from elsewhere on the disk.
    const QString outside = QDir(m_library).absoluteFilePath(u"../IMG_1005.jpg"_s);
    // Dated 26 December 2019, the new photo comes last in the album. It also matches the Christmas
    // rule, which the last stage relies on.
    QVERIFY(media::writeJpeg(outside, QSize(1200, 900), takenAt(QDateTime(QDate(2019, 12, 26), QTime(18, 0)))).ok());
    QVERIFY(QFile::rename(outside, root.filePath(christmas(1005))));
    // The library notices both changes on its own.
    QTRY_VERIFY_WITH_TIMEOUT(m_app->library.fetchAssets({christmas(1005)}).size() == 1
                                 && m_app->library.fetchAssets({christmas(1003)}).isEmpty(),
                             longTimeout);

    click(itemIn(editor(), u"syncButton"_s));
    // The playlist held 6 items. IMG_1003 is gone from the disk, and the clip and the favourite do
    // not belong to the album, which makes 3 removed; IMG_1005 is the 1 added.
    waitForStatus(u"Synchronisation abgeschlossen: 1 hinzugefügt, 3 entfernt. Reihenfolge aus dem Album übernommen."_s);
    waitForItems({christmas(1001), christmas(1002), christmas(1004), christmas(1005)});
    // Unlike a change of settings, the synchronisation moves the playlist to the top.
    QTRY_COMPARE_WITH_TIMEOUT(sidebarNames().value(0), u"Weihnachten bei Oma"_s, uiTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(sidebarCaptions(0), u"4 Medien | Weihnachten 2019"_s, uiTimeout);
}

void EndToEndTest::playAndStop()
{
    selectPlaylist(u"Weihnachten bei Oma"_s);
    // A QPointer becomes null when the player window is destroyed, so the checks below can test it
    // at any time.
    QPointer<QQuickWindow> player;
    // Used only while the player window is open, and not after Escape.
    SlideshowPlayerViewModel *viewModel = nullptr;
    bool openedWithTitleFrame = false;
    // Ties the connection to this function. Declared after the variables the lambda refers to, it
    // is destroyed before them, and the connection ends with it.
    const QObject receiver;
    connect(m_app->players.get(), &PlayerWindows::opened, &receiver,
            [&](QQuickWindow *window, SlideshowPlayerViewModel *model) {
                player = window;
                viewModel = model;
                // Read inside the signal, because the title frame may have passed by the time the
                // test looks again.
                openedWithTitleFrame = model->showTitleFrame();
            });
    // Set up before playing starts, so the count covers the whole life of the player window.
    QSignalSpy closed(m_app->players.get(), &PlayerWindows::closed);
    click(itemIn(editor(), u"playButton"_s));
    QTRY_VERIFY_WITH_TIMEOUT(player, uiTimeout);
    QVERIFY(openedWithTitleFrame);
    QVERIFY(QTest::qWaitForWindowExposed(player));
    QVERIFY(player->windowStates() & Qt::WindowFullScreen);
    // With travel information on and located photos the show opens on the travel title frame,
    // which fades in and stays for seconds.
    const auto travelTitle = [&] {
        // Gives an empty text as long as the window or its title frame is missing or hidden, so
        // the wait below simply tries again.
        const QQuickItem *frame = player ? findItem(player->contentItem(), u"travelTitleFrameView"_s) : nullptr;
        return frame && frame->isVisible() ? frame->property("title").toString() : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(travelTitle(), u"Weihnachten bei Oma"_s, uiTimeout);

    // The title frame gives way to the first item of the show.
    QTRY_VERIFY_WITH_TIMEOUT(!viewModel->showTitleFrame() && viewModel->engine()->currentItem()
                                 && !viewModel->currentImage().isNull(),
                             longTimeout);
    // Copied before Escape, since the engine and its current item may not outlast the window.
    const QUuid shown = viewModel->engine()->currentItem()->id();
    QTest::keyClick(player, Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, uiTimeout);

    // Back in the editor, the item that was on screen when the show ended is selected. The
    // property holds its id without braces, so the id is written the same way.
    QTRY_COMPARE_WITH_TIMEOUT(editor()->property("editor").value<QObject *>()->property("selectedItemId").toString(),
                              shown.toString(QUuid::WithoutBraces), uiTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(itemIn(editor(), u"playFromHereButton"_s)->isVisible(), uiTimeout);
    // Follows the selection to its row, so the highlight in the list is checked as well as the
    // stored id.
    const int row = editor()->property("editor").value<QObject *>()->property("selectedRow").toInt();
    QQuickItem *delegate = nullptr;
    QMetaObject::invokeMethod(item(u"mediaList"_s), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, delegate),
                              Q_ARG(int, row));
    QVERIFY(delegate && delegate->property("selected").toBool());
}

// Closes and rebuilds the application over the same store and checks names, order, items, settings
// and rules against what the earlier stages left.
void EndToEndTest::everythingIsBackAfterRestart()
{
    stopApp();
    startApp();

    QTRY_COMPARE_WITH_TIMEOUT(
        sidebarNames(),
        (QStringList{u"Weihnachten bei Oma"_s, u"14. Juli, 31. Dez."_s, u"Ostersonntag, Weihnachten"_s}), uiTimeout);
    QCOMPARE(sidebarCaptions(0), u"4 Medien | Weihnachten 2019"_s);
    // Six, because the video was removed from this playlist before the restart.
    QCOMPARE(sidebarCaptions(1), u"6 Medien | 14. Juli, 31. Dez."_s);
    // Still seven: the playlist keeps the photo that was deleted from the disk until it is
    // synchronised.
    QCOMPARE(sidebarCaptions(2), u"7 Medien | Ostersonntag, Weihnachten"_s);

    selectPlaylist(u"Weihnachten bei Oma"_s);
    waitForItems({christmas(1001), christmas(1002), christmas(1004), christmas(1005)});
    QCOMPARE(textOf(itemIn(editor(), u"editorSubtitle"_s)), u"Album: Weihnachten 2019"_s);
    click(itemIn(editor(), u"settingsButton"_s));
    QObject *sheet = editor()->findChild<QObject *>(u"settingsSheet"_s);
    QTRY_VERIFY_WITH_TIMEOUT(isOpen(sheet), uiTimeout);
    const auto control = [&](const char *name) { return itemIn(sheet, QLatin1String(name)); };
    // The texts come from the setSlider() calls in changeEverySetting().
    QCOMPARE(textOf(control("slideDurationText")), u"4.5 s"_s);
    QCOMPARE(textOf(control("maxVideoDurationText")), u"15 s"_s);
    QCOMPARE(textOf(control("travelInfoThresholdText")), u"3.0 km"_s);
    QCOMPARE(control("transitionPicker")->property("displayText").toString(), u"Schieben links"_s);
    QCOMPARE(control("repeatPicker")->property("displayText").toString(), u"Aus"_s);
    // The state each switch was left in. The duration limit is on because it was switched off and
    // on again.
    const QList<std::pair<const char *, bool>> switches{
        {"kenBurnsSwitch", false}, {"skipLivePhotoStillSwitch", true}, {"maxVideoDurationSwitch", true},
        {"soundSwitch", false},    {"travelInfoSwitch", true},         {"shuffleSwitch", true},
    };
    // The switch's name is the failure message, so a wrong one can be told from the others.
    for (const auto &[name, checked] : switches)
        QVERIFY2(control(name)->property("checked").toBool() == checked, name);
    click(itemIn(sheet, u"settingsDoneButton"_s));
    QTRY_VERIFY_WITH_TIMEOUT(isClosed(sheet), uiTimeout);

    selectPlaylist(u"14. Juli, 31. Dez."_s);
    const QString trip = u"Reisen/Bodensee 2022/"_s;
    waitForItems({u"Familie/Silvester 2020/IMG_2001.jpg"_s, trip + u"IMG_6001.jpg"_s, trip + u"IMG_6002.jpg"_s,
                  trip + u"IMG_6003.jpg"_s, trip + u"IMG_6004.jpg"_s, trip + u"IMG_6005.jpg"_s});
    QVERIFY(textOf(itemIn(editor(), u"editorSubtitle"_s)).isEmpty());
    // Its rule survived: synchronising brings its video back.
    click(itemIn(editor(), u"syncButton"_s));
    waitForStatus(u"Synchronisation abgeschlossen: 1 hinzugefügt, 0 entfernt."_s);

    selectPlaylist(u"Ostersonntag, Weihnachten"_s);
    // IMG_1003 is still listed and IMG_1005 is not, as nothing has synchronised this playlist
    // since the files changed.
    waitForItems({christmas(1001), christmas(1002), christmas(1003), christmas(1004), u"Familie/Ostern/IMG_3001.jpg"_s,
                  u"Familie/Ostern/IMG_3002.jpg"_s, u"Familie/Ostern/IMG_3003.jpg"_s});
    // The rule meets the library as it is now: the deleted photo goes, the new Boxing Day one comes.
    click(itemIn(editor(), u"syncButton"_s));
    waitForStatus(u"Synchronisation abgeschlossen: 1 hinzugefügt, 1 entfernt."_s);
}

// The class is declared in this source file, so the code that moc generates for it has to be
// included here as well, below the class.
TAVRINO_GUI_TEST_MAIN(EndToEndTest)
#include "tst_endtoend.moc"
