// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/mounts/MountClassifier.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace tavrino;

namespace {

// A mount table as the kernel writes it, one row per kind of file system the library may sit on.
const QByteArray fixtureMountInfo = R"(21 27 0:20 / /proc rw,relatime - proc proc rw
27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard
60 27 0:50 / /home rw,relatime shared:30 - btrfs /dev/nvme0n1p3 rw,space_cache=v2
61 27 0:51 / /mnt/nas rw,relatime shared:31 - nfs4 nas:/photos rw,vers=4.2
62 27 0:52 / /mnt/share rw,relatime - cifs //server/bilder rw,vers=3.1.1
63 60 0:53 / /home/anna/Remote rw,nosuid,nodev,relatime - fuse.sshfs anna@host:/srv rw,user_id=1000
64 60 0:54 / /home/anna/Cloud rw,nosuid,nodev,relatime - fuse.rclone gdrive: rw,user_id=1000
65 27 8:17 / /media/usb rw,relatime - fuseblk /dev/sdb1 rw,user_id=0,allow_other
66 27 8:33 / /media/card rw,relatime - vfat /dev/sdc1 rw,fmask=0022
67 61 0:55 / /mnt/nas/local rw,relatime - tmpfs tmpfs rw
68 27 0:56 / /mnt/My\040Photos rw,relatime - nfs server:/p rw
69 27 0:57 / /mnt/nas rw,relatime - ext4 /dev/sdd1 rw
70 60 0:58 / /run/user/1000/gvfs rw,nosuid,nodev,relatime - fuse.gvfsd-fuse gvfsd-fuse rw
71 27 0:59 / /srv/nfs4 rw,relatime - nfs4 nas:/b rw
this line is not a mount
)";

} // namespace

// Checks which storage a photo path belongs to, mostly from mount tables given as text, so the
// results don't depend on the disks of the machine. The table-driven test feeds paths through the
// fixture table above and compares the file system type and the remote flag. The tests after it
// use one or two hand-written rows together with real files in a temporary folder, because there
// the outcome also depends on whether the file exists and how much of it is stored. The last test
// reads the live table instead.
class MountClassifierTest : public QObject
{
    Q_OBJECT

private slots:
    void classifiesPathsByTheirMount_data();
    void classifiesPathsByTheirMount();
    void sparsePlaceholdersCountAsRemote();
    void missingFilesAndVolumesAreMissing();
    void remoteMountsAreNeverTouched();
    void readsThisProcessesMountTable();
};

// The path column need not exist on disk, since classifiesPathsByTheirMount asks just for the
// mount and the remote flag. The rows cover plain file systems, network shares, FUSE mounts and
// the rules for choosing between several matching mounts.
void MountClassifierTest::classifiesPathsByTheirMount_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fileSystem");
    QTest::addColumn<bool>("remote");
    QTest::newRow("root ext4") << "/srv/photos/a.jpg"
                               << "ext4" << false;
    QTest::newRow("home btrfs") << "/home/anna/Bilder/a.jpg"
                                << "btrfs" << false;
    // No row of the table covers this path but the root, so it falls back to ext4 and counts as
    // local.
    QTest::newRow("unmounted share path") << "/mnt/nfs-not-mounted/a.jpg"
                                          << "ext4" << false;
    QTest::newRow("nfs4") << "/srv/nfs4/2023/a.jpg"
                          << "nfs4" << true;
    QTest::newRow("cifs") << "/mnt/share/2024/a.jpg"
                          << "cifs" << true;
    QTest::newRow("sshfs") << "/home/anna/Remote/a.jpg"
                           << "fuse.sshfs" << true;
    QTest::newRow("rclone") << "/home/anna/Cloud/Fotos/a.heic"
                            << "fuse.rclone" << true;
    QTest::newRow("gvfs") << "/run/user/1000/gvfs/smb-share/a.jpg"
                          << "fuse.gvfsd-fuse" << true;
    // The type has to be told apart from the fuse.* names: fuseblk stands for a block device
    // served through FUSE, so a test for the prefix "fuse" alone would turn this disk into a
    // remote one.
    QTest::newRow("fuseblk is a local disk") << "/media/usb/DCIM/a.jpg"
                                             << "fuseblk" << false;
    QTest::newRow("memory card") << "/media/card/DCIM/a.jpg"
                                 << "vfat" << false;
    // Mount points match by whole path components. "/home/anna/Remote" is a string prefix of
    // "/home/anna/RemoteX" but not its parent, so the match is /home with btrfs.
    QTest::newRow("prefix is not a parent") << "/home/anna/RemoteX/a.jpg"
                                            << "btrfs" << false;
    QTest::newRow("mount point itself") << "/home/anna/Cloud"
                                        << "fuse.rclone" << true;
    // The raw string keeps the backslash, so the table really holds "\040", the octal escape the
    // kernel writes for a space. It must be decoded before it can match this path.
    QTest::newRow("escaped space") << "/mnt/My Photos/a.jpg"
                                   << "nfs" << true;
    // Rows 61 and 69 share the mount point /mnt/nas. The later one, ext4, lies on top, so the nfs4
    // share beneath it must not make the path remote.
    QTest::newRow("later mount hides earlier") << "/mnt/nas/a.jpg"
                                               << "ext4" << false;
    // The longer mount point wins over the later row: /mnt/nas/local is row 67 and still beats
    // /mnt/nas in row 69.
    QTest::newRow("nested local mount") << "/mnt/nas/local/a.jpg"
                                        << "tmpfs" << false;
}

