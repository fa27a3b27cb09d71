// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderLibraryHarness.h"

#include "platform/photos/FolderPhotoLibrary.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QtTest>

#include <sqlite3.h>

using namespace tavrino;
using namespace tavrino::test;

namespace {

// A mount table the test edits while the library reads it, also from its scan thread. Below the
// root file system it lists one mount per given mount point, all of `fileSystemType`.
class MountTable
{
public:
    // Writes the table in the layout of Linux mountinfo. Ids count up from 2, and each mount names
    // the root entry, id 1, as its parent. A first mount point ending in "/NAS" gives "2 1 0:42 /
    // .../NAS rw - cifs //nas/fotos rw". An empty list leaves just the root line, which is how a
    // test says that nothing is mounted.
    void set(const QStringList &mountPoints, const QString &fileSystemType = QStringLiteral("cifs"))
    {
        QByteArray text = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
        int id = 2;
        for (const QString &mountPoint : mountPoints) {
            // Mountinfo separates its fields by spaces, so a space inside a path has to be written
            // as \040. Without that, "USB Stick" would split into two fields and shift the ones
            // after it.
            text += QByteArray::number(id) + " 1 0:" + QByteArray::number(40 + id) + " / "
                + mountPoint.toUtf8().replace(" ", "\\040") + " rw - " + fileSystemType.toUtf8() + " //nas/fotos rw\n";
            ++id;
        }
        // The text is finished before the lock is taken, so a reader on the scan thread gets
        // either the old table or the new one, never a half-built one.
        QMutexLocker lock(&m_mutex);
        m_text = text;
    }

    // The returned function keeps a pointer to this table, so the table must outlive whoever calls
    // it. It parses the current text on each call, so a later set() shows at the next call without
    // handing out a new provider.
    MountTableProvider provider()
    {
        return [this] {
            QMutexLocker lock(&m_mutex);
            return MountClassifier::fromMountInfo(m_text);
        };
    }

private:
    QMutex m_mutex;
    QByteArray m_text;
};

// Moves everything below `from` into `to`, leaving `from` behind as an empty folder, as an
// unmounted share leaves its mount point.
void moveContents(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir source(from);
    // The names are listed once before anything moves, so the renames don't disturb the loop.
    // Hidden entries are included, or the folder would not end up empty. A failed rename records a
    // test failure but returns from this helper alone; the calling test runs on.
    for (const QString &name : source.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        QVERIFY2(QDir().rename(source.filePath(name), to + QLatin1Char('/') + name), qPrintable(name));
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Sorted, so that comparisons don't depend on the order in which the library returns its assets.
QStringList identifiers(const QList<PhotoAsset> &assets)
{
    QStringList ids;
    for (const PhotoAsset &asset : assets)
        ids.append(asset.localIdentifier);
    return sorted(ids);
}

// False covers three cases: no such asset, a first resource that is not local, and one whose
// availability is unknown. A negative answer therefore doesn't prove that the asset still exists;
// the tests check that separately through the identifiers.
bool locallyAvailable(const FolderPhotoLibrary &library, const QString &id)
{
    const std::optional<PhotoAsset> asset = library.fetchAsset(id);
    return asset && asset->resources.first().locallyAvailable == std::optional<bool>(true);
}

// The final result of a full-quality request that may fetch.
ImageResultInfo finalImageResult(FolderPhotoLibrary &library, const QString &id)
{
    const std::optional<PhotoAsset> asset = library.fetchAsset(id);
    // A missing asset gives notFound and a request without a final answer gives stalled, so a
    // failed comparison shows which of the two happened.
    if (!asset)
        return {false, false, false, PhotoError{PhotoError::notFound, QStringLiteral("no asset")}};
    std::optional<ImageResultInfo> result;
    ImageRequestOptions options;
    options.deliveryMode = ImageDeliveryMode::highQualityFormat;
    // Needed for files on a mounted network share, which count as not locally available even while
    // they can be read.
    options.networkAccessAllowed = true;
    library.requestImage(*asset, QSize(80, 60), ContentMode::aspectFit, options,
                         [&result](const QImage &, const ImageResultInfo &info) {
                             // Degraded images are previews that may come before the real one;
                             // taking one as the answer would end the wait too early.
                             if (!info.degraded)
                                 result = info;
                         });
    // Runs the event loop while waiting, so results delivered through it can arrive.
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 30000))
        return {false, false, false, PhotoError{PhotoError::stalled, QStringLiteral("no result")}};
    return *result;
}

// A folder library with photos on the local disk and on a share mounted at `mountDir` of its root
// (at the root itself when that is empty), reading a mount table the test controls.
struct ShareLibrary
{
    // Declared first so that it outlives the library, whose scan thread reads it.
    MountTable table;
    // Owns the library and its folders. The references the tests get from open() and openScanned()
    // end when harness.library is reset.
    FolderLibraryHarness harness;
    QString mountDir;
    QString fileSystem;
    QString mountPoint;
    // Holds the contents of the share while it is unmounted. Tests change files in here to imitate
    // edits made while the share was away.
    QTemporaryDir away;

