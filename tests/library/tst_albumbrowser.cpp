// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/AlbumBrowserService.h"
#include "platform/photos/FolderLibraryHarness.h"
#include "support/AssetBuilder.h"
#include "support/FakeClock.h"
#include "support/FakePhotoLibrary.h"
#include "support/FakeScheduler.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

using namespace tavrino;
using namespace Qt::StringLiterals;
using test::AssetBuilder;

namespace {

// The tree as one line per node: indentation, title, identifier and, for albums, the count.
QString outline(const QList<AlbumNode> &nodes, int depth = 0)
{
    QString text;
    for (const AlbumNode &node : nodes) {
        // Two blanks per depth step; the angle brackets make a trailing blank or an empty title
        // visible in a failed comparison.
        text += QString(depth * 2, QLatin1Char(' ')) + node.title + QStringLiteral(" <") + node.id + QLatin1Char('>');
        // A node without albumInfo is a folder and its line ends at the bracket, which tells a
        // folder from an album of the same title.
        if (node.albumInfo)
            text += QStringLiteral(" %1").arg(node.albumInfo->assetCount);
        // Children follow their parent directly, so the text is in depth-first order. An empty
        // child list yields an empty string and ends the recursion.
        text += QLatin1Char('\n') + outline(node.children, depth + 1);
    }
    return text;
}

// The count is handed in rather than derived from assets, so a test can claim any size for an
// album without filling a library.
PhotoCollection album(const char *identifier, const char *title, int count)
{
    return {QString::fromUtf8(identifier), QString::fromUtf8(title), CollectionKind::album, count, {}};
}

// A folder carries a count of 0 whatever its children hold; whether it survives in the tree has to
// follow from the children alone.
PhotoCollection folder(const char *identifier, const char *title, QList<PhotoCollection> children)
{
    return {QString::fromUtf8(identifier), QString::fromUtf8(title), CollectionKind::folder, 0, std::move(children)};
}

// File-wide because a Qt message handler is a plain function pointer and cannot carry a test
// object. It outlives a single test, so each user clears it before installing the handler.
QStringList s_messages;

// Messages of other categories are dropped, not passed on to the previous handler, so it should
// stay installed only around the calls being examined.
void collectMessages(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // The category is a C string that can be null. Wrapping it in QByteArray compares the text
    // instead of the pointers.
    if (context.category && QByteArray(context.category) == "AlbumBrowserService")
        s_messages.append(message);
}

} // namespace

class AlbumBrowserTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void makeNodeKeepsOnlyWhatHoldsAssets_data();
    void makeNodeKeepsOnlyWhatHoldsAssets();
    void flattenListsAlbumsInTreeOrder();
    void loadReadsTreeAndSmartAlbumsAndLogs();
    void loadedStateIsNeverRefreshed();
    void secondCallWhileLoadingReturnsAtOnce();
    void findAlbumLooksUpAlbumsMadeAfterTheLoad();
    void readsFolderTree();
    void loadedAlbumsFollowLibraryChanges_data();
    void loadedAlbumsFollowLibraryChanges();
    void albumsFollowScansAndAnotherFolder();

private:
    // The scheduler is constructed from the clock and the library from the scheduler, so these
    // members must keep their order: members are built from top to bottom and destroyed in
    // reverse.
    test::FakeClock m_clock;
    test::FakeScheduler m_scheduler{m_clock};
    std::unique_ptr<FakePhotoLibrary> m_library;
};

// QtTest calls this before each test function and again before each data row, so albums added by
// one case never reach the next. The services under test are locals of the test functions and are
// gone by the time the old library is replaced here.
void AlbumBrowserTest::init()
{
    m_library = std::make_unique<FakePhotoLibrary>(m_scheduler);
    const QDateTime day(QDate(2024, 5, 1), QTime(10, 0), QTimeZone("Europe/Berlin"));
    // One favourite and one video among three assets give both smart albums a count of 1.
    m_library->addAsset(AssetBuilder(u"a.jpg"_s).created(day).favorite());
    m_library->addAsset(AssetBuilder(u"b.jpg"_s).created(day.addDays(1)));
    m_library->addAsset(AssetBuilder(u"c.mp4"_s).video().created(day.addDays(2)));
    m_library->addFolder(u"folder:Reisen"_s, u"Reisen"_s);
    // Rom names its parent in the last argument, Solo leaves it out. The top level therefore has
    // two entries, the folder Reisen and the album Solo.
    m_library->addAlbum(u"album:Reisen/Rom"_s, u"Rom"_s, {u"a.jpg"_s, u"b.jpg"_s}, u"folder:Reisen"_s);
    m_library->addAlbum(u"album:Solo"_s, u"Solo"_s, {u"c.mp4"_s});
}

