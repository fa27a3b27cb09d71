// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/index/LibraryScanner.h"
#include "platform/photos/index/PhotoIndex.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

using namespace tavrino;
using namespace Qt::StringLiterals;

namespace {

// A library folder, its index and the scanner run over them as the folder library runs it.
struct ScannedFolder
{
    // Members initialise in the order they are declared, and both the tree and the index take
    // paths from the directories, so the directories must stay first. Destruction runs in reverse,
    // closing the index before its directory is removed. The index has its own directory so that
    // it never lies among the files being scanned.
    QTemporaryDir libraryDir;
    QTemporaryDir cacheDir;
    test::FixtureTree tree{libraryDir.path()};
    std::unique_ptr<PhotoIndex> index = PhotoIndex::open(cacheDir.filePath(u"index.sqlite"_s), libraryDir.path());

    // Repeated calls work on the same index, so a later scan starts from what the earlier one
    // stored, including the files it rejected.
    LibraryScanner::Outcome scan() { return LibraryScanner::scan(libraryDir.path(), *index, 0, CancelToken()); }
    std::optional<IndexRecord> record(const QString &id) const { return index->record(id); }
};

// A program can set the modification time to any value, but the change time is set by the kernel
// alone. The tests fake the first and rely on the second to give a rewrite away.
struct FileTimes
{
    timespec modified{};
    timespec changed{};
};

FileTimes timesOf(const QString &path)
{
    // The struct keyword is required because the stat function hides the type of the same name.
    struct stat info
    {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return {info.st_mtim, info.st_ctim};
}

// Nanoseconds count too: a file is often written and rewritten within the same second.
bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Puts the modification time back; until the clock has moved on, the change time may not show
// the rewrite, so the time is put back until it does.
void restoreModified(const QString &path, const FileTimes &before)
{
    // UTIME_OMIT leaves the access time alone, and the 0 beside it is ignored.
    const timespec times[2] = {{0, UTIME_OMIT}, before.modified};
    // Each utimensat call itself stamps a new change time, even when the modification time stays
    // the same, so the loop ends as soon as the file system's clock has ticked past the earlier
    // stamp.
    do {
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    } while (sameTime(timesOf(path).changed, before.changed));
}

// The bytes of a real photo, padded to `size`.
QByteArray photoBytes(const QString &scratch, qint64 size)
{
    // The zeros go after the end of the JPEG data, so the picture still decodes at 160x120. A
    // photo already larger than the requested size comes back whole, which is why callers use the
    // size of the result. An empty array means failure.
    if (!media::writeJpeg(scratch, QSize(160, 120)))
        return {};
    QFile file(scratch);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

// ReadWrite neither truncates the file nor replaces it, so the inode stays the same. The new bytes
// must cover the old length, or the old tail would remain. The file closes on return, so the data
// is flushed before the caller puts the modification time back.
void overwrite(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Builds one part of an Exif rational as text, such as "52/1". The unsigned type keeps numerators
// above 2^31 intact.
QString rational(quint32 numerator, quint32 denominator = 1)
{
    return QString::number(numerator) + u'/' + QString::number(denominator);
}

} // namespace

class LibraryScannerTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test, and a slot with the suffix _data supplies the rows
    // for the test of the same name.
    void rejectedFileIsReadAgainOnceItChanges_data();
    void rejectedFileIsReadAgainOnceItChanges();
    void gpsPartsAreUnsigned_data();
    void gpsPartsAreUnsigned();
    void decodableFormatsAreIndexed_data();
    void decodableFormatsAreIndexed();
    void heicClaimingAnImplausibleSizeIsBroken();
    void everySkippedFileIsLoggedOnceWithItsReason();
    void rescanFindsWhatChanged_data();
    void rescanFindsWhatChanged();
    void ffmpegMessagesGoToItsCategory();
};

void LibraryScannerTest::rejectedFileIsReadAgainOnceItChanges_data()
{
    // In every row the size and modification time are equal before both scans, so they cannot
    // reveal the change. The rewrite and the new mode show only in the change time, while the
    // rename also brings in another inode.
    QTest::addColumn<QString>("change");
    QTest::newRow("unchanged stays rejected") << u"none"_s;
    QTest::newRow("rewritten in place, same size and mtime") << u"rewrite"_s;
    QTest::newRow("replaced by rename, same size and mtime") << u"rename"_s;
    QTest::newRow("made readable") << u"chmod"_s;
}

void LibraryScannerTest::rejectedFileIsReadAgainOnceItChanges()
{
    QFETCH(QString, change);
    if (change == u"chmod" && geteuid() == 0)
        QSKIP("Running as root: mode bits do not make a file unreadable");
    ScannedFolder folder;
    const QString path = folder.tree.path(u"IMG_1.jpg"_s);
    // The scratch photo is written to the cache directory; in the library it would be a second
    // file and the count of examined files would be wrong.
    const QByteArray photo = photoBytes(folder.cacheDir.filePath(u"scratch.jpg"_s), 8192);
    QVERIFY(!photo.isEmpty());
    // Here the content is good from the start and only the mode keeps it from being read. The
    // other rows start from garbage of exactly the photo's size.
    if (change == u"chmod") {
        folder.tree.file(u"IMG_1.jpg"_s, photo);
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    } else {
        folder.tree.garbage(u"IMG_1.jpg"_s, photo.size());
    }
    // Taken after the mode is removed, since that also moves the change time.
    const FileTimes before = timesOf(path);

    const LibraryScanner::Outcome first = folder.scan();
    // A rejected file does not make the scan fail: it counts as examined and leaves no record.
    QVERIFY(first.written);
    QCOMPARE(first.examined, 1);
    QVERIFY(!folder.record(u"IMG_1.jpg"_s));

    if (change == u"rewrite") {
        overwrite(path, photo);
        restoreModified(path, before);
    } else if (change == u"rename") {
        // The replacement is made in the same folder, so the rename stays within one file system,
        // and its temporary name is gone before the next scan.
        const QString replacement = folder.tree.file(u".IMG_1.jpg.new"_s, photo);
        const timespec times[2] = {{0, UTIME_OMIT}, before.modified};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(replacement).constData(), times, 0), 0);
        QCOMPARE(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData()), 0);
    } else if (change == u"chmod") {
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    // Guards the test itself: if the size or modification time had moved, finding the change would
    // prove nothing.
    QCOMPARE(QFileInfo(path).size(), photo.size());
    QVERIFY(sameTime(timesOf(path).modified, before.modified));

    const LibraryScanner::Outcome second = folder.scan();
    QVERIFY(second.written);
    // Zero examined files shows that the rejection was remembered and the file was not read again.
    if (change == u"none") {
        QCOMPARE(second.examined, 0);
        QVERIFY(second.change.isEmpty());
        return;
    }
    QCOMPARE(second.examined, 1);
    // The file had no record before, so it is reported as added rather than modified.
    QCOMPARE(second.change.added, QStringList{u"IMG_1.jpg"_s});
    const std::optional<IndexRecord> record = folder.record(u"IMG_1.jpg"_s);
    QVERIFY(record);
    QCOMPARE(QSize(record->metadata.pixelWidth, record->metadata.pixelHeight), QSize(160, 120));
}