    // Sets up the files and the table but opens no library, so a test can still add files, such as
    // a clip, before the first scan. The provider is put into the harness here because the library
    // is opened from it later.
    explicit ShareLibrary(const QString &dir, const QString &type = QStringLiteral("cifs"))
        : mountDir(dir), fileSystem(type)
    {
        harness.mountTable = table.provider();
        // Symbolic links are resolved because a mount table lists real paths; a temporary folder
        // reached through a link would otherwise not match its entry.
        const QString root = QFileInfo(harness.libraryDir.path()).canonicalFilePath();
        mountPoint = mountDir.isEmpty() ? root : root + QLatin1Char('/') + mountDir;
        for (const QString &id : localIds() + shareIds())
            harness.tree.photo(id);
        table.set({mountPoint}, fileSystem);
    }

    QStringList localIds() const
    {
        // With the share at the root nothing lies outside it, so there are no local photos and
        // loops over this list do nothing.
        return mountDir.isEmpty() ? QStringList()
                                  : QStringList{QStringLiteral("Alltag/a.jpg"), QStringLiteral("b.jpg")};
    }
    QStringList shareIds() const
    {
        // Two photos in a subfolder and one directly on the share, so both depths are covered. For
        // "NAS" the first id is "NAS/Urlaub/c.jpg"; for a share at the root it is "Urlaub/c.jpg".
        return {onShare(QStringLiteral("Urlaub/c.jpg")), onShare(QStringLiteral("Urlaub/d.jpg")),
                onShare(QStringLiteral("e.jpg"))};
    }
    QStringList allIds() const { return sorted(localIds() + shareIds()); }
    QString onShare(const QString &relative) const
    {
        return mountDir.isEmpty() ? relative : mountDir + QLatin1Char('/') + relative;
    }

    // The share goes away; its mount point stays behind, empty.
    void unmount()
    {
        // Emptying the folder and dropping the table entry together stand for the unmount. An
        // empty folder that was never a mount means deleted files instead, as
        // emptiedPlainFolderLosesItsFiles() checks.
        moveContents(mountPoint, away.path());
        table.set({}, fileSystem);
    }
    // It comes back with what is on it now.
    void remount()
    {
        moveContents(away.path(), mountPoint);
        table.set({mountPoint}, fileSystem);
    }
};

} // namespace

// Checks how the folder library tells a storage that is away from files that were deleted. Most
// tests scan once with the share mounted, unmount it, then rescan or reopen and compare the
// reported changes with the assets still listed. Files on a vanished mount must stay in the
// library as disconnected, while files missing from a present folder must go.
class PhotoLibraryMountsTest : public QObject
{
    Q_OBJECT

private slots:
    void vanishedMountKeepsItsAssetsUntilItReturns_data();
    void vanishedMountKeepsItsAssetsUntilItReturns();
    void everyRequestForAnAwayFileFailsClearly_data();
    void everyRequestForAnAwayFileFailsClearly();
    void restartWithTheMountAwayKeepsTheAssets_data();
    void restartWithTheMountAwayKeepsTheAssets();
    void emptiedPlainFolderLosesItsFiles_data();
    void emptiedPlainFolderLosesItsFiles();
    void indexFromBeforeMountsWereKeptIsNotRebuilt();
};

void PhotoLibraryMountsTest::vanishedMountKeepsItsAssetsUntilItReturns_data()
{
    QTest::addColumn<QString>("mountDir");
    QTest::addColumn<QString>("fileSystem");

    QTest::newRow("network share below the root") << QStringLiteral("NAS") << QStringLiteral("cifs");
    // The mount point lies two levels deep and has a space in its name, so this row also covers
    // the \040 escape in the table.
    QTest::newRow("drive below the root") << QStringLiteral("Fotos/USB Stick") << QStringLiteral("vfat");
    QTest::newRow("share mounted at the root") << QString() << QStringLiteral("nfs4");
}

