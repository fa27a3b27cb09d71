// SPDX-License-Identifier: GPL-3.0-or-later
// The loader's private folder: folders left over by loaders of processes that no longer run go at
// the next start, and nothing else does; a file serves only the asset it was written for.
#include "loading/LoaderFiles.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace tavrino;

namespace {

// True only if the file opened and took all the bytes. What the file held before is replaced.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A file that cannot be opened reads as empty, so a comparison with expected content fails in that
// case too.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// lstat looks at the entry itself, so a symbolic link counts as existing even if its target is
// gone. QFileInfo::exists would follow the link.
bool existsUnfollowed(const QString &path)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Whether someone holds the lock of a loader folder.
bool isLocked(const QString &lockPath)
{
    // Opened without creating it, so a missing lock file counts as not locked and the check leaves
    // nothing behind.
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // flock ties a lock to the open file, not to the process, so this fresh descriptor also runs
    // into a lock held by the test itself. If the lock is free it is taken briefly and released by
    // the close.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

// A loader folder with a lock file and a clip, as a loader leaves it.
QString makeLoaderFolder(const QString &parent, const QString &name)
{
    const QString folder = parent + u'/' + name;
    QDir().mkdir(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The lock file is there but nobody holds it, which is the state after a loader's process has
    // ended.
    writeFile(folder + u"/.lock"_s, {});
    writeFile(folder + u"/slideshow_clip.mov"_s, "clip");
    return folder;
}

enum class Setup {
    leftOver,
    leftOverWithoutLock,
    lockedByAnother,
    liveHere,
    symlink,
    notALoaderFolder,
    fileNamedLikeOne,
    otherUser
};

} // namespace

class LoaderFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void onlyLeftOverLoaderFoldersGoAtStart_data();
    void onlyLeftOverLoaderFoldersGoAtStart();
    void aFolderIsLockedForItsWholeLife();
    void aFileServesOnlyTheAssetItWasWrittenFor();
};

void LoaderFilesTest::onlyLeftOverLoaderFoldersGoAtStart_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<bool>("removed");
    QTest::newRow("left over, lock free") << int(Setup::leftOver) << true;
    QTest::newRow("left over, no lock file") << int(Setup::leftOverWithoutLock) << true;
    QTest::newRow("lock held by another process") << int(Setup::lockedByAnother) << false;
    QTest::newRow("live loader of this process") << int(Setup::liveHere) << false;
    QTest::newRow("symbolic link to a folder") << int(Setup::symlink) << false;
    QTest::newRow("not a loader folder") << int(Setup::notALoaderFolder) << false;
    QTest::newRow("file named like a loader folder") << int(Setup::fileNamedLikeOne) << false;
    QTest::newRow("another user's folder") << int(Setup::otherUser) << false;
}

// Each row puts one entry at `path`, then starts a loader on the same parent and looks at whether
// that entry is gone. The symbolic link's target lies in a second directory, so damage done
// through the link would show there.
void LoaderFilesTest::onlyLeftOverLoaderFoldersGoAtStart()
{
    QFETCH(int, setup);
    QFETCH(bool, removed);
    QTemporaryDir parent;
    QTemporaryDir elsewhere;
    QString path;
    // Files that must survive whatever happens to `path`.
    QStringList untouchable;
    // Negative means that no lock was taken. The descriptor has to stay open past the new loader's
    // start, as closing it gives up the lock.
    int heldLock = -1;
    std::unique_ptr<LoaderFiles> live;
    switch (Setup(setup)) {
    case Setup::leftOver:
        path = makeLoaderFolder(parent.path(), u"loader-old111"_s);
        break;
    case Setup::leftOverWithoutLock:
        path = makeLoaderFolder(parent.path(), u"loader-old222"_s);
        QFile::remove(path + u"/.lock"_s);
        break;
    case Setup::lockedByAnother:
        path = makeLoaderFolder(parent.path(), u"loader-held33"_s);
        // A second open of the lock file conflicts just as one from another process would, so no
        // child process is needed.
        heldLock = ::open(QFile::encodeName(path + u"/.lock"_s).constData(), O_RDWR | O_CLOEXEC);
        QCOMPARE(::flock(heldLock, LOCK_EX | LOCK_NB), 0);
        untouchable << path + u"/slideshow_clip.mov"_s;
        break;
    case Setup::liveHere:
        // Owned outside the switch so that this loader is still alive, and its folder locked, when
        // the second one starts.
        live = std::make_unique<LoaderFiles>(parent.path());
        path = live->directory();
        QVERIFY(writeFile(path + u"/slideshow_clip.mov"_s, "clip"));
        untouchable << path + u"/slideshow_clip.mov"_s;
        break;
    case Setup::symlink: {
        // The target has all the contents of a left-over folder with a free lock. Only the link in
        // its place in the parent should keep it from being removed.
        const QString target = makeLoaderFolder(elsewhere.path(), u"target"_s);
        path = parent.path() + u"/loader-link44"_s;
        QVERIFY(QFile::link(target, path));
        untouchable << target + u"/slideshow_clip.mov"_s << target + u"/.lock"_s;
        break;
    }
    case Setup::notALoaderFolder:
        // Lock file and clip are the same as in a left-over folder, so the name alone makes the
        // difference.
        path = makeLoaderFolder(parent.path(), u"thumbnails-old"_s);
        untouchable << path + u"/slideshow_clip.mov"_s;
        break;
    case Setup::fileNamedLikeOne:
        path = parent.path() + u"/loader-file55"_s;
        QVERIFY(writeFile(path, "not a folder"));
        break;
    case Setup::otherUser:
        // Giving a folder away needs root, so the row is skipped for ordinary users.
        if (::geteuid() != 0)
            QSKIP("only root can make a folder of another user");
        path = makeLoaderFolder(parent.path(), u"loader-other6"_s);
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        untouchable << path + u"/slideshow_clip.mov"_s;
        break;
    }

    // Constructing the loader's files is the step under test: it clears left-over folders and
    // makes a folder of its own.
    const LoaderFiles files(parent.path());
    QVERIFY(files.isValid());
    QVERIFY(files.directory() != path);
    // Checked without following links, so the link itself has to be there still, not merely its
    // target.
    QCOMPARE(existsUnfollowed(path), !removed);
    for (const QString &file : std::as_const(untouchable))
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    if (heldLock >= 0)
        ::close(heldLock);
}