void LibraryScannerTest::gpsPartsAreUnsigned_data()
{
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("latitudeRef");
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<bool>("located");
    QTest::addColumn<double>("expectedLatitude");

    const QString berlinLongitude = rational(13) + u' ' + rational(24) + u' ' + rational(18);
    // 52 + 31/60 + 12/3600 = 52.52.
    QTest::newRow("degrees minutes seconds")
        << rational(52) + u' ' + rational(31) + u' ' + rational(12) << u"N"_s << berlinLongitude << true << 52.52;
    // 33 + 30/60 = 33.5, negated by the S reference.
    QTest::newRow("south") << rational(33) + u' ' + rational(30) + u' ' + rational(0) << u"S"_s << berlinLongitude
                           << true << -33.5;
    // Above 2^31: read as signed it turns negative and lands somewhere plausible.
    QTest::newRow("numerator above 2^31")
        << rational(3000000000u, 100000000u) + u" 0/1 0/1"_s << u"N"_s << berlinLongitude << true << 30.0;
    // Read as signed, all ones is -1, so each part would be -1 and the position would look valid
    // near the equator. Unsigned, it is far beyond 90 degrees.
    QTest::newRow("all ones is out of range")
        << rational(4294967295u) + u' ' + rational(4294967295u) + u' ' + rational(4294967295u) << u"S"_s
        << rational(4294967295u) + u' ' + rational(4294967295u) + u' ' + rational(4294967295u) << false << 0.0;
    QTest::newRow("latitude all ones") << rational(4294967295u) + u" 0/1 0/1"_s << u"N"_s << berlinLongitude << false
                                       << 0.0;
    // The first part has no finite value, so the whole location is dropped even though the
    // longitude is good.
    QTest::newRow("zero denominator") << u"52/0 0/1 0/1"_s << u"N"_s << berlinLongitude << false << 0.0;
}