// The trees of makeNodeKeepsOnlyWhatHoldsAssets, by row name (a recursive value cannot be a
// test data column).
static PhotoCollection nodeCase(const QString &name)
{
    // The names must match the row names of the data function letter for letter. A name that fits
    // none of the branches falls through to the last return and silently gets the folder with the
    // smart album.
    if (name == u"album")
        return album("album:A", "A", 3);
    if (name == u"empty album")
        return album("album:A", "A", 0);
    if (name == u"untitled album")
        return album("album:A", "", 1);
    if (name == u"folder of empty albums")
        return folder("folder:F", "F", {album("album:F/1", "1", 0), album("album:F/2", "2", 0)});
    if (name == u"folder of empty folders")
        return folder("folder:F", "F", {folder("folder:F/G", "G", {}), folder("folder:F/H", "H", {})});
    if (name == u"album three levels down")
        return folder("folder:F", "",
                      {album("album:F/x", "x", 0),
                       folder("folder:F/G", "G", {folder("folder:F/G/H", "H", {album("album:F/G/H/I", "I", 2)})})});
    return folder("folder:F", "F", {{u"smart:favorites"_s, u"Favoriten"_s, CollectionKind::smartAlbum, 4, {}}});
}

void AlbumBrowserTest::makeNodeKeepsOnlyWhatHoldsAssets_data()
{
    // An empty expected text stands for no node at all.
    QTest::addColumn<QString>("expected");
    QTest::newRow("album") << u"A <album:A> 3\n"_s;
    QTest::newRow("empty album") << QString();
    // An empty title is replaced, by "Unbenannt" for an album and by "Ordner" for a folder, as the
    // row with three levels shows.
    QTest::newRow("untitled album") << u"Unbenannt <album:A> 1\n"_s;
    QTest::newRow("folder of empty albums") << QString();
    QTest::newRow("folder of empty folders") << QString();
    QTest::newRow("album three levels down")
        << u"Ordner <folder:F>\n  G <folder:F/G>\n    H <folder:F/G/H>\n      I <album:F/G/H/I> 2\n"_s;
    // The smart album claims 4 assets, yet the folder is dropped: a smart album does not count as
    // content of a folder.
    QTest::newRow("smart album in a folder") << QString();
}

void AlbumBrowserTest::makeNodeKeepsOnlyWhatHoldsAssets()
{
    QFETCH(QString, expected);
    // The row's tag doubles as the key of its tree.
    const std::optional<AlbumNode> node = AlbumBrowserService::makeNode(
        nodeCase(QString::fromUtf8(QTest::currentDataTag())));
    // The outline of an existing node has at least its brackets and a line feed, so an empty text
    // can only mean that makeNode returned nothing.
    QCOMPARE(node ? outline({*node}) : QString(), expected);
}

void AlbumBrowserTest::flattenListsAlbumsInTreeOrder()
{
    // Dereferenced without a check, which holds as long as the trees here contain an album with at
    // least one asset; makeNode returns nothing for empty ones.
    const AlbumNode folderA = *AlbumBrowserService::makeNode(
        folder("folder:A", "A", {album("album:A/1", "1", 1), album("album:A/2", "2", 1)}));
    const AlbumNode album3 = *AlbumBrowserService::makeNode(album("album:3", "3", 1));
    QStringList ids;
    // Folder A adds no entry of its own. Its two albums come first because the folder stands
    // before album 3 in the list.
    for (const AlbumInfo &info : AlbumBrowserService::flattenAlbums({folderA, album3}))
        ids << info.id;
    QCOMPARE(ids, (QStringList{u"album:A/1"_s, u"album:A/2"_s, u"album:3"_s}));
}