void LoaderFilesTest::aFolderIsLockedForItsWholeLife()
{
    QTemporaryDir parent;
    auto first = std::make_unique<LoaderFiles>(parent.path());
    const QString directory = first->directory();
    QVERIFY(QFileInfo(directory).fileName().startsWith(u"loader-"_s));
    // Qt reports the owner's rights a second time as those of the current user, hence both sets.
    // The mask covers group and others as well, so any right for them fails the comparison.
    QCOMPARE(QFileInfo(directory).permissions() & 0x7777,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                 | QFile::ExeUser);
    QVERIFY(isLocked(directory + u"/.lock"_s));
    // Nothing but the locked folders themselves is left in the parent by their making.
    const LoaderFiles second(parent.path());
    // The two entries are the folders of both loaders, which also shows that starting the second
    // did not clear away the first.
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
    QVERIFY(QFileInfo::exists(directory));

    // Destroying a loader removes its own folder at once and leaves the other loader's alone.
    first.reset();
    QVERIFY(!existsUnfollowed(directory));
    QVERIFY(QFileInfo::exists(second.directory()));
}

void LoaderFilesTest::aFileServesOnlyTheAssetItWasWrittenFor()
{
    QTemporaryDir parent;
    LoaderFiles files(parent.path());
    const QString clip = files.pathFor(u"slideshow_livephoto_clip.mov"_s);
    const QString first = files.temporaryPath();
    QVERIFY(writeFile(first, "A"));
    QVERIFY(files.adopt(first, clip, u"Urlaub/2023_Rom/1.jpg"_s));
    QVERIFY(files.owns(clip, u"Urlaub/2023_Rom/1.jpg"_s));
    // The two identifiers differ only in where slashes and underscores stand. With slashes
    // replaced by underscores both read Urlaub_2023_Rom_1.jpg, so ownership has to go by the full
    // identifier.
    QVERIFY(!files.owns(clip, u"Urlaub_2023/Rom/1.jpg"_s));

    // Another asset's write to the same name is refused and leaves the file as it was.
    const QString foreign = files.temporaryPath();
    QVERIFY(writeFile(foreign, "B"));
    QVERIFY(!files.adopt(foreign, clip, u"Urlaub_2023/Rom/1.jpg"_s));
    // A refused file is deleted as well, so the caller has no temporary file left to clear up.
    QVERIFY(!QFileInfo::exists(foreign));
    QCOMPARE(readFile(clip), "A");

    // A second write for the same asset finds the file there and keeps it.
    const QString again = files.temporaryPath();
    QVERIFY(writeFile(again, "A2"));
    // Success here means that the asset's file is in place, not that the new data was stored: "A2"
    // is thrown away and "A" stays, so a clip already handed out does not change.
    QVERIFY(files.adopt(again, clip, u"Urlaub/2023_Rom/1.jpg"_s));
    QVERIFY(!QFileInfo::exists(again));
    QCOMPARE(readFile(clip), "A");
    QCOMPARE(files.ownerOf(clip), u"Urlaub/2023_Rom/1.jpg"_s);
}

TAVRINO_TEST_MAIN(LoaderFilesTest)
#include "tst_loaderfiles.moc"