void LibraryScannerTest::gpsPartsAreUnsigned()
{
    QFETCH(QString, latitude);
    QFETCH(QString, latitudeRef);
    QFETCH(QString, longitude);
    QFETCH(bool, located);
    ScannedFolder folder;
    folder.tree.photo(u"a.jpg"_s,
                      {.raw = {{u"Exif.GPSInfo.GPSLatitudeRef"_s, latitudeRef},
                               {u"Exif.GPSInfo.GPSLatitude"_s, latitude},
                               {u"Exif.GPSInfo.GPSLongitudeRef"_s, u"E"_s},
                               {u"Exif.GPSInfo.GPSLongitude"_s, longitude}}});
    QVERIFY(folder.scan().written);
    const std::optional<IndexRecord> record = folder.record(u"a.jpg"_s);
    // Unusable coordinates cost the photo its location, not its place in the index.
    QVERIFY(record);
    QCOMPARE(record->metadata.location.has_value(), located);
    if (located) {
        // Fetched only here because rows without a location carry a mere placeholder. The
        // tolerance of 1e-4 degrees is smaller than one arc second, about 2.8e-4, so ignoring the
        // seconds would fail.
        QFETCH(double, expectedLatitude);
        QVERIFY2(std::abs(record->metadata.location->latitude - expectedLatitude) < 1e-4,
                 qPrintable(QString::number(record->metadata.location->latitude)));
        QVERIFY(std::abs(record->metadata.location->longitude - (13 + 24 / 60.0 + 18 / 3600.0)) < 1e-4);
    }
}

void LibraryScannerTest::decodableFormatsAreIndexed_data()
{
    // The expected format is a column of its own because it need not match the extension: scan.tif
    // is indexed as tiff.
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("indexedAs");
    QTest::newRow("tiff") << QByteArray("tiff") << u"scan.tif"_s << u"tiff"_s;
    QTest::newRow("webp") << QByteArray("webp") << u"web.webp"_s << u"webp"_s;
    QTest::newRow("png") << QByteArray("png") << u"drawing.png"_s << u"png"_s;
}

void LibraryScannerTest::decodableFormatsAreIndexed()
{
    QFETCH(QByteArray, format);
    QFETCH(QString, name);
    if (!QImageWriter::supportedImageFormats().contains(format))
        QSKIP("No Qt image plugin for this format");
    ScannedFolder folder;
    QImage picture(200, 100, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels.
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(folder.tree.path(name), format.constData()));
    QVERIFY(folder.scan().written);
    const std::optional<IndexRecord> record = folder.record(name);
    QVERIFY(record);
    QCOMPARE(record->metadata.mediaType, MediaType::image);
    // QTEST compares with the column of that name in the current row, so it needs no QFETCH.
    QTEST(record->metadata.format, "indexedAs");
    QCOMPARE(QSize(record->metadata.pixelWidth, record->metadata.pixelHeight), QSize(200, 100));
}

void LibraryScannerTest::heicClaimingAnImplausibleSizeIsBroken()
{
    if (!media::canWriteHeic())
        QSKIP("No HEIC encoder");
    ScannedFolder folder;
    // The honest file stays in the library as a control: it shows that the same encoding is
    // accepted when its size is not altered.
    const QString honest = folder.tree.heic(u"honest.heic"_s, {}, QSize(640, 480));
    QFile source(honest);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    // Every image spatial extent ("ispe": version and flags, then width and height) of the
    // 640x480 picture claims 30000x30000.
    const QByteArray stored = QByteArray::fromHex("00000280000001e0");
    int claims = 0;
    // The size starts 8 bytes after the start of "ispe": 4 for the name, 4 for version and flags.
    // The new value, 0x7530 or 30000 twice, is also 8 bytes long, so nothing else in the file
    // shifts and its offsets stay valid.
    for (qsizetype at = bytes.indexOf("ispe"); at >= 0; at = bytes.indexOf("ispe", at + 4)) {
        if (bytes.mid(at + 8, 8) == stored) {
            bytes.replace(at + 8, 8, QByteArray::fromHex("0000753000007530"));
            ++claims;
        }
    }
    // Without a single patched extent the copy would equal the honest file and the test would
    // check nothing.
    QVERIFY(claims > 0);
    folder.tree.file(u"claims.heic"_s, bytes);

    test::LogCapture log("PhotoScanner");
    QVERIFY(folder.scan().written);
    QCOMPARE(QSize(folder.record(u"honest.heic"_s)->metadata.pixelWidth,
                   folder.record(u"honest.heic"_s)->metadata.pixelHeight),
             QSize(640, 480));
    QVERIFY(!folder.record(u"claims.heic"_s));
    QCOMPARE(log.matching(u"Skipping claims.heic: claims an implausible size of 30000x30000"_s).size(), 1);
}