void AlbumBrowserTest::loadReadsTreeAndSmartAlbumsAndLogs()
{
    // Turns on debug output for this one category, so that the result does not depend on the
    // logging defaults of the environment.
    QLoggingCategory::setFilterRules(QStringLiteral("AlbumBrowserService.debug=true"));
    s_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
    AlbumBrowserService browser(*m_library, m_scheduler);
    test::runTask(browser.loadAlbums(), m_scheduler);
    // Handler and filter are restored before the comparisons, because a failed QCOMPARE returns
    // from the function at once and would leave the collector installed for the tests that follow.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    QCOMPARE(outline(browser.albumTree()),
             u"Reisen <folder:Reisen>\n  Rom <album:Reisen/Rom> 2\nSolo <album:Solo> 1\n"_s);
    QStringList smart;
    for (const AlbumInfo &info : browser.smartAlbums())
        smart << QStringLiteral("%1 %2 %3").arg(info.id, info.title).arg(info.assetCount);
    QCOMPARE(smart, (QStringList{u"smart:favorites Favoriten 1"_s, u"smart:videos Videos 1"_s}));
    // The total of 4 is made of Rom, Solo and the two smart albums; the folder Reisen is not
    // counted.
    QCOMPARE(s_messages,
             (QStringList{u"Found 2 top-level user collections"_s, u"Found 2 smart album collections"_s,
                          u"Total albums with content: 4"_s}));
    QVERIFY(!browser.isLoading());
}

void AlbumBrowserTest::loadedStateIsNeverRefreshed()
{
    AlbumBrowserService browser(*m_library, m_scheduler);
    test::runTask(browser.loadAlbums(), m_scheduler);
    // Adding to the fake does not announce a change, so the browser has no reason to reload on its
    // own.
    m_library->addAlbum(u"album:Neu"_s, u"Neu"_s, {u"b.jpg"_s});
    // The first load has already queried the library; from here on the counter shows only what the
    // second call does.
    m_library->resetCallCounts();
    QSignalSpy treeChanged(&browser, &AlbumBrowserService::albumTreeChanged);
    QLoggingCategory::setFilterRules(QStringLiteral("AlbumBrowserService.debug=true"));
    s_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
    // With false a loaded browser answers from what it has: no query, no signal and no log
    // message. Only true makes it read again.
    test::runTask(browser.loadAlbums(false), m_scheduler);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(m_library->callCount(FakePhotoLibrary::Call::topLevelUserCollections), 0);
    QCOMPARE(treeChanged.count(), 0);
    QVERIFY(s_messages.isEmpty());

    test::runTask(browser.loadAlbums(true), m_scheduler);
    // Rom, Solo and the new Neu.
    QCOMPARE(AlbumBrowserService::flattenAlbums(browser.albumTree()).size(), 3);
}

void AlbumBrowserTest::secondCallWhileLoadingReturnsAtOnce()
{
    AlbumBrowserService browser(*m_library, m_scheduler);
    QSignalSpy loadingChanged(&browser, &AlbumBrowserService::isLoadingChanged);
    // The task runs up to its first suspension as soon as it is called, so isLoading() is already
    // true before the scheduler has done anything.
    QCoro::Task<> first = browser.loadAlbums();
    QVERIFY(browser.isLoading());
    QCoro::Task<> second = browser.loadAlbums();
    // The second task is finished although no album has arrived. A finished loadAlbums() is
    // therefore no proof that the tree is filled; callers who need an album use findAlbum, which
    // waits.
    QVERIFY(second.isReady());
    QVERIFY(browser.albumTree().isEmpty());
    test::runUntilSettled(m_scheduler);
    QVERIFY(first.isReady());
    QCOMPARE(m_library->callCount(FakePhotoLibrary::Call::topLevelUserCollections), 1);
    // One change to true and one back to false; the second call adds none.
    QCOMPARE(loadingChanged.count(), 2);
}

