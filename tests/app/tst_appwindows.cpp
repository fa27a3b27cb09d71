// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeFolderChooser.h"
#include "app/frame/MainWindowPlacement.h"
#include "app/frame/WindowManager.h"
#include "app/gate/PhotosAuthorizationService.h"
#include "app/playerwindow/PlaybackNotifications.h"
#include "app/startup/QtTranslations.h"
#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "platform/photos/FolderPhotoLibrary.h"
#include "platform/system/Clock.h"
#include "support/FakePhotoLibrary.h"
#include "support/FakeUpdater.h"
#include "support/FileSizeLimit.h"
#include "support/MediaFixtures.h"
#include "support/QuickItemSearch.h"
#include "support/TemporaryStore.h"
#include "support/TestEnvironment.h"

#include <QDesktopServices>
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <optional>

// Opens the application's real QML windows over a temporary store and checks them from outside, by
// clicks, keys, object names and shown texts. A test builds a Frame, opens windows through its
// WindowManager and then compares window state, the model or what the fakes recorded. The photo
// library is either a fake or a real folder in a temporary directory, and where delays matter the
// test advances a fake clock instead of waiting. Settings and the playback notifications are
// shared by the whole process, so init() resets both before each test. The QML module is linked in
// statically, which is why its plugin is imported here.
Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrino;
using tavrino::test::itemWithText;

namespace {

// The application frame over a temporary store, a fake updater and a scripted folder chooser;
// the photo library is the test's, the application's information this build's unless given.
struct Frame
{
    // The default options leave the choice of saving to the test; a test that needs autosave
    // passes its own options. The library is only referred to, so it has to outlive the frame.
    explicit Frame(PhotoLibrary &library, ModelContext::Options options = test::TemporaryStore::manualSaving(),
                   const QVariantMap &info = AppMetadata::mainBundleInfo())
        : store(ModelSchema::schema(), options)
    {
        // The engine must know this path before the WindowManager loads any QML from it, or the
        // module's types are not found.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        windows = std::make_unique<WindowManager>(
            WindowManager::Dependencies{engine, store.context(), library, updater, chooser, AppMetadata::load(info)});
    }

    // The order of the members matters: they are built from top to bottom and destroyed in
    // reverse, so the windows go first, while the engine, store, updater and chooser they were
    // given still exist.
    test::TemporaryStore store;
    QQmlEngine engine;
    test::FakeUpdater updater;
    test::FakeFolderChooser chooser;
    // Held by pointer because it is made only after the engine is set up, and so that a test can
    // end the frame early with reset().
    std::unique_ptr<WindowManager> windows;
};

// A fake photo library on a fake clock, with the access it is given or the fake's default.
struct FakeLibrary
{
    // Without a status the setter is not called at all, so the library keeps the access it starts
    // with.
    explicit FakeLibrary(std::optional<AuthorizationStatus> status)
    {
        if (status)
            library.setAuthorizationStatus(*status);
    }

    // The scheduler is built on the clock and the library on the scheduler, so these three must
    // stay in this order.
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    FakePhotoLibrary library{scheduler};
};

// The frame over a fake library, made once the library has its access.
struct FakeLibraryFrame : FakeLibrary
{
    // The library is a base class and not a member because bases are complete before members are
    // built: by the time the frame is made, the access has been set, and the windows never see an
    // earlier one.
    explicit FakeLibraryFrame(std::optional<AuthorizationStatus> status = std::nullopt) : FakeLibrary(status) {}

    Frame frame{library};
};

// Looks an object up by its object name. Menu actions and dialogs are no QQuickItem, so they need
// find<QObject>; with a type that does not fit the result is null, just as when the name is
// missing.
template <class T = QQuickItem>
T *find(QQuickWindow *window, const char *name)
{
    // findChild() searches only below the window, so the window's own name has to be compared
    // separately.
    if (window->objectName() == QLatin1String(name))
        return qobject_cast<T *>(window);
    return window->findChild<T *>(QLatin1String(name));
}

// Gives an empty string while the view or its child does not exist, so QTRY_COMPARE can poll it
// until a screen has loaded. An empty result therefore does not tell a missing item from one
// without text.
QString textOf(QQuickWindow *window, const char *viewName, const char *childName)
{
    auto *view = find(window, viewName);
    if (!view)
        return {};
    auto *child = view->findChild<QObject *>(QLatin1String(childName));
    return child ? child->property("text").toString() : QString();
}

// Clicks the middle of an item with a real mouse event. A failed check here returns from this
// helper only: the test counts as failed, but the caller goes on with its next line.
void click(QQuickItem *item)
{
    QVERIFY(item);
    // A new item may not have been laid out yet. With a width of 0 the computed centre would lie
    // on its left edge and the click could miss it.
    QTRY_VERIFY(item->isVisible() && item->width() > 0);
    // The event needs window coordinates: an unscaled item of 200×40 at (10, 20) in the scene has
    // its centre at (100, 20) locally and is clicked at (110, 40).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
}

// Reads the names from the list's model, not from its rows. A change in the model shows here at
// once, whereas shownNames() lags until the view has updated its delegates.
QStringList listedNames(QQuickWindow *window)
{
    auto *list = find(window, "playlistList");
    QStringList names;
    if (!list)
        return names;
    auto *model = list->property("model").value<QAbstractItemModel *>();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

// The names the sidebar's rows show, top to bottom; only the highlighted rows' when asked.
QStringList rowNames(QQuickWindow *window, bool highlightedOnly)
{
    auto *list = find(window, "playlistList");
    QStringList names;
    // A missing list gives no names instead of a crash, so callers can poll while the window is
    // still loading.
    for (int row = 0; list && row < list->property("count").toInt(); ++row) {
        QQuickItem *delegate = nullptr;
        // The list view is reached through its meta-object, so its method is called by name. It
        // leaves a null delegate for a row the view has not created an item for.
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, delegate), Q_ARG(int, row));
        // A row without a delegate cannot be highlighted, so it is left out here.
        if (highlightedOnly && !(delegate && delegate->property("highlighted").toBool()))
            continue;
        // When all rows are asked for, one without a delegate adds an empty name. The result then
        // keeps one entry per row and does not compare equal to the expected names until the
        // delegates exist.
        names << (delegate ? delegate->property("text").toString() : QString());
    }
    return names;
}