void PhotoLibraryMountsTest::vanishedMountKeepsItsAssetsUntilItReturns()
{
    QFETCH(QString, mountDir);
    QFETCH(QString, fileSystem);

    ShareLibrary share(mountDir, fileSystem);
    FolderPhotoLibrary &library = share.harness.openScanned();
    const QStringList all = share.allIds();
    QCOMPARE(identifiers(library.fetchAssets(all)), all);
    // Taken before the unmount, to show later that the collections survive it unchanged.
    const QList<PhotoCollection> collections = library.topLevelUserCollections();

    share.unmount();
    const PhotoLibraryChange gone = share.harness.rescan();
    QCOMPARE(gone.removed, QStringList());
    QCOMPARE(gone.added, QStringList());
    // Also holds for cifs and nfs4, whose files are not locally available even when mounted. The
    // change reported here is thus more than that flag turning false: the files went from
    // reachable to disconnected.
    QCOMPARE(sorted(gone.availabilityChanged), sorted(share.shareIds()));
    QCOMPARE(identifiers(library.fetchAssets(all)), all);
    QCOMPARE(library.topLevelUserCollections(), collections);
    for (const QString &id : share.shareIds()) {
        QVERIFY2(!locallyAvailable(library, id), qPrintable(id));
        // The resolver result is used without a check, so the resolver must still return an entry
        // for a file that is away, marked as disconnected.
        QVERIFY2(library.fileResolver()(id)->disconnected, qPrintable(id));
    }
    for (const QString &id : share.localIds()) {
        QVERIFY2(locallyAvailable(library, id), qPrintable(id));
        QCOMPARE(finalImageResult(library, id).error, std::optional<PhotoError>());
    }
    // Network access is allowed in this request, yet it has to end with the storage error and not
    // be reported as an image waiting in the cloud.
    const ImageResultInfo failed = finalImageResult(library, share.shareIds().first());
    QCOMPARE(failed.error, std::optional<PhotoError>(storageNotConnectedError()));
    QVERIFY(!failed.inCloud);

    // A scan while the share is still away changes nothing.
    QVERIFY(share.harness.rescan().isEmpty());

    // It comes back without one file that was deleted meanwhile.
    QVERIFY(QFile::remove(share.away.filePath(QStringLiteral("e.jpg"))));
    share.remount();
    const PhotoLibraryChange back = share.harness.rescan();
    const QString deleted = share.onShare(QStringLiteral("e.jpg"));
    // The removal is reported now and not at the unmount: a file missing from a mount that is
    // present is really gone. Deleting e.jpg leaves the Urlaub folder untouched.
    QCOMPARE(back.removed, QStringList{deleted});
    QCOMPARE(back.added, QStringList());
    QStringList kept = share.shareIds();
    kept.removeAll(deleted);
    // The deleted file must appear under removed alone, not also as a change of availability.
    QCOMPARE(sorted(back.availabilityChanged), sorted(kept));
    QVERIFY(!library.fetchAsset(deleted));
    for (const QString &id : kept) {
        // Back on its mount, a vfat drive counts as local, while cifs and nfs4 shares don't. The
        // image request below succeeds for all three because it may use the network.
        QCOMPARE(locallyAvailable(library, id), fileSystem == QLatin1String("vfat"));
        QCOMPARE(finalImageResult(library, id).error, std::optional<PhotoError>());
    }
}

void PhotoLibraryMountsTest::everyRequestForAnAwayFileFailsClearly_data()
{
    QTest::addColumn<QString>("request");

    QTest::newRow("player item") << QStringLiteral("player item");
    QTest::newRow("video") << QStringLiteral("video");
    QTest::newRow("resource write") << QStringLiteral("resource write");
}

void PhotoLibraryMountsTest::everyRequestForAnAwayFileFailsClearly()
{
    QFETCH(QString, request);
    if (!media::canWriteClips())
        QSKIP("no ffmpeg to write a clip");

    ShareLibrary share(QStringLiteral("NAS"));
    const QString clip = share.onShare(QStringLiteral("clip.mp4"));
    // Added before the library is opened, so the first scan finds the clip while the share is
    // still mounted.
    share.harness.tree.clip(clip);
    FolderPhotoLibrary &library = share.harness.openScanned();
    share.unmount();
    share.harness.rescan();
    const std::optional<PhotoAsset> asset = library.fetchAsset(clip);
    QVERIFY(asset);

    // The outer optional tells whether a handler has run, the inner one holds its error. A request
    // that wrongly succeeds thus ends the wait at once and fails the comparison, instead of
    // running into the timeout.
    std::optional<std::optional<PhotoError>> error;
    VideoRequestOptions options;
    options.networkAccessAllowed = true;
    const auto videoHandler = [&error](const std::optional<VideoFile> &, const ImageResultInfo &info) {
        error = info.error;
    };
    QTemporaryDir target;
    const QString written = target.filePath(QStringLiteral("written.mp4"));
    if (request == QLatin1String("player item")) {
        library.requestPlayerItem(*asset, options, videoHandler);
    } else if (request == QLatin1String("video")) {
        library.requestVideo(*asset, options, videoHandler);
    } else {
        library.writeResource(asset->resources.first(), written, ResourceWriteOptions{true, {}},
                              [&error](const std::optional<PhotoError> &failure) { error = failure; });
    }
    QTRY_VERIFY_WITH_TIMEOUT(error.has_value(), 30000);
    QCOMPARE(*error, std::optional<PhotoError>(storageNotConnectedError()));
    // Matters for the resource write: a failed one must leave no file at the target, not even an
    // empty one.
    QVERIFY(!QFile::exists(written));
}