void MountClassifierTest::classifiesPathsByTheirMount()
{
    QFETCH(QString, path);
    QFETCH(QString, fileSystem);
    QFETCH(bool, remote);
    const MountClassifier classifier = MountClassifier::fromMountInfo(fixtureMountInfo);
    // The fixture has fifteen lines. The last one is no mount and is dropped, while both rows for
    // /mnt/nas are kept.
    QCOMPARE(classifier.mounts().size(), 14);
    const MountClassifier::Mount *mount = classifier.mountFor(path);
    // Ends the test here on a null mount, before the pointer is read below.
    QVERIFY(mount);
    QCOMPARE(mount->fileSystemType, fileSystem);
    QCOMPARE(classifier.isOnRemoteMount(path), remote);
}

void MountClassifierTest::sparsePlaceholdersCountAsRemote()
{
    QTemporaryDir dir;
    // The table makes everything local ext4, so a Remote result below can come just from the file
    // itself.
    const MountClassifier classifier = MountClassifier::fromMountInfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
    const QString placeholder = dir.filePath(QStringLiteral("placeholder.mov"));
    const QString written = dir.filePath(QStringLiteral("written.mov"));
    const QString tiny = dir.filePath(QStringLiteral("tiny.jpg"));
    {
        // The inner scope closes the file before it is classified, so size and content have
        // reached the file system by then.
        QFile file(placeholder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Growing a file without writing to it leaves a hole: it reports 8 MiB but occupies next
        // to no space, like a cloud file whose content has not been downloaded.
        QVERIFY(file.resize(8 * 1024 * 1024));
    }
    {
        QFile file(written);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(512 * 1024, 'x')) == 512 * 1024);
    }
    {
        QFile file(tiny);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Also grown without data, but so small that an allocation of nothing proves little. It
        // has to stay local.
        QVERIFY(file.resize(4096));
    }
    QCOMPARE(classifier.locate(placeholder), StorageLocation::Remote);
    QCOMPARE(classifier.locate(written), StorageLocation::Local);
    QCOMPARE(classifier.locate(tiny), StorageLocation::Local);
    // The same rule on bare numbers, size first: 1 MiB with nothing allocated is a placeholder, 1
    // MiB fully allocated is not, and 1000 bytes are too few to judge.
    QVERIFY(MountClassifier::looksLikePlaceholder(1 << 20, 0));
    QVERIFY(!MountClassifier::looksLikePlaceholder(1 << 20, 1 << 20));
    QVERIFY(!MountClassifier::looksLikePlaceholder(1000, 0));
}

void MountClassifierTest::missingFilesAndVolumesAreMissing()
{
    QTemporaryDir dir;
    const MountClassifier classifier = MountClassifier::fromMountInfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
    QCOMPARE(classifier.locate(dir.filePath(QStringLiteral("gone.jpg"))), StorageLocation::Missing);
    // The root row still covers this path, as a volume that is not mounted has no row of its own.
    // Missing therefore follows from the absent file, not from the table.
    QCOMPARE(classifier.locate(QStringLiteral("/media/unplugged-disk/DCIM/a.jpg")), StorageLocation::Missing);
    // A folder that exists is local, although it has no content of its own that could be measured
    // like a file's.
    QCOMPARE(classifier.locate(dir.path()), StorageLocation::Local);
}

void MountClassifierTest::remoteMountsAreNeverTouched()
{
    // The temporary folder is declared a network share: it must be classified from the table
    // alone, so even a file that does not exist there counts as remote rather than missing.
    QTemporaryDir dir;
    // The second row mounts the share exactly at the temporary folder, so it is the longer match
    // and beats the root row. The path is encoded to bytes because the table is a byte array.
    const MountClassifier classifier = MountClassifier::fromMountInfo(
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 0:40 / " + QFile::encodeName(dir.path()) + " rw - nfs4 nas:/x rw\n");
    QCOMPARE(classifier.locate(dir.filePath(QStringLiteral("not-there.jpg"))), StorageLocation::Remote);
}

void MountClassifierTest::readsThisProcessesMountTable()
{
    // The content of the live table differs between machines, so the checks stay with what the
    // test can expect of it: it has entries, and "/" resolves to the mount at "/" itself.
    const MountClassifier classifier = MountClassifier::current();
    QVERIFY(!classifier.mounts().isEmpty());
    const MountClassifier::Mount *root = classifier.mountFor(QStringLiteral("/"));
    QVERIFY(root);
    QCOMPARE(root->mountPoint, QStringLiteral("/"));
}

TAVRINO_TEST_MAIN(MountClassifierTest)
#include "tst_mountclassifier.moc"