QStringList shownNames(QQuickWindow *window)
{
    return rowNames(window, false);
}

QStringList highlightedNames(QQuickWindow *window)
{
    return rowNames(window, true);
}

// Opens a main window and gives it time to become active, since shortcuts reach the active window.
// Returns null if no window could be opened.
QQuickWindow *openActive(Frame &frame)
{
    QQuickWindow *window = frame.windows->openMainWindow();
    // Not becoming active is no failure here; the result is stored only because the call's return
    // value must not be ignored. Tests that depend on it fail at their own check.
    if (window) [[maybe_unused]]
        const bool active = QTest::qWaitForWindowActive(window);
    return window;
}

// Stands in for the browser and the mail program.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // From here on QDesktopServices::openUrl() calls the slot for these schemes, for the whole
    // process, and no outside program starts.
    explicit UrlRecorder(const QStringList &schemes) : m_schemes(schemes)
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // The handlers must be removed before the object is gone, or a later openUrl() would call into
    // a destroyed recorder.
    ~UrlRecorder() override
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> opened;

public slots:
    // Found by the name passed to setUrlHandler(), so it has to remain a slot of this name that
    // takes one QUrl.
    void open(const QUrl &url) { opened.append(url); }

private:
    QStringList m_schemes;
};

// Screenshots for the README, written only when the developer asks for them.
void saveScreenshot(QQuickWindow *window, const QString &name)
{
    // Without the variable the function returns before the wait, so normal runs lose no time. The
    // folder has to exist already, as it is not created here.
    const QString folder = qEnvironmentVariable("TAVRINO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    // Lets the event loop run so that pending layout and drawing are done before the window is
    // grabbed.
    QTest::qWait(50);
    window->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

// Qt Test runs each private slot as a test and takes the rows for it from the slot of the same
// name with _data at its end. init() runs before every row, not just once per test.
class AppWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void gateOpensLibraryAfterChoosingFolder();
    void vanishedLibraryShowsNotFoundScreen();
    void libraryDisappearingWhileRunningIsReported();
    void fileMenuChoosesAnotherLibraryFolder_data();
    void fileMenuChoosesAnotherLibraryFolder();
    void windowsShareLivePlaylistsWithOwnSelection();
    void everyMainWindowTellsWhileSavesKeepFailing();
    void highlightStaysOnSelectionWhenListResorts_data();
    void highlightStaysOnSelectionWhenListResorts();
    void menuShortcutsPostOneNotification_data();
    void menuShortcutsPostOneNotification();
    void spaceStillTypesIntoTextFields();
    void menuEntriesShowTheirShortcuts_data();
    void menuEntriesShowTheirShortcuts();
    void windowCommandsOpenAndClose();
    void closingTheFrameClosesEveryMainWindow();
    void placementFitsTheScreens_data();
    void placementFitsTheScreens();
    void mainWindowReopensWhereItWas();
    void updateControlsFollowUpdater();
    void updaterDialogShowsOutcome();
    void aboutWindowOpensLinksInBrowser_data();
    void aboutWindowOpensLinksInBrowser();

private:
    // Qt's own texts in German, as the program has them: the menus spell their keys with them.
    QtTranslations m_qtTexts;
};

void AppWindowsTest::init()
{
    // What an earlier test stored, such as the chosen folder or a window's place, would otherwise
    // decide which screen or size the next one starts with.
    QSettings().clear();
    // Without arguments this cuts every connection to the shared object's signals, so nothing
    // connected in an earlier test reacts to notifications of the next one.
    PlaybackNotifications::instance().disconnect();
}

// Plays two runs of the program: in the first the folder is chosen at the gate, in the second it
// has to be known without asking.
void AppWindowsTest::gateOpensLibraryAfterChoosingFolder()
{
    QTemporaryDir pictures;
    test::FixtureTree tree(pictures.path() + QStringLiteral("/Mediathek"));
    tree.photo(QStringLiteral("Urlaub/IMG_0001.jpg"));
    {
        // The block ends the first run: frame and library are destroyed before the second library
        // is made, so only stored settings can carry the folder over.
        FolderPhotoLibrary library(Scheduler::system(), Clock::system());
        Frame frame(library);
        QQuickWindow *window = openActive(frame);
        QVERIFY(window);
        QTRY_COMPARE(textOf(window, "photosPermissionView", "title"), QStringLiteral("Fotozugriff benötigt"));
        saveScreenshot(window, QStringLiteral("gate"));

        // The answer has to be set before the click, because the click is what asks the chooser.
        frame.chooser.answer = tree.root();
        click(find(window, "actionButton"));

        QTRY_VERIFY(find(window, "rootNavigationView"));
        QCOMPARE(textOf(window, "playerPlaceholderView", "title"), QStringLiteral("Keine Playlist ausgewählt"));
        QCOMPARE(frame.chooser.askedWith.size(), 1);
        // The main view may appear while the folder is still being read, so the state is waited
        // for separately.
        QTRY_VERIFY(library.state() == LibraryState::ready);
    }
    FolderPhotoLibrary relaunched(Scheduler::system(), Clock::system());
    Frame frame(relaunched);
    QQuickWindow *window = openActive(frame);
    QTRY_VERIFY(find(window, "rootNavigationView"));
    QVERIFY(!find(window, "photosPermissionView"));
    // The folder must come from the settings; a second question would mean that it had not been
    // remembered.
    QVERIFY(frame.chooser.askedWith.isEmpty());
}

void AppWindowsTest::vanishedLibraryShowsNotFoundScreen()
{
    auto pictures = std::make_unique<QTemporaryDir>();
    // A copy of the path, since the expected text needs it after the directory object is gone.
    const QString root = pictures->path();
    {
        // This first library serves only to store the folder as the chosen one, as an earlier run
        // of the program would have done.
        FolderPhotoLibrary library(Scheduler::system(), Clock::system());
        QCOMPARE(library.setLibraryRoot(root), AuthorizationStatus::authorized);
    }
    // Deletes the directory from disk between the two runs, so the stored path now leads nowhere.
    pictures.reset();

    FolderPhotoLibrary library(Scheduler::system(), Clock::system());
    Frame frame(library);
    QQuickWindow *window = openActive(frame);
    QTRY_COMPARE(textOf(window, "photosPermissionView", "title"), u"Mediathek nicht gefunden"_s);
    QCOMPARE(textOf(window, "photosPermissionView", "actionButton"), u"Anderen Ordner wählen …"_s);
    QCOMPARE(textOf(window, "photosPermissionView", "description"),
             u"Der Mediathek-Ordner „%1“ wurde nicht gefunden. Tavrino macht von selbst weiter, sobald er wieder da "
             u"ist."_s.arg(root));

    // An empty folder is enough to leave the gate: it has to exist, not to hold pictures.
    QTemporaryDir replacement;
    frame.chooser.answer = replacement.path();
    click(find(window, "actionButton"));
    QTRY_VERIFY(find(window, "rootNavigationView"));
}

void AppWindowsTest::libraryDisappearingWhileRunningIsReported()
{
    QTemporaryDir pictures;
    const QString root = pictures.path() + u"/Mediathek"_s;
    const QString away = pictures.path() + u"/Woanders"_s;
    test::FixtureTree tree(root);
    tree.photo(QStringLiteral("IMG_0001.jpg"));
    // With a fake clock the library's repeated search for a missing folder runs only when the test
    // advances the time, so the missing state cannot end by itself between the checks.
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    FolderPhotoLibrary library(scheduler, clock);
    library.setLibraryRoot(root);
    Frame frame(library);
    QQuickWindow *window = openActive(frame);
    QTRY_VERIFY(find(window, "rootNavigationView"));
    QTRY_VERIFY(library.state() == LibraryState::ready);

    // Renaming takes the folder away without touching its contents, so the same photo can be found
    // again after it is renamed back.
    QVERIFY(QDir().rename(root, away));
    // Asks for the scan directly instead of relying on the file system to report the change.
    library.rescan();

    // As at start: the gate's screen for a missing folder, with the chooser.
    QTRY_COMPARE(textOf(window, "photosPermissionView", "title"), u"Mediathek nicht gefunden"_s);
    QCOMPARE(textOf(window, "photosPermissionView", "actionButton"), u"Anderen Ordner wählen …"_s);
    QVERIFY(!find(window, "rootNavigationView"));
    QVERIFY(frame.windows->libraryStatus()->isUnavailable());

    QVERIFY(QDir().rename(away, root));
    // One interval is enough for the next look at the folder. It is read from the default options,
    // which the library here was made with, so the test follows a changed default.
    scheduler.advance(FolderPhotoLibrary::Options{}.missingRootProbeInterval);
    QTRY_VERIFY(find(window, "rootNavigationView"));
    QTRY_VERIFY(library.state() == LibraryState::ready);
    // Being ready again is not enough: the folder's contents must be known again as well.
    QVERIFY(library.assetExists(QStringLiteral("IMG_0001.jpg")));
}

void AppWindowsTest::fileMenuChoosesAnotherLibraryFolder_data()
{
    QTest::addColumn<QString>("answer");

    QTest::newRow("folder chosen") << "chosen";
    QTest::newRow("cancelled") << "cancelled";
    // The library screens say why, as the permission screen does under its button.
    QTest::newRow("dialog cannot open") << "failed";
}

void AppWindowsTest::fileMenuChoosesAnotherLibraryFolder()
{
    QFETCH(QString, answer);
    // The cancelled row sets neither an answer nor a failure on the chooser, so it tests what
    // happens when no folder comes back.
    const bool chooses = answer == u"chosen";
    QTemporaryDir pictures;
    test::FixtureTree first(pictures.path() + u"/Erste"_s);
    first.photo(u"Urlaub/a.jpg"_s);
    test::FixtureTree second(pictures.path() + u"/Zweite"_s);
    second.photo(u"Familie/b.jpg"_s);
    FolderPhotoLibrary library(Scheduler::system(), Clock::system());
    library.setLibraryRoot(first.root());
    Frame frame(library);
    QQuickWindow *window = openActive(frame);
    QTRY_VERIFY(find(window, "rootNavigationView"));
    QTRY_VERIFY(library.state() == LibraryState::ready);
    // Looked up as a plain QObject, because a menu action is not a visual item. It is triggered
    // directly below, without opening the menu.
    auto *action = find<QObject>(window, "chooseLibraryFolderAction");
    QVERIFY(action);
    QCOMPARE(action->property("text").toString(), u"Mediathek-Ordner wählen …"_s);
    if (chooses)
        frame.chooser.answer = second.root();
    if (answer == u"failed")
        frame.chooser.failure = u"Der Dialog zur Ordnerwahl konnte nicht geöffnet werden."_s;
    // The dialog object exists from the start and is only hidden, so its visible property can be
    // checked before and after.
    auto *error = find<QObject>(window, "libraryFolderError");
    QVERIFY(error);
    QVERIFY(!error->property("visible").toBool());

    QVERIFY(QMetaObject::invokeMethod(action, "trigger"));

    // The library in use shows selected in the folder that holds it.
    QTRY_COMPARE(frame.chooser.askedWith, QStringList{pictures.path()});
    QCOMPARE(frame.chooser.selectedWith, QStringList{first.root()});
    // Only a chosen folder may change anything. After a cancel or a failure both the root in use
    // and the stored choice must still be the first folder.
    const QString root = chooses ? second.root() : first.root();
    QCOMPARE(library.libraryRoot(), root);
    QCOMPARE(library.chosenLibraryRoot(), root);
    QTRY_VERIFY(library.state() == LibraryState::ready);
    // The two trees hold different files, so this shows that the contents belong to the expected
    // root and not just the path.
    QVERIFY(library.assetExists(chooses ? u"Familie/b.jpg"_s : u"Urlaub/a.jpg"_s));
    QVERIFY(find(window, "rootNavigationView"));
    // For the other two rows this expects the dialog to stay hidden, as cancelling is not an
    // error.
    QTRY_COMPARE(error->property("visible").toBool(), answer == u"failed");
    if (answer != u"failed")
        return;
    QCOMPARE(textOf(window, "rootNavigationView", "libraryFolderErrorText"), frame.chooser.failure);
    QVERIFY(QMetaObject::invokeMethod(error, "accept"));
    QTRY_VERIFY(!error->property("visible").toBool());
    // Once the dialog has been accepted, no error text may be left in the service that the
    // permission screen also uses.
    QCOMPARE(window->property("authService").value<PhotosAuthorizationService *>()->errorText(), QString());
}

// The disk fills while two main windows are open: a new and a renamed playlist cannot be
// saved. Both windows say so once the retry failed too, and stop saying so by themselves once a
// save succeeds.
void AppWindowsTest::everyMainWindowTellsWhileSavesKeepFailing()
{
    // The frame is put together by hand here because FakeLibraryFrame has no way to pass options
    // for the store.
    FakeLibrary fake(AuthorizationStatus::authorized);
    ModelContext::Options options;
    options.writeOnWorker = true;
    Frame frame(fake.library, options);
    ModelContext &context = frame.store.context();
    auto *trip = new Playlist(u"Reise"_s, {}, frame.store.clock);
    context.insert(trip);
    // The first playlist is saved while there is still room, so that the later change to it is a
    // rename of a stored row and not a second insert.
    QVERIFY(context.save().succeeded());
    const QList<QQuickWindow *> windows{openActive(frame), openActive(frame)};
    // Counts the windows that really show the banner, from 0 to 2. The height is checked too, as a
    // banner can be visible in name and still be folded to nothing.
    auto bannersShown = [&] {
        int shown = 0;
        for (QQuickWindow *window : windows) {
            auto *banner = find(window, "saveFailureBanner");
            shown += banner && banner->isVisible() && banner->height() > 0 ? 1 : 0;
        }
        return shown;
    };
    for (QQuickWindow *window : windows)
        QTRY_VERIFY(find(window, "rootNavigationView"));
    QCOMPARE(bannersShown(), 0);
    // Made after the first save, so both counts start at 0 and contain only what happens from here
    // on.
    QSignalSpy failed(&context, &ModelContext::saveFailed);
    QSignalSpy saved(&context, &ModelContext::saved);

    // From here on the database file cannot grow, which makes saving fail as on a full disk until
    // lift() is called.
    test::FileSizeLimit full;
    context.insert(new Playlist(u"Neu"_s, {}, frame.store.clock));
    trip->setName(u"Reise 2"_s);
    // The whole course in fake time: after the autosave delay there is 1 failure and no banner,
    // after one retry delay 2 failures and 2 banners, and after room is made and another retry
    // delay 1 save and no banner.
    frame.store.scheduler.advance(options.autosaveDelay);
    QTRY_COMPARE(failed.count(), 1);
    // A single failure stays silent, since the retry may still succeed.
    QCOMPARE(bannersShown(), 0);

    frame.store.scheduler.advance(options.retryDelay);
    QTRY_COMPARE(failed.count(), 2);
    QTRY_COMPARE(bannersShown(), 2);
    for (QQuickWindow *window : windows) {
        QCOMPARE(textOf(window, "saveFailureBanner", "saveFailureText"),
                 u"Änderungen können nicht gespeichert werden: Die Datenbankdatei hat die vom System "
                 "erlaubte Größe erreicht. Tavrino versucht es weiter."_s);
    }

    // Room again: the notice stays until the next save has succeeded.
    full.lift();
    saveScreenshot(windows.first(), u"save-failure"_s);
    QCOMPARE(bannersShown(), 2);
    frame.store.scheduler.advance(options.retryDelay);
    QTRY_COMPARE(saved.count(), 1);
    QCOMPARE(bannersShown(), 0);
    QVERIFY(!context.hasChanges());
    // Read from the database itself, not from the objects in memory: both the new and the renamed
    // playlist must have arrived in the file.
    QCOMPARE(frame.store.queryText(u"SELECT group_concat(name, ', ') FROM (SELECT name FROM Playlist ORDER BY name)"_s),
             u"Neu, Reise 2"_s);
}

void AppWindowsTest::windowsShareLivePlaylistsWithOwnSelection()
{
    FakeLibraryFrame fake(AuthorizationStatus::authorized);
    Frame &frame = fake.frame;
    ModelContext &context = frame.store.context();
    // Adds a playlist and then moves the clock on by a minute, so no two share a time and their
    // order is definite: Urlaub at 0, Garten at 1 and Winter at 2 minutes are listed as Winter,
    // Garten, Urlaub.
    auto add = [&](const QString &name) {
        auto *playlist = new Playlist(name, {}, frame.store.clock);
        context.insert(playlist);
        frame.store.clock.advance(1min);
        return playlist;
    };
    Playlist *urlaub = add(QStringLiteral("Urlaub 2024"));
    add(QStringLiteral("Garten"));
    QQuickWindow *first = openActive(frame);
    QQuickWindow *second = openActive(frame);
    QTRY_COMPARE(listedNames(first), (QStringList{QStringLiteral("Garten"), QStringLiteral("Urlaub 2024")}));
    QCOMPARE(listedNames(second), listedNames(first));

    add(QStringLiteral("Winter"));
    // Compared without waiting: the models of both windows must follow the shared context at once.
    QCOMPARE(listedNames(second).first(), QStringLiteral("Winter"));
    // The tags are part of the name and must reach the model, the sidebar and the detail view
    // unchanged.
    urlaub->setName(QStringLiteral("Sommer <b>2024</b>"));
    // The clock stands at 3 minutes by now, later than Winter's 2, so the renamed playlist moves
    // to the top.
    urlaub->setUpdatedAt(frame.store.clock.now());
    QCOMPARE(listedNames(first).first(), QStringLiteral("Sommer <b>2024</b>"));
    QCOMPARE(listedNames(second), listedNames(first));
    // The rows are updated later than the model, so these comparisons have to wait.
    QTRY_COMPARE(shownNames(first), listedNames(first));
    QTRY_COMPARE(shownNames(second), listedNames(first));

    auto *list = find(first, "playlistList");
    QTRY_VERIFY(list->property("count").toInt() == 3);
    QQuickItem *row = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, 0));
    click(row);
    QTRY_COMPARE(textOf(first, "playlistDetail", "playlistName"), QStringLiteral("Sommer <b>2024</b>"));
    // The click in the first window must not select anything in the second.
    QVERIFY(find(second, "playerPlaceholderView"));
    saveScreenshot(first, QStringLiteral("main-window"));

    // Removing the selected playlist must bring the first window back to its placeholder instead
    // of leaving the detail view on an object that is gone.
    context.remove(urlaub);
    QTRY_VERIFY(find(first, "playerPlaceholderView"));
}