void AlbumBrowserTest::findAlbumLooksUpAlbumsMadeAfterTheLoad()
{
    AlbumBrowserService browser(*m_library, m_scheduler);
    // Asked while the first load runs, the lookup waits for it instead of missing the album.
    QCoro::Task<> load = browser.loadAlbums();
    // Two layers of optional: the outer one comes from runTask, the inner one is the answer of
    // findAlbum and is empty when there is no such album.
    std::optional<std::optional<AlbumInfo>> during = test::runTask(browser.findAlbum(u"album:Solo"_s), m_scheduler);
    QVERIFY(during);
    QVERIFY(*during);
    QCOMPARE((*during)->title, u"Solo"_s);

    m_library->addAlbum(u"album:Neu"_s, u"Neu"_s, {u"b.jpg"_s});
    m_library->addAlbum(u"album:Leer"_s, u"Leer"_s, {});
    const auto made = test::runTask(browser.findAlbum(u"album:Neu"_s), m_scheduler);
    QVERIFY(made && *made);
    QCOMPARE((*made)->assetCount, 1);
    // An album without assets never gets a node in the tree, but a lookup by identifier still
    // finds it, with a count of 0.
    const auto empty = test::runTask(browser.findAlbum(u"album:Leer"_s), m_scheduler);
    QVERIFY(empty && *empty);
    QCOMPARE((*empty)->assetCount, 0);
    // An unknown album, an existing folder and a null identifier all end in a finished task with
    // an empty answer, not in an error.
    for (const QString &missing : {u"album:Weg"_s, u"folder:Reisen"_s, QString()}) {
        const auto gone = test::runTask(browser.findAlbum(missing), m_scheduler);
        QVERIFY(gone);
        QVERIFY2(!*gone, qPrintable(missing));
    }
}

void AlbumBrowserTest::readsFolderTree()
{
    test::FolderLibraryHarness harness;
    const QDateTime taken(QDate(2024, 5, 20), QTime(9, 0), Qt::UTC);
    // Written out of order, b before a, and with mixed case in the folder names, so that the
    // sorted outline below cannot come from the order of creation.
    harness.tree.photo(u"Reisen/Italien/b.jpg"_s, {.dateTimeOriginal = taken});
    harness.tree.photo(u"Reisen/Italien/a.jpg"_s, {.dateTimeOriginal = taken});
    harness.tree.photo(u"Reisen/frankreich/c.jpg"_s, {.dateTimeOriginal = taken});
    harness.tree.photo(u"Familie/d.jpg"_s, {.dateTimeOriginal = taken, .rating = 5});
    harness.tree.photo(u"Familie/Kinder/e.jpg"_s, {.dateTimeOriginal = taken});
    harness.tree.clip(u"Album 10/clip.mp4"_s, {.creationTime = taken});
    harness.tree.photo(u"Album 9/f.jpg"_s, {.dateTimeOriginal = taken});
    // Neither an empty folder nor one that contains only another empty folder may appear in the
    // tree.
    harness.tree.folder(u"Leer"_s);
    harness.tree.folder(u"Nur/Ordner"_s);
    FolderPhotoLibrary &library = harness.openScanned();
    QCOMPARE(library.state(), LibraryState::ready);

    AlbumBrowserService browser(library, harness.scheduler);
    test::runTask(browser.loadAlbums(), harness.scheduler);
    // Album 9 precedes Album 10 and frankreich precedes Italien, so titles sort by number value
    // and without regard to case. Familie has a photo of its own besides the subfolder Kinder, so
    // it becomes a folder whose first child is an album with the same title.
    QCOMPARE(outline(browser.albumTree()),
             u"Album 9 <album:Album 9> 1\n"
             "Album 10 <album:Album 10> 1\n"
             "Familie <folder:Familie>\n"
             "  Familie <album:Familie> 1\n"
             "  Kinder <album:Familie/Kinder> 1\n"
             "Reisen <folder:Reisen>\n"
             "  frankreich <album:Reisen/frankreich> 1\n"
             "  Italien <album:Reisen/Italien> 2\n"_s);
    QStringList smart;
    for (const AlbumInfo &info : browser.smartAlbums())
        smart << QStringLiteral("%1 %2").arg(info.title).arg(info.assetCount);
    // The rating of 5 makes d.jpg the one favourite, the clip is the one video, and the last album
    // counts all seven files.
    QCOMPARE(smart, (QStringList{u"Favoriten 1"_s, u"Videos 1"_s, u"Zuletzt hinzugefügt 7"_s}));
}