void LibraryScannerTest::everySkippedFileIsLoggedOnceWithItsReason()
{
    ScannedFolder folder;
    folder.tree.photo(u"good.jpg"_s);
    folder.tree.garbage(u"Album/corrupt.jpg"_s);
    folder.tree.file(u"Album/empty.jpg"_s, QByteArray());
    folder.tree.file(u"notes.txt"_s, "keine Fotos");
    // The explicit length of 12 is needed because the bytes begin with NUL, which would end a
    // plain C string. The literal is split because f is a hex digit and would otherwise be taken
    // into the \x18 escape.
    folder.tree.file(u"fake.heic"_s,
                     QByteArray("\0\0\0\x18"
                                "ftypheic",
                                12)
                         + QByteArray(500, 'x'));
    folder.tree.file(u"Album/fake.mp4"_s,
                     QByteArray("\0\0\0\x18"
                                "ftypisom",
                                12)
                         + QByteArray(4000, 'x'));
    // Starts like a JPEG but holds no picture, so the opening bytes alone must not get it indexed.
    folder.tree.file(u"header.jpg"_s, QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(300, '\0'));
    folder.tree.file(u"Album/broken.mov"_s,
                     QByteArray("\0\0\0\x14"
                                "ftypqt  ",
                                12)
                         + QByteArray(20000, '\x01'));
    // Opening a pipe for reading normally blocks until a writer appears, so a scanner that opened
    // it like a photo could hang here.
    QCOMPARE(::mkfifo(QFile::encodeName(folder.tree.path(u"pipe.jpg"_s)).constData(), 0644), 0);
    // Taken before the first scan and compared after the second, to show that scanning leaves the
    // library as it was.
    const QByteArray checksum = test::treeChecksum(folder.libraryDir.path());

    test::LogCapture log("PhotoScanner");
    const LibraryScanner::Outcome outcome = folder.scan();
    QVERIFY(outcome.written);
    QVERIFY(folder.record(u"good.jpg"_s));

    const QStringList skipped{u"Album/corrupt.jpg"_s, u"Album/empty.jpg"_s, u"notes.txt"_s,        u"fake.heic"_s,
                              u"Album/fake.mp4"_s,    u"header.jpg"_s,      u"Album/broken.mov"_s, u"pipe.jpg"_s};
    for (const QString &id : skipped) {
        QVERIFY2(!folder.record(id), qPrintable(id));
        // The leading space matches the id only where it starts a word, not as the tail of a
        // longer path.
        const QStringList lines = log.matching(u' ' + id);
        QVERIFY2(lines.size() == 1, qPrintable(id + u": "_s + lines.join(u" | "_s)));
        // Keeps what follows the id, without colons: "Skipping claims.heic: claims an implausible
        // size" would give "claims an implausible size". A line that ends after the colon gives an
        // empty reason and fails.
        const QString reason = lines.first().section(id, 1).remove(u':').trimmed();
        QVERIFY2(!reason.isEmpty(), qPrintable(lines.first()));
    }
    // Messages must name files by their id, relative to the library, and not by an absolute path.
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(u"/proc/"_s) && !line.contains(folder.libraryDir.path()), qPrintable(line));
    // Unchanged, none of them is read or logged again; the listing still passes the pipe by.
    log.clear();
    QCOMPARE(folder.scan().examined, 0);
    // The lists are equal only if every skip line concerns the pipe. The pipe is not counted as
    // examined either.
    QCOMPARE(log.matching(u"Skipping"_s), log.matching(u"Skipping pipe.jpg:"_s));
    QCOMPARE(test::treeChecksum(folder.libraryDir.path()), checksum);
}

void LibraryScannerTest::ffmpegMessagesGoToItsCategory()
{
    ScannedFolder folder;
    folder.tree.file(u"broken.mov"_s,
                     QByteArray("\0\0\0\x14"
                                "ftypqt  ",
                                12)
                         + QByteArray(20000, '\x01'));
    // The capture must exist before the scan to receive its messages.
    test::LogCapture ffmpeg("FFmpeg");
    QVERIFY(folder.scan().written);
    // FFmpeg's complaints about the broken clip arrive as debug lines of its category, not on
    // stderr, and only its errors.
    QVERIFY(!ffmpeg.lines().isEmpty());
    for (const QString &line : ffmpeg.lines())
        QVERIFY2(line.startsWith(u"debug "_s), qPrintable(line));
}