void AppWindowsTest::highlightStaysOnSelectionWhenListResorts_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("moved");
    // How far the moved playlist's time is set back from now: 0 makes it the newest and puts it on
    // top, 1 makes it older than the others and puts it at the bottom.
    QTest::addColumn<int>("yearsBack");
    QTest::addColumn<QString>("order");

    // The sidebar starts as Winter, Garten, Urlaub (most recently changed first).
    QTest::newRow("another playlist moves above") << "Garten"
                                                  << "Urlaub" << 0 << "Urlaub Winter Garten";
    QTest::newRow("another playlist moves below") << "Garten"
                                                  << "Winter" << 1 << "Garten Urlaub Winter";
    QTest::newRow("selected playlist moves to the top") << "Urlaub"
                                                        << "Urlaub" << 0 << "Urlaub Winter Garten";
    QTest::newRow("selected playlist moves to the bottom") << "Winter"
                                                           << "Winter" << 1 << "Garten Urlaub Winter";
}

// The highlight has to follow the playlist, not the row number. With Garten selected in row 1,
// moving Urlaub to the top pushes Garten to row 2, and the highlight must be found there.
void AppWindowsTest::highlightStaysOnSelectionWhenListResorts()
{
    QFETCH(QString, selected);
    QFETCH(QString, moved);
    QFETCH(int, yearsBack);
    QFETCH(QString, order);
    FakeLibraryFrame fake(AuthorizationStatus::authorized);
    Frame &frame = fake.frame;
    QHash<QString, Playlist *> playlists;
    for (const QString &name : {QStringLiteral("Urlaub"), QStringLiteral("Garten"), QStringLiteral("Winter")}) {
        playlists.insert(name, new Playlist(name, {}, frame.store.clock));
        frame.store.context().insert(playlists.value(name));
        // The steps give the three playlists different times, and now is later than all of them
        // when one is moved.
        frame.store.clock.advance(1min);
    }
    QQuickWindow *window = openActive(frame);
    QTRY_COMPARE(shownNames(window),
                 (QStringList{QStringLiteral("Winter"), QStringLiteral("Garten"), QStringLiteral("Urlaub")}));
    auto *list = find(window, "playlistList");
    QQuickItem *row = nullptr;
    // The row is looked up by name in the order shown now, so Winter is row 0, Garten row 1 and
    // Urlaub row 2.
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row),
                              Q_ARG(int, int(shownNames(window).indexOf(selected))));
    click(row);
    QTRY_COMPARE(textOf(window, "playlistDetail", "playlistName"), selected);
    QCOMPARE(highlightedNames(window), QStringList{selected});

    // Only the time changes, neither the name nor the selection, so whatever happens to the
    // highlight comes from the sorting.
    playlists.value(moved)->setUpdatedAt(frame.store.clock.now().addYears(-yearsBack));

    QTRY_COMPARE(shownNames(window), order.split(u' '));
    // Comparing with a list of one name also rules out a second row staying highlighted.
    QTRY_COMPARE(highlightedNames(window), QStringList{selected});
    QCOMPARE(textOf(window, "playlistDetail", "playlistName"), selected);
}

