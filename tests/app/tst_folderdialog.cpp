// SPDX-License-Identifier: GPL-3.0-or-later
// The permission gate and the file menu over the real folder dialog, as a user meets them: the
// dialog in the window, Qt's German texts loaded as the program loads them.
#include "app/frame/WindowManager.h"
#include "app/gate/PhotosAuthorizationService.h"
#include "app/gate/QmlFolderChooser.h"
#include "app/startup/QtTranslations.h"
#include "make-demo-library/DemoLibraryPlan.h"
#include "make-demo-library/DemoLibraryWriter.h"
#include "model/ModelSchema.h"
#include "platform/photos/FolderPhotoLibrary.h"
#include "platform/system/Clock.h"
#include "platform/system/Scheduler.h"
#include "support/FakeUpdater.h"
#include "support/TemporaryStore.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>

// Runs the real window, folder dialog and photo library together, with only the updater faked.
// Each test builds its own Frame, opens the window and finds items by object name, class or text,
// then mostly sends mouse events to them. QML loads and closes things over several turns of the
// event loop, so checks that follow an action usually poll. The folders in Pictures are written
// once by initTestCase() and shared by the tests, while init() clears the settings so that a
// library chosen in one test is not remembered in the next.
Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

using namespace tavrino;

namespace {

// Serves both as the folder's name on disk and as the text of its row in the dialog.
const QString demoFolderName = QStringLiteral("Demo-Mediathek");

// The application frame as main() builds it: the real library and the real folder chooser.
struct Frame
{
    // The QML source of the dialog can be replaced, which lets a test make loading fail without
    // touching the chooser.
    explicit Frame(const QByteArray &dialogSource = QmlFolderChooser::folderDialogSource)
        : chooser(engine, dialogSource)
    {
        // Must come before the window manager is created, since that is handed the engine and the
        // program's QML modules are looked up under this resource path.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        windows = std::make_unique<WindowManager>(WindowManager::Dependencies{
            engine, store.context(), library, updater, chooser, AppMetadata::load(AppMetadata::mainBundleInfo())});
    }

    // Members are built in this order and destroyed in reverse. The engine has to precede the
    // chooser, which receives it in its constructor, and the window manager comes last so that it
    // goes before the objects it was given.
    test::TemporaryStore store{ModelSchema::schema()};
    FolderPhotoLibrary library{Scheduler::system(), Clock::system()};
    QQmlEngine engine;
    test::FakeUpdater updater;
    QmlFolderChooser chooser;
    std::unique_ptr<WindowManager> windows;
};

// Every visible item under `item` (popups included) for which `matches` holds, top to bottom.
QList<QQuickItem *> visibleItems(QQuickItem *item, const std::function<bool(QQuickItem *)> &matches)
{
    QList<QQuickItem *> found;
    // isVisible() is false for an item whose parent is hidden, so skipping the whole branch loses
    // no visible item.
    if (!item->isVisible())
        return found;
    if (matches(item))
        found << item;
    // The search goes on below a match, so a matching item inside another one is returned as well.
    for (QQuickItem *child : item->childItems())
        found << visibleItems(child, matches);
    return found;
}

// The item of that name in the window or in the dialog open over it (the dialog belongs to the
// chooser, not to the window).
QQuickItem *named(QQuickWindow *window, const char *name)
{
    // This search also finds hidden items, which is why tests can ask whether "errorText" is
    // visible. The fallback below sees visible items only, so an item of a closed dialog gives
    // null.
    if (auto *item = window->findChild<QQuickItem *>(QLatin1String(name)))
        return item;
    const QList<QQuickItem *> items = visibleItems(
        window->contentItem(), [name](QQuickItem *item) { return item->objectName() == QLatin1String(name); });
    return items.isEmpty() ? nullptr : items.first();
}

// A missing item and an empty text both give an empty string, so this can be polled while the
// window is still loading.
QString textOf(QQuickWindow *window, const char *name)
{
    QQuickItem *item = named(window, name);
    return item ? item->property("text").toString() : QString();
}