void AlbumBrowserTest::loadedAlbumsFollowLibraryChanges_data()
{
    QTest::addColumn<PhotoLibraryChange>("change");
    QTest::addColumn<QStringList>("albums");

    const QStringList before{u"Rom 2"_s, u"Solo 1"_s};
    // Both lists are in alphabetical order because the test sorts what it reads before comparing.
    const QStringList after{u"Neu 1"_s, u"Rom 3"_s, u"Solo 1"_s};
    QTest::newRow("a scan changed the albums") << PhotoLibraryChange{{u"d.jpg"_s}, {}, {}, {}, true} << after;
    QTest::newRow("another folder") << PhotoLibraryChange{{}, {}, {}, {}, true, true} << after;
    // The library already holds the new albums when this change arrives, but the change does not
    // say that albums changed, so the old tree has to stay.
    QTest::newRow("availability only") << PhotoLibraryChange{{}, {}, {}, {u"a.jpg"_s}, false} << before;
}

void AlbumBrowserTest::loadedAlbumsFollowLibraryChanges()
{
    QFETCH(PhotoLibraryChange, change);
    QFETCH(QStringList, albums);
    AlbumBrowserService browser(*m_library, m_scheduler);
    test::runTask(browser.loadAlbums(), m_scheduler);
    m_library->addAsset(AssetBuilder(u"d.jpg"_s));
    // The identifier exists since init(), so this replaces Rom and raises it from 2 to 3 assets
    // instead of adding a second album.
    m_library->addAlbum(u"album:Reisen/Rom"_s, u"Rom"_s, {u"a.jpg"_s, u"b.jpg"_s, u"d.jpg"_s}, u"folder:Reisen"_s);
    m_library->addAlbum(u"album:Neu"_s, u"Neu"_s, {u"d.jpg"_s});

    // Sent only after the library has its new content, because a reload reads what is there at
    // that moment. The test never calls loadAlbums() again; the change alone must bring the
    // update.
    m_library->injectChange(change);
    test::runUntilSettled(m_scheduler);

    QStringList loaded;
    for (const AlbumInfo &info : AlbumBrowserService::flattenAlbums(browser.albumTree()))
        loaded << QStringLiteral("%1 %2").arg(info.title).arg(info.assetCount);
    loaded.sort();
    QCOMPARE(loaded, albums);
    QVERIFY(!browser.isLoading());
}

void AlbumBrowserTest::albumsFollowScansAndAnotherFolder()
{
    test::FolderLibraryHarness harness;
    harness.tree.photo(u"Reisen/a.jpg"_s);
    FolderPhotoLibrary &library = harness.openScanned();
    AlbumBrowserService browser(library, harness.scheduler);
    test::runTask(browser.loadAlbums(), harness.scheduler);
    QCOMPARE(outline(browser.albumTree()), u"Reisen <album:Reisen> 1\n"_s);

    harness.tree.photo(u"Reisen/b.jpg"_s);
    harness.rescan();
    test::runUntilSettled(harness.scheduler);
    QCOMPARE(outline(browser.albumTree()), u"Reisen <album:Reisen> 2\n"_s);

    QTemporaryDir otherDir;
    test::FixtureTree other(otherDir.path());
    other.photo(u"Familie/c.jpg"_s);
    // Listens before the folder is switched, so that a scan finishing early is not missed.
    QSignalSpy scanned(&library, &FolderPhotoLibrary::scanFinished);
    library.setLibraryRoot(otherDir.path());
    // Read at once, the new folder has no albums yet; its scan brings them.
    test::runUntilSettled(harness.scheduler);
    // The scan is awaited with the real event loop; settling the fake scheduler above does not
    // guarantee that it is done.
    QTRY_VERIFY_WITH_TIMEOUT(!scanned.isEmpty(), 60000);
    // Lets the reload that follows from the finished scan run before the tree is read.
    test::runUntilSettled(harness.scheduler);
    QCOMPARE(outline(browser.albumTree()), u"Familie <album:Familie> 1\n"_s);
}

TAVRINO_TEST_MAIN(AlbumBrowserTest)
#include "tst_albumbrowser.moc"