void AppWindowsTest::menuShortcutsPostOneNotification_data()
{
    // The key is stored as an int and turned back into Qt::Key where it is pressed.
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("name");

    QTest::newRow("space") << int(Qt::Key_Space) << Qt::KeyboardModifiers()
                           << PlaybackNotifications::slideshowTogglePlayPause;
    QTest::newRow("ctrl+right") << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                << PlaybackNotifications::slideshowNext;
    QTest::newRow("ctrl+left") << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::ControlModifier)
                               << PlaybackNotifications::slideshowPrevious;
}

void AppWindowsTest::menuShortcutsPostOneNotification()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, name);
    FakeLibraryFrame fake(AuthorizationStatus::authorized);
    Frame &frame = fake.frame;
    // A second window is opened on purpose: each window has its own menu, and one key press must
    // not be answered once per window.
    openActive(frame);
    QQuickWindow *window = openActive(frame);
    QSignalSpy posted(&PlaybackNotifications::instance(), &PlaybackNotifications::posted);

    QTest::keyClick(window, Qt::Key(key), modifiers);

    QTRY_COMPARE(posted.count(), 1);
    // Gives a second, unwanted notification time to arrive; the comparison before it would succeed
    // as soon as the first one is there.
    QTest::qWait(20);
    QCOMPARE(posted.count(), 1);
    QCOMPARE(posted.first().at(0).toString(), name);
}