void LibraryScannerTest::rescanFindsWhatChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("modified");

    // A rename appears as one removal and one addition. A new sidecar counts as a modification of
    // its photo. A refused file has no record, so removing it is reported nowhere and mending it
    // is an addition.
    QTest::newRow("none") << u"none"_s << QStringList() << QStringList() << QStringList();
    QTest::newRow("photo added") << u"add"_s << QStringList{u"A/d.jpg"_s} << QStringList() << QStringList();
    QTest::newRow("photo removed") << u"remove"_s << QStringList() << QStringList{u"A/a.jpg"_s} << QStringList();
    QTest::newRow("photo renamed") << u"rename"_s << QStringList{u"A/e.jpg"_s} << QStringList{u"A/a.jpg"_s}
                                   << QStringList();
    QTest::newRow("photo rewritten") << u"rewrite"_s << QStringList() << QStringList() << QStringList{u"A/b.jpg"_s};
    QTest::newRow("sidecar added") << u"sidecar"_s << QStringList() << QStringList() << QStringList{u"A/a.jpg"_s};
    QTest::newRow("refused file removed") << u"remove refused"_s << QStringList() << QStringList() << QStringList();
    QTest::newRow("refused file mended") << u"mend refused"_s << QStringList{u"A/c.jpg"_s} << QStringList()
                                         << QStringList();
}

void LibraryScannerTest::rescanFindsWhatChanged()
{
    QFETCH(QString, change);
    QFETCH(QStringList, added);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, modified);

    ScannedFolder folder;
    folder.tree.photo(u"A/a.jpg"_s);
    folder.tree.photo(u"A/b.jpg"_s);
    folder.tree.garbage(u"A/c.jpg"_s);
    QVERIFY(folder.scan().written);
    // The starting point for every row: two indexed photos and one remembered rejection.
    QCOMPARE(folder.index->loadRejected().keys(), QStringList{u"A/c.jpg"_s});

    if (change == u"add") {
        folder.tree.photo(u"A/d.jpg"_s);
    } else if (change == u"remove") {
        QVERIFY(QFile::remove(folder.tree.path(u"A/a.jpg"_s)));
    } else if (change == u"rename") {
        QVERIFY(QFile::rename(folder.tree.path(u"A/a.jpg"_s), folder.tree.path(u"A/e.jpg"_s)));
    } else if (change == u"rewrite") {
        // Different metadata makes this a real change of content under the same name.
        folder.tree.photo(u"A/b.jpg"_s, {.make = u"Kamera"_s});
    } else if (change == u"sidecar") {
        folder.tree.sidecar(u"A/a.jpg.xmp"_s, {.rating = 5});
    } else if (change == u"remove refused") {
        QVERIFY(QFile::remove(folder.tree.path(u"A/c.jpg"_s)));
    } else if (change == u"mend refused") {
        folder.tree.photo(u"A/c.jpg"_s);
    }
    const LibraryScanner::Outcome outcome = folder.scan();
    QVERIFY(outcome.written);
    QCOMPARE(outcome.change.added, added);
    QCOMPARE(outcome.change.removed, removed);
    QCOMPARE(outcome.change.modified, modified);
    // Only new and changed files are read. For the rename that is 1 + 0 = 1, as the removed name
    // costs no read.
    QCOMPARE(outcome.examined, int(added.size() + modified.size()));
    // The rejection must outlast unrelated changes, but go once the file is deleted or becomes
    // readable as a photo.
    const bool refused = change != u"remove refused" && change != u"mend refused";
    QCOMPARE(folder.index->loadRejected().contains(u"A/c.jpg"_s), refused);

    // What the rescan left in the index is what a first scan of the tree as it is now writes.
    QTemporaryDir freshCache;
    std::unique_ptr<PhotoIndex> fresh = PhotoIndex::open(freshCache.filePath(u"index.sqlite"_s),
                                                         folder.libraryDir.path());
    QVERIFY(LibraryScanner::scan(folder.libraryDir.path(), *fresh, 0, CancelToken()).written);
    const QHash<QString, IndexRecord> expected = fresh->loadAll();
    const QHash<QString, IndexRecord> actual = folder.index->loadAll();
    // The loop below runs over the expected records only, so equal sizes are what rules out stale
    // extra records in the rescanned index.
    QCOMPARE(actual.size(), expected.size());
    for (const IndexRecord &record : expected) {
        QVERIFY2(actual.contains(record.id), qPrintable(record.id));
        QVERIFY2(actual.value(record.id).sameContent(record), qPrintable(record.id));
    }
}

// The class is declared in a source file, so the moc output included below must come after it to
// supply its meta-object code.
TAVRINO_GUI_TEST_MAIN(LibraryScannerTest)
#include "tst_libraryscanner.moc"