void PhotoLibraryMountsTest::restartWithTheMountAwayKeepsTheAssets_data()
{
    QTest::addColumn<QString>("mountDir");

    QTest::newRow("below the root") << QStringLiteral("NAS");
    QTest::newRow("at the root") << QString();
}

void PhotoLibraryMountsTest::restartWithTheMountAwayKeepsTheAssets()
{
    QFETCH(QString, mountDir);

    ShareLibrary share(mountDir);
    share.harness.openScanned();
    // Closes the library before the share goes away, so the next one learns of the assets from the
    // stored index and not from its own earlier scan.
    share.harness.library.reset();

    share.unmount();
    FolderPhotoLibrary &library = share.harness.open(true);
    // Both spies are set up straight after opening, to catch what the first scan reports. No
    // change signal at all is fine too, since the loop below then has nothing to check.
    QSignalSpy changed(&library, &PhotoLibrary::libraryDidChange);
    QSignalSpy finished(&library, &FolderPhotoLibrary::scanFinished);
    // Before the first scan has run the assets already read as away.
    QVERIFY(!locallyAvailable(library, share.shareIds().first()));
    QVERIFY(finished.wait(60000));
    for (const QList<QVariant> &arguments : std::as_const(changed))
        QCOMPARE(arguments.first().value<PhotoLibraryChange>().removed, QStringList());
    QCOMPARE(identifiers(library.fetchAssets(share.allIds())), share.allIds());
    for (const QString &id : share.shareIds())
        QVERIFY2(library.fileResolver()(id)->disconnected, qPrintable(id));
}

void PhotoLibraryMountsTest::emptiedPlainFolderLosesItsFiles_data()
{
    QTest::addColumn<bool>("shareAway");

    QTest::newRow("share mounted") << false;
    QTest::newRow("beside a share that is away") << true;
}

// The Alltag folder is emptied by the same helper as an unmounted share. What differs is that no
// mount was ever listed there, so its photo must be removed, and a share that is away beside it
// must not prevent that.
void PhotoLibraryMountsTest::emptiedPlainFolderLosesItsFiles()
{
    QFETCH(bool, shareAway);

    ShareLibrary share(QStringLiteral("NAS"));
    FolderPhotoLibrary &library = share.harness.openScanned();
    if (shareAway)
        share.unmount();
    QTemporaryDir elsewhere;
    moveContents(share.harness.tree.path(QStringLiteral("Alltag")), elsewhere.path());
    const PhotoLibraryChange change = share.harness.rescan();
    QCOMPARE(change.removed, QStringList{QStringLiteral("Alltag/a.jpg")});
    QVERIFY(!library.fetchAsset(QStringLiteral("Alltag/a.jpg")));
    QCOMPARE(identifiers(library.fetchAssets(share.shareIds())), sorted(share.shareIds()));
}

void PhotoLibraryMountsTest::indexFromBeforeMountsWereKeptIsNotRebuilt()
{
    ShareLibrary share(QStringLiteral("NAS"));
    share.harness.openScanned();
    // The library has to let go of its index before the test edits the file directly.
    share.harness.library.reset();

    // The index as the version before this one left it: no table of mounts.
    sqlite3 *database = nullptr;
    const QByteArray indexPath = QFile::encodeName(share.harness.cacheDir.filePath(QStringLiteral("index.sqlite")));
    QCOMPARE(sqlite3_open(indexPath.constData(), &database), SQLITE_OK);
    // Dropping the table fails if it doesn't exist, so this also shows that the scan above had
    // created it.
    QCOMPARE(sqlite3_exec(database, "DROP TABLE mounts; PRAGMA user_version = 1;", nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(database);

    FolderPhotoLibrary &library = share.harness.open(true);
    QSignalSpy finished(&library, &FolderPhotoLibrary::scanFinished);
    // Compared before waiting for the scan, so the assets must come from the old index itself. An
    // index thrown away and rebuilt would be empty or not yet ready here.
    QCOMPARE(identifiers(library.fetchAssets(share.allIds())), share.allIds());
    QCOMPARE(library.state(), LibraryState::ready);
    // The unmount below has to wait for this scan. With the table dropped, the scan is what
    // records the share as a mount while it is still there.
    QVERIFY(finished.wait(60000));

    // From its first scan on it knows the share.
    share.unmount();
    QCOMPARE(share.harness.rescan().removed, QStringList());
    QCOMPARE(identifiers(library.fetchAssets(share.allIds())), share.allIds());
}

TAVRINO_TEST_MAIN(PhotoLibraryMountsTest)
#include "tst_photolibrarymounts.moc"