void AppWindowsTest::menuEntriesShowTheirShortcuts_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("shortcuts");

    // Entries and shortcuts belong together by position. The empty string stands for an entry that
    // has no shortcut.
    QTest::newRow("Tavrino") << QStringLiteral("Tavrino")
                             << QStringList{QStringLiteral("Über Tavrino"), QStringLiteral("Einstellungen …"),
                                            QStringLiteral("Fenster schließen"), QStringLiteral("Beenden")}
                             << QStringList{QString(), QStringLiteral("Ctrl+,"), QStringLiteral("Ctrl+W"),
                                            QStringLiteral("Ctrl+Q")};
    QTest::newRow("Ablage") << QStringLiteral("Ablage") << QStringList{QStringLiteral("Neues Fenster")}
                            << QStringList{QStringLiteral("Ctrl+N")};
    QTest::newRow("Wiedergabe") << QStringLiteral("Wiedergabe")
                                << QStringList{QStringLiteral("Abspielen / Pause"), QStringLiteral("Nächstes Medium"),
                                               QStringLiteral("Vorheriges Medium")}
                                << QStringList{QStringLiteral("Space"), QStringLiteral("Ctrl+Right"),
                                               QStringLiteral("Ctrl+Left")};
}

// Each entry shows, at its right, the keys that trigger it, in the desktop's own words.
void AppWindowsTest::menuEntriesShowTheirShortcuts()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, shortcuts);
    FakeLibraryFrame fake(AuthorizationStatus::authorized);
    QQuickWindow *window = openActive(fake.frame);

    click(itemWithText(window, menu, "QQuickMenuBarItem"));
    for (qsizetype index = 0; index < entries.size(); ++index) {
        QQuickItem *entry = nullptr;
        // The assignment sits inside the retried condition because the menu creates its entries
        // only as it opens; the pointer is set once the search succeeds.
        QTRY_VERIFY((entry = itemWithText(window, entries.at(index), "QQuickMenuItem")));
        const QQuickItem *keys = test::findItem(entry, QStringLiteral("shortcutText"));
        // The table's key names are turned into the platform's own spelling, so with Qt's German
        // texts Ctrl+N is expected as Strg+N, for example.
        const QString expected = QKeySequence(shortcuts.at(index)).toString(QKeySequence::NativeText);
        // A missing or hidden label counts as empty, which is what an entry without a shortcut
        // must show.
        QCOMPARE(keys && keys->isVisible() ? keys->property("text").toString() : QString(), expected);
    }
    // Wide enough for every entry with its keys.
    QTRY_COMPARE(test::cutMenuEntries(window), QStringList());
}