// The open folder dialog's buttons (nothing else in the window is a dialog button box).
QList<QQuickItem *> dialogButtons(QQuickWindow *window)
{
    QList<QQuickItem *> buttons;
    // Matched by class name because Qt declares these types only in private headers; inherits()
    // also accepts the classes that a style derives from them.
    const auto isBox = [](QQuickItem *item) { return item->inherits("QQuickDialogButtonBox"); };
    const auto isButton = [](QQuickItem *item) { return item->inherits("QQuickAbstractButton"); };
    for (QQuickItem *box : visibleItems(window->contentItem(), isBox))
        buttons << visibleItems(box, isButton);
    return buttons;
}

QStringList dialogButtonTexts(QQuickWindow *window)
{
    QStringList texts;
    for (QQuickItem *button : dialogButtons(window))
        texts << button->property("text").toString();
    // The order of the buttons in a box can depend on the platform. Sorting gives callers one
    // fixed list to compare with, "Abbrechen" before "Öffnen".
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Null when no button has this text; click() then reports the failure.
QQuickItem *dialogButton(QQuickWindow *window, const QString &text)
{
    for (QQuickItem *button : dialogButtons(window)) {
        if (button->property("text").toString() == text)
            return button;
    }
    return nullptr;
}

QList<QQuickItem *> folderRows(QQuickWindow *window)
{
    QList<QQuickItem *> rows = visibleItems(
        window->contentItem(), [](QQuickItem *item) { return item->objectName() == QLatin1String("folderRow"); });
    // The order of child items need not follow their position on screen, so the rows are sorted by
    // height. y() is relative to the parent, which makes this valid only for rows that share one.
    std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    return rows;
}

// The names of the dialog's rows, top to bottom; only the selected ones' when asked.
QStringList folderNames(QQuickWindow *window, bool selectedOnly = false)
{
    QStringList names;
    for (QQuickItem *row : folderRows(window)) {
        if (!selectedOnly || row->property("highlighted").toBool())
            names << row->property("name").toString();
    }
    return names;
}

// The dialog's row for the folder `name` in the folder it shows.
QQuickItem *folderEntry(QQuickWindow *window, const QString &name)
{
    // Gives null until the dialog has listed the folder, so callers that open or change a folder
    // should poll.
    for (QQuickItem *row : folderRows(window)) {
        if (row->property("name").toString() == name)
            return row;
    }
    return nullptr;
}

// The WCAG contrast ratio of two colours (1 to 21).
double contrast(const QColor &a, const QColor &b)
{
    // Relative luminance: each channel is converted from its sRGB value to linear light, then
    // weighted. The weights add up to 1, so black gives 0 and white 1. Transparency is ignored, so
    // the result holds for opaque colours.
    const auto luminance = [](const QColor &colour) {
        const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Dividing the lighter by the darker makes the order of the arguments irrelevant. Black and
    // white give 1.05 / 0.05 = 21, two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Scene coordinates are what the mouse functions of QTest expect as a position in the window.
QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void click(QQuickItem *item)
{
    // A failed check in this helper marks the test as failed but returns only from the helper, so
    // the calling test still runs its next line.
    QVERIFY(item);
    // Waits until the item can take the click: a disabled item would not react, and one without a
    // width has not been laid out yet.
    QTRY_VERIFY(item->isVisible() && item->isEnabled() && item->width() > 0);
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centreOf(item));
}

void doubleClick(QQuickItem *item)
{
    QVERIFY(item);
    QTRY_VERIFY(item->isVisible() && item->isEnabled() && item->width() > 0);
    QTest::mouseDClick(item->window(), Qt::LeftButton, {}, centreOf(item));
}

QQuickWindow *openGate(Frame &frame)
{
    // The window has to be exposed before it is used, otherwise mouse events could be sent to
    // something not yet on screen.
    QQuickWindow *window = frame.windows->openMainWindow();
    if (!window || !QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

// Opens the gate as a new user meets it and, from its button, the folder dialog; null when either
// does not show.
QQuickWindow *openDialogFromGate(Frame &frame)
{
    QQuickWindow *window = openGate(frame);
    if (!window
        || !QTest::qWaitFor([window] { return textOf(window, "title") == QStringLiteral("Fotozugriff benötigt"); }))
        return nullptr;
    click(named(window, "actionButton"));
    // In the sorted order that dialogButtonTexts() returns. Waiting for the German words also
    // proves the translations: with English buttons this function would return null.
    const QStringList buttons{QStringLiteral("Abbrechen"), QStringLiteral("Öffnen")};
    return QTest::qWaitFor([&] { return dialogButtonTexts(window) == buttons; }) ? window : nullptr;
}

} // namespace

class FolderDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void germanDialogChoosesAndIndexesLibrary();
    void cancellingLeavesGateAsItWas();
    void folderWithoutSubfoldersCanBeChosen();
    void menuShowsTheLibrarySelectedAndKeepsIt();
    void dialogThatCannotLoadReportsError_data();
    void dialogThatCannotLoadReportsError();

private:
    QString m_pictures;
    // Held by the test object so that it lives through all the tests and not just through
    // initTestCase().
    std::unique_ptr<QtTranslations> m_translations;
};

void FolderDialogTest::initTestCase()
{
    // The style the program sets before its engine.
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    m_translations = std::make_unique<QtTranslations>();
    // A catalogue that fails to load is reported here, before the tests that look for German
    // button texts fail for a less obvious reason.
    QCOMPARE(m_translations->installed(), QtTranslations::catalogues);
    // The gate's dialog starts in the Pictures folder of the private home.
    m_pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Checked before anything is written, so that the demo library cannot land outside the home
    // folder.
    QVERIFY(m_pictures.startsWith(QDir::homePath()));
    const demo::DemoLibraryReport report = demo::DemoLibraryWriter::write(demo::DemoLibraryPlan(),
                                                                          QDir(m_pictures).filePath(demoFolderName));
    QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
    // Both folders stay empty, and their names surround the demo folder in German order, whereas
    // plain code order would put "Ägypten" last. mkdir() returns false for a folder that exists,
    // so each run needs a fresh home.
    for (const QString &name : {QStringLiteral("Zoo"), QStringLiteral("Ägypten")})
        QVERIFY(QDir(m_pictures).mkdir(name));
}

void FolderDialogTest::init()
{
    QSettings().clear();
}

void FolderDialogTest::germanDialogChoosesAndIndexesLibrary()
{
    Frame frame;
    QCOMPARE(frame.library.authorizationStatus(), AuthorizationStatus::notDetermined);
    QQuickWindow *window = openDialogFromGate(frame);
    QVERIFY(window);

    // A count of exactly one rules out a missing title as well as one shown twice.
    QCOMPARE(visibleItems(window->contentItem(),
                          [](QQuickItem *item) {
                              return item->property("text").toString() == QStringLiteral("Mediathek-Ordner wählen");
                          })
                 .size(),
             1);
    QCOMPARE(textOf(window, "shownFolder"), m_pictures);
    // Nothing is chosen for the user: "Öffnen" would take the folder shown.
    QVERIFY(folderNames(window, true).isEmpty());
    // While the dialog is open, the gate's own button must not start a second request.
    QVERIFY(!named(window, "actionButton")->isEnabled());
    QQuickItem *entry = nullptr;
    // The assignment is repeated at each poll, so the entry holds the row found by the last one.
    // The extra parentheses mark it as intended.
    QTRY_VERIFY((entry = folderEntry(window, demoFolderName)));
    click(entry);
    // The selected row's name stands out from its background.
    QTRY_VERIFY(entry->property("highlighted").toBool());
    auto *background = entry->property("background").value<QQuickItem *>();
    QVERIFY(background && background->isVisible());
    // Looks for the label inside the selected row only, by object name and text, so that the
    // colour measured is that of the name itself.
    const QList<QQuickItem *> names = visibleItems(entry, [](QQuickItem *item) {
        return item->objectName() == QLatin1String("folderName") && item->property("text").toString() == demoFolderName;
    });
    QCOMPARE(names.size(), 1);
    const double ratio = contrast(names.first()->property("color").value<QColor>(),
                                  background->property("color").value<QColor>());
    QVERIFY2(ratio >= 3.0, qPrintable(QString::number(ratio)));
    click(dialogButton(window, QStringLiteral("Öffnen")));

    // This view takes the place of the gate once access has been granted.
    QTRY_VERIFY(named(window, "rootNavigationView"));
    QCOMPARE(frame.library.libraryRoot(), QDir(m_pictures).filePath(demoFolderName));
    QCOMPARE(frame.library.authorizationStatus(), AuthorizationStatus::authorized);
    // Indexing reads the whole demo library and may take longer than the usual five seconds of
    // QTRY_VERIFY.
    QTRY_VERIFY_WITH_TIMEOUT(frame.library.state() == LibraryState::ready, 60000);
    QStringList titles;
    for (const PhotoCollection &collection : frame.library.topLevelUserCollections())
        titles << collection.localizedTitle;
    QVERIFY2(titles.contains(QStringLiteral("Familie")) && titles.contains(QStringLiteral("Reisen")),
             qPrintable(titles.join(u',')));
}

void FolderDialogTest::cancellingLeavesGateAsItWas()
{
    Frame frame;
    QQuickWindow *window = openDialogFromGate(frame);
    QVERIFY(window);

    click(dialogButton(window, QStringLiteral("Abbrechen")));

    QTRY_VERIFY(dialogButtonTexts(window).isEmpty());
    QTRY_VERIFY(named(window, "actionButton")->isEnabled());
    QCOMPARE(textOf(window, "title"), QStringLiteral("Fotozugriff benötigt"));
    // Cancelling is a decision and not a failure, so no error may appear. The item itself exists
    // all the time and is merely hidden.
    QVERIFY(!named(window, "errorText")->isVisible());
    QVERIFY(!named(window, "rootNavigationView"));
    // Neither a folder nor a refusal may be recorded, so the user can be asked again.
    QCOMPARE(frame.library.libraryRoot(), QString());
    QCOMPARE(frame.library.authorizationStatus(), AuthorizationStatus::notDetermined);
}

// Most photos lie in folders without subfolders; such a folder is chosen from inside it. Names are
// listed as a German reader looks for them.
void FolderDialogTest::folderWithoutSubfoldersCanBeChosen()
{
    Frame frame;
    QQuickWindow *window = openDialogFromGate(frame);
    QVERIFY(window);
    QTRY_COMPARE(folderNames(window), (QStringList{QStringLiteral("Ägypten"), demoFolderName, QStringLiteral("Zoo")}));

    // A double click enters the folder, while a single click, as in the test above, only selects
    // its row.
    doubleClick(folderEntry(window, QStringLiteral("Ägypten")));

    const QString leaf = QDir(m_pictures).filePath(QStringLiteral("Ägypten"));
    QTRY_COMPARE(textOf(window, "shownFolder"), leaf);
    QVERIFY(folderNames(window).isEmpty());
    // This item belongs to the dialog and is therefore found only while visible, so finding it is
    // enough.
    QTRY_VERIFY(named(window, "noSubfolders"));
    // With no row selected, the button takes the folder being shown, here the empty one just
    // entered.
    click(dialogButton(window, QStringLiteral("Öffnen")));
    QTRY_VERIFY(named(window, "rootNavigationView"));
    QCOMPARE(frame.library.libraryRoot(), leaf);
    QCOMPARE(frame.library.authorizationStatus(), AuthorizationStatus::authorized);
}

// Asked again from the menu, the dialog shows the library in use selected in the folder that
// holds it, so that "Öffnen" keeps it.
void FolderDialogTest::menuShowsTheLibrarySelectedAndKeepsIt()
{
    Frame frame;
    const QString demo = QDir(m_pictures).filePath(demoFolderName);
    // Set before the window opens, so the program starts with a library and shows no gate.
    QCOMPARE(frame.library.setLibraryRoot(demo), AuthorizationStatus::authorized);
    QQuickWindow *window = openGate(frame);
    QVERIFY(window);
    QTRY_VERIFY(named(window, "rootNavigationView"));
    // An action is no visual item, so named() cannot find it and the window's objects are searched
    // directly.
    auto *action = window->findChild<QObject *>(QStringLiteral("chooseLibraryFolderAction"));
    QVERIFY(action);

    QVERIFY(QMetaObject::invokeMethod(action, "trigger"));

    QTRY_COMPARE(dialogButtonTexts(window), (QStringList{QStringLiteral("Abbrechen"), QStringLiteral("Öffnen")}));
    QTRY_COMPARE(textOf(window, "shownFolder"), m_pictures);
    // The folder shown is the parent of the library, and only the library's own row is selected.
    // Opening without that selection would switch the library to the whole Pictures folder.
    QCOMPARE(folderNames(window, true), QStringList{demoFolderName});
    click(dialogButton(window, QStringLiteral("Öffnen")));
    QTRY_VERIFY(dialogButtonTexts(window).isEmpty());
    QCOMPARE(frame.library.libraryRoot(), demo);
    QCOMPARE(frame.library.chosenLibraryRoot(), demo);
    QVERIFY(named(window, "rootNavigationView"));
}

void FolderDialogTest::dialogThatCannotLoadReportsError_data()
{
    QTest::addColumn<QByteArray>("dialogSource");

    // An import that cannot be resolved makes the source fail to load, so no dialog object is ever
    // created.
    QTest::newRow("dialog module missing") << QByteArray("import QtQuick.Dialogs.Unavailable\nFolderDialog {}");
    // What FolderDialog does when its implementation cannot load: a warning, no window, no answer.
    QTest::newRow("implementation does not load")
        << QByteArray("import QtQml\nQtObject { property bool visible: false; property var parentWindow; "
                      "property url currentFolder; property url selectedFolder; signal accepted(); "
                      "signal rejected(); function open() { console.warn(\"Failed to load non-native "
                      "FolderDialog implementation\") } }");
}

void FolderDialogTest::dialogThatCannotLoadReportsError()
{
    QFETCH(QByteArray, dialogSource);
    Frame frame(dialogSource);
    QQuickWindow *window = openGate(frame);
    QVERIFY(window);
    QTRY_COMPARE(textOf(window, "title"), QStringLiteral("Fotozugriff benötigt"));
    QVERIFY(!named(window, "errorText")->isVisible());
    // The service is read from the window so that its signal can be counted: the visible text
    // alone cannot tell a second failure from the first.
    auto *service = window->property("authService").value<PhotosAuthorizationService *>();
    QVERIFY(service);
    QSignalSpy finished(service, &PhotosAuthorizationService::requestFinished);

    // The second round shows that a failed request is really over. If it stayed pending, the
    // button would remain disabled or the count would stop at 1.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        click(named(window, "actionButton"));
        QTRY_COMPARE(finished.count(), attempt);
        QTRY_VERIFY(named(window, "errorText")->isVisible());
        QCOMPARE(textOf(window, "errorText"), QmlFolderChooser::dialogUnavailableText);
        QTRY_VERIFY(named(window, "actionButton")->isEnabled());
        QCOMPARE(textOf(window, "title"), QStringLiteral("Fotozugriff benötigt"));
        // A dialog that cannot be shown must not count as a refusal by the user.
        QCOMPARE(frame.library.authorizationStatus(), AuthorizationStatus::notDetermined);
    }
}

TAVRINO_GUI_TEST_MAIN(FolderDialogTest)
#include "tst_folderdialog.moc"