// Space is also the shortcut for play and pause. A text field with the focus has to get the key
// first, so that it types a blank and posts nothing.
void AppWindowsTest::spaceStillTypesIntoTextFields()
{
    FakeLibraryFrame fake(AuthorizationStatus::authorized);
    Frame &frame = fake.frame;
    QQuickWindow *window = openActive(frame);
    QQmlComponent component(&frame.engine);
    component.setData("import QtQuick.Controls\nTextField { width: 200 }", QUrl());
    // The test owns the field: setParentItem() only places it in the window's scene. Declared
    // after the frame, it is destroyed before the window.
    std::unique_ptr<QQuickItem> field(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY(field);
    field->setParentItem(window->contentItem());
    field->forceActiveFocus();
    QSignalSpy posted(&PlaybackNotifications::instance(), &PlaybackNotifications::posted);

    // The letters around the blank show that the field had the focus all along, so the result must
    // be "a b" and not "ab".
    for (const char key : {'a', ' ', 'b'})
        QTest::keyClick(window, key);

    QCOMPARE(field->property("text").toString(), QStringLiteral("a b"));
    QCOMPARE(posted.count(), 0);
}

void AppWindowsTest::windowCommandsOpenAndClose()
{
    FakeLibraryFrame fake(AuthorizationStatus::authorized);
    Frame &frame = fake.frame;
    QQuickWindow *window = openActive(frame);

    QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
    QTRY_COMPARE(frame.windows->mainWindows().size(), 2);
    QQuickWindow *second = frame.windows->mainWindows().last();
    QVERIFY(QTest::qWaitForWindowActive(second));
    QTest::keyClick(second, Qt::Key_Comma, Qt::ControlModifier);
    QTRY_VERIFY(frame.windows->settingsWindow() && frame.windows->settingsWindow()->isVisible());

    // The settings window has opened in front, so the main window must be active again before it
    // gets Ctrl+W.
    second->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(second));
    // Leaves an unsaved change in the context, so the check at the end shows that closing a window
    // saves it.
    auto *pending = new Playlist(QStringLiteral("Ungespeichert"), {}, frame.store.clock);
    frame.store.context().insert(pending);
    QTest::keyClick(second, Qt::Key_W, Qt::ControlModifier);
    QTRY_COMPARE(frame.windows->mainWindows().size(), 1);
    QVERIFY(!frame.store.context().hasChanges());
}

void AppWindowsTest::closingTheFrameClosesEveryMainWindow()
{
    FakeLibraryFrame fake(AuthorizationStatus::authorized);
    Frame &frame = fake.frame;
    // A QPointer turns null when its object is destroyed, so it tells a deleted window from one
    // that is merely hidden.
    QList<QPointer<QQuickWindow>> windows;
    for (int i = 0; i < 3; ++i)
        windows << frame.windows->openMainWindow();
    // Needed for the check below to mean something: a window that never opened would be null as
    // well.
    QVERIFY(!windows.contains(nullptr));

    // No event loop runs between this and the checks, so the windows must be gone when reset()
    // returns and not be left for a later deletion.
    frame.windows.reset();
    for (const QPointer<QQuickWindow> &window : std::as_const(windows))
        QVERIFY(!window);
}

void AppWindowsTest::placementFitsTheScreens_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QRect>("placement");

    // A primary screen of 1920×1050 at the origin and a second one of 1280×1024 to its right.
    QTest::newRow("nothing saved") << QRect() << QRect();
    QTest::newRow("on the primary screen") << QRect(100, 80, 1100, 720) << QRect(100, 80, 1100, 720);
    QTest::newRow("on the second screen") << QRect(2000, 200, 900, 600) << QRect(2000, 200, 900, 600);
    // The window covers x from 1500 to 2399 and so crosses the border at 1920. It stays as it is,
    // since its top edge lies on existing screens.
    QTest::newRow("across both, held by its top edge") << QRect(1500, 100, 900, 600) << QRect(1500, 100, 900, 600);
    // The size is kept and centred on the first screen: (1920 − 1100) / 2 = 410 and (1050 − 720) /
    // 2 = 165.
    QTest::newRow("on a screen that is gone: the middle of the primary")
        << QRect(3400, 100, 1100, 720) << QRect(410, 165, 1100, 720);
    // Most of the window would be on the screen, but its top edge at −200 is not, so it is centred
    // too: (1920 − 800) / 2 = 560 and (1050 − 600) / 2 = 225.
    QTest::newRow("its top edge above every screen") << QRect(300, -200, 800, 600) << QRect(560, 225, 800, 600);
    // Its top edge is on the second screen, so it stays there: 1600×1200 is cut to 1280×1024, and
    // to fit at that size it has to start at the screen's corner (1920, 0).
    QTest::newRow("larger than its screen: shrunk onto it")
        << QRect(2100, 50, 1600, 1200) << QRect(1920, 0, 1280, 1024);
    // Raised to the minimum of 640×420 passed in by the test, with its corner left in place.
    QTest::newRow("smaller than the window may be") << QRect(100, 100, 200, 100) << QRect(100, 100, 640, 420);
}

void AppWindowsTest::placementFitsTheScreens()
{
    QFETCH(QRect, saved);
    QFETCH(QRect, placement);
    // The screens are passed in as plain rectangles, so the result does not depend on the displays
    // of the machine that runs the test.
    const QList<QRect> screens{QRect(0, 0, 1920, 1050), QRect(1920, 0, 1280, 1024)};
    QCOMPARE(MainWindowPlacement::restored(saved, screens, QSize(640, 420)).value_or(QRect()), placement);
}

// A main window closed and opened again, also in the next run, takes the size and place it had.
void AppWindowsTest::mainWindowReopensWhereItWas()
{
    FakeLibraryFrame fake(AuthorizationStatus::authorized);
    QQuickWindow *window = openActive(fake.frame);
    QVERIFY(window);
    // With the settings cleared the window opens at its default size, which differs from the one
    // set below.
    QCOMPARE(window->size(), QSize(1100, 720));
    const QRect moved(60, 50, 700, 500);
    // The new geometry takes effect through the windowing system. Waiting for the width to go from
    // 1100 to 700 makes sure that the window is not closed with its old size.
    QSignalSpy resized(window, &QWindow::widthChanged);
    window->setGeometry(moved);
    QTRY_VERIFY(!resized.isEmpty());
    window->close();
    QTRY_VERIFY(fake.frame.windows->mainWindows().isEmpty());

    // This frame has a store and a library of its own, so the geometry can only have come through
    // the settings.
    FakeLibraryFrame nextRun(AuthorizationStatus::authorized);
    QQuickWindow *reopened = openActive(nextRun.frame);
    QVERIFY(reopened);
    QCOMPARE(reopened->geometry(), moved);
    // A second window while the first is open takes its size; the windowing system places it.
    QCOMPARE(openActive(nextRun.frame)->size(), moved.size());
}

void AppWindowsTest::updateControlsFollowUpdater()
{
    FakeLibraryFrame fake;
    Frame &frame = fake.frame;
    frame.updater.setCanCheck(true);
    // Opened without openActive(), whose wait would run the event loop: the entry must be seen
    // disabled first and enabled only once events have been handled.
    QQuickWindow *window = frame.windows->openMainWindow();
    auto *menuItem = find<QObject>(window, "checkForUpdatesAction");
    QVERIFY(menuItem);
    QVERIFY(!menuItem->property("enabled").toBool());
    QTRY_VERIFY(menuItem->property("enabled").toBool());

    frame.windows->showSettings();
    QQuickWindow *settings = frame.windows->settingsWindow();
    QVERIFY(QTest::qWaitForWindowExposed(settings));
    auto *button = find(settings, "checkNowButton");
    QVERIFY(button->isEnabled());
    frame.updater.setCanCheck(false);
    // One change in the updater has to reach the settings window and the main window's menu alike.
    QTRY_VERIFY(!button->isEnabled() && !menuItem->property("enabled").toBool());
    frame.updater.setCanCheck(true);
    QTRY_VERIFY(button->isEnabled());
    saveScreenshot(settings, QStringLiteral("settings"));

    click(button);
    QCOMPARE(frame.updater.checks, 1);
    click(find(settings, "automaticCheckSwitch"));
    // Exactly one write: the switch must not write again when the updater's new value comes back
    // to it.
    QCOMPARE(frame.updater.automaticWrites, 1);
    QVERIFY(frame.updater.automaticallyChecksForUpdates());
}

void AppWindowsTest::updaterDialogShowsOutcome()
{
    FakeLibraryFrame fake;
    Frame &frame = fake.frame;
    openActive(frame);
    UrlRecorder browser({QStringLiteral("https")});

    UpdateCheckReport quiet;
    quiet.outcome = UpdateCheckReport::Outcome::upToDate;
    // The second argument is false here, in contrast to the check below: a check finished this way
    // must not open a window when there is nothing new.
    frame.updater.finishCheck(quiet, false);
    QVERIFY(!frame.windows->updateDialogWindow());

    // The dialog has to be there as soon as the check starts, before any report has come in.
    frame.updater.checkForUpdates();
    QTRY_VERIFY(frame.windows->updateDialogWindow() && frame.windows->updateDialogWindow()->isVisible());
    UpdateCheckReport offer;
    offer.outcome = UpdateCheckReport::Outcome::updateAvailable;
    offer.message = QStringLiteral("Version 2.0 ist verfügbar, installiert ist Version 1.0.");
    offer.downloadPage = QUrl(QStringLiteral("https://tavrino.example.org/download"));
    frame.updater.finishCheck(offer);
    QQuickWindow *dialog = frame.windows->updateDialogWindow();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTRY_COMPARE(find(dialog, "updateMessage")->property("text").toString(), offer.message);
    click(find(dialog, "openDownloadPageButton"));

    QCOMPARE(browser.opened, QList<QUrl>{offer.downloadPage});
    // Opening the download page also closes the dialog, so this is checked after the link has been
    // recorded.
    QTRY_VERIFY(!dialog->isVisible());
}

void AppWindowsTest::aboutWindowOpensLinksInBrowser_data()
{
    QTest::addColumn<QString>("homePage");
    QTest::addColumn<QString>("support");
    QTest::addColumn<QString>("privacyPage");
    QTest::addColumn<QStringList>("makerLinks");

    // The last column lists the link texts in the order expected from top to bottom; an address
    // left empty must give no link at all.
    QTest::newRow("maker's links set") << QStringLiteral("https://tavrino.de/") << QStringLiteral("hilfe@tavrino.de")
                                       << QStringLiteral("https://tavrino.de/datenschutz")
                                       << QStringList{QStringLiteral("tavrino.de"), QStringLiteral("hilfe@tavrino.de"),
                                                      QStringLiteral("Datenschutz")};
    QTest::newRow("only a support address") << QString() << QStringLiteral("hilfe@tavrino.de") << QString()
                                            << QStringList{QStringLiteral("hilfe@tavrino.de")};
    QTest::newRow("none set") << QString() << QString() << QString() << QStringList();
}

void AppWindowsTest::aboutWindowOpensLinksInBrowser()
{
    QFETCH(QString, homePage);
    QFETCH(QString, support);
    QFETCH(QString, privacyPage);
    QFETCH(QStringList, makerLinks);
    // Starts from this build's information and replaces only the three addresses, so everything
    // else shown is as in the program.
    QVariantMap info = AppMetadata::mainBundleInfo();
    info.insert(AppMetadata::homePageKey, homePage);
    info.insert(AppMetadata::supportEmailKey, support);
    info.insert(AppMetadata::privacyPageKey, privacyPage);
    FakeLibrary fake(std::nullopt);
    // Built directly because FakeLibraryFrame cannot pass on the changed information.
    Frame frame(fake.library, test::TemporaryStore::manualSaving(), info);
    QQuickWindow *window = openActive(frame);
    QCOMPARE(find<QObject>(window, "aboutAction")->property("text").toString(), QStringLiteral("Über Tavrino"));
    UrlRecorder browser({QStringLiteral("https"), QStringLiteral("mailto")});
    // The pictures for the README show what a build without the maker's links shows.
    const auto picture = [&makerLinks](QQuickWindow *shown, const QString &name) {
        if (makerLinks.isEmpty())
            saveScreenshot(shown, name);
    };

    click(itemWithText(window, QStringLiteral("Wiedergabe"), "QQuickMenuBarItem"));
    QTRY_VERIFY(itemWithText(window, QStringLiteral("Nächstes Medium"), "QQuickMenuItem"));
    picture(window, QStringLiteral("menu-wiedergabe"));
    // Closes this menu before the next one is opened, so that the following click goes to the menu
    // bar.
    QTest::keyClick(window, Qt::Key_Escape);
    click(itemWithText(window, QStringLiteral("Tavrino"), "QQuickMenuBarItem"));
    QQuickItem *aboutItem = nullptr;
    QTRY_VERIFY((aboutItem = itemWithText(window, QStringLiteral("Über Tavrino"), "QQuickMenuItem")));
    // This test never allows the updater to check, so the entry must be present but disabled.
    QVERIFY(!itemWithText(window, QStringLiteral("Nach Updates suchen …"), "QQuickMenuItem")->isEnabled());
    picture(window, QStringLiteral("menu-tavrino"));
    click(aboutItem);
    QTRY_VERIFY(frame.windows->aboutWindow());
    QQuickWindow *about = frame.windows->aboutWindow();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    picture(about, QStringLiteral("about"));
    QCOMPARE(find(about, "aboutSentence")->property("text").toString(),
             QStringLiteral("Tavrino vereint Reisemomente, damit du sie immer wieder erlebst."));
    QList<QQuickItem *> links;
    // Walks the visual tree from the window's content down and takes every item with an "entry"
    // property as a link, so the links need no object names. The lambda is a std::function because
    // it calls itself.
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->property("entry").isValid())
            links << item;
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(about->contentItem());
    // The tree's order need not be the order on screen. An item's y is relative to its parent, so
    // sorting by it relies on the links sharing one column.
    std::sort(links.begin(), links.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    QStringList texts;
    for (QQuickItem *link : links)
        texts << link->property("text").toString();
    const QStringList attributions{QStringLiteral("Kartendaten: Natural Earth (gemeinfrei)"),
                                   QStringLiteral("Ortsnamen: GeoNames (CC BY 4.0)"),
                                   QStringLiteral("Symbole: Lucide (ISC-Lizenz)")};
    // The maker's links come first and the attributions after them, which the index arithmetic
    // below relies on.
    QCOMPARE(texts, makerLinks + attributions);
    // The credit keeps its distance from the sentence above, links or none.
    const QQuickItem *sentence = find(about, "aboutSentence");
    const QQuickItem *credit = find(about, "frameworkCredit");
    // With three maker's links the last one is at index 2; with none, the sentence itself is the
    // line above the credit.
    const QQuickItem *lineAbove = makerLinks.isEmpty() ? sentence : links.at(makerLinks.size() - 1);
    const qreal above = lineAbove->y() + lineAbove->height();
    QVERIFY2(credit->y() - above <= 20, qPrintable(QString::number(credit->y() - above)));

    // The first of the maker's links and the first attribution open.
    const AppMetadata metadata = AppMetadata::load(info);
    // For the three rows the clicks go to links 0 and 3, to 0 and 1, and to 0 alone, so two, two
    // and one addresses are expected.
    QList<QUrl> expected;
    if (!makerLinks.isEmpty()) {
        click(links.at(0));
        // Without a home page the first link is the support address, which opens as a mailto link.
        expected << (homePage.isEmpty() ? metadata.supportMailto() : metadata.homePage);
    }
    // The number of maker's links is also the index of the first attribution, as that one follows
    // right after them.
    click(links.at(makerLinks.size()));
    expected << QUrl(QStringLiteral("https://www.naturalearthdata.com/"));
    QCOMPARE(browser.opened, expected);
}

// Supplies the program's main function. The moc file has to be included in this source because the
// classes with Q_OBJECT are defined here and not in a header.
TAVRINO_GUI_TEST_MAIN(AppWindowsTest)
#include "tst_appwindows.moc"
