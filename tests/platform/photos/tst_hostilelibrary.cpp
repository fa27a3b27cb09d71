// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderLibraryHarness.h"
#include "support/HostileImages.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrino;
using namespace Qt::StringLiterals;

namespace {

// Runs a photo library over a folder of awkward files in a second process and checks from outside
// what that process did. The same binary plays both parts: started with this flag it scans,
// requests and prints; otherwise it is the test. The test builds the folder, launches the child,
// watches two FIFOs while it runs, and turns its tab-separated output into a table. The test
// functions then only read that table, the FIFO list and the peak memory, so all of them depend on
// initTestCase() having finished.
constexpr auto childFlag = "--hostile-child";
// A file the child turns into a FIFO after the scan, as if it had been swapped under the index.
const QString turnedIntoFifo = u"turned-into-fifo.jpg"_s;

struct Request
{
    // Printed by the child and used again by the parent as the second half of the lookup key.
    const char *name;
    // QSize(-1, -1) asks for the picture at its full size.
    QSize target;
    ImageDeliveryMode mode;
};

// The order is shared with the `results` column of the data table: entry i here is compared with
// results[i] there, so a new request needs a new value in each row.
const std::array<Request, 4> requests{{
    {"thumbnail", QSize(160, 160), ImageDeliveryMode::opportunistic},
    {"preview", QSize(160, 160), ImageDeliveryMode::fastFormat},
    {"screen", QSize(1920, 1080), ImageDeliveryMode::highQualityFormat},
    {"full", QSize(-1, -1), ImageDeliveryMode::highQualityFormat},
}};

// Scans the library at argv[2], asks for every file named after it in each of `requests`, one at a
// time, and prints one line per final result, then its peak resident memory.
int runChild(int argc, char **argv)
{
    test::prepareIsolatedEnvironment("tst_hostilelibrary_child");
    QGuiApplication app(argc, argv);
    test::FolderLibraryHarness harness;
    // The argument count is checked before argv[2] is read below. Each early return has its own
    // exit code, which shows up when the parent compares the code with 0.
    if (!harness.libraryDir.isValid() || !harness.cacheDir.isValid() || argc < 3)
        return 2;
    const QString root = QString::fromLocal8Bit(argv[2]);
    harness.open();
    // The spy is connected before the root is set, so that a scan finishing inside
    // setLibraryRoot() is still counted.
    QSignalSpy finished(harness.library.get(), &FolderPhotoLibrary::scanFinished);
    harness.library->setLibraryRoot(root);
    // wait() only answers to a further emission, so a signal that has already arrived must be
    // looked for first.
    if (finished.isEmpty() && !finished.wait(120000))
        return 3;

    const QString fifo = root + u'/' + turnedIntoFifo;
    // mkfifo() fails on a path that exists, so the regular file has to go first. Its absence also
    // ends the run with code 4.
    if (!QFile::remove(fifo) || ::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
        return 4;

    QTextStream out(stdout);
    for (int i = 3; i < argc; ++i) {
        const QString id = QString::fromLocal8Bit(argv[i]);
        const std::optional<PhotoAsset> asset = harness.library->fetchAsset(id);
        // This line has two fields instead of three, so the parent stores no result for the file,
        // and a data row that names it fails on the missing key.
        if (!asset) {
            out << id << "\tnot indexed\n";
            continue;
        }
        for (const Request &request : requests) {
            bool done = false;
            QImage image;
            ImageResultInfo info;
            // The callback writes to locals by reference. The loop below keeps them alive until
            // the final result is in.
            harness.library->requestImage(*asset, request.target, ContentMode::aspectFit,
                                          {request.mode, ImageResizeMode::fast, false, false},
                                          [&](const QImage &delivered, const ImageResultInfo &result) {
                                              // Degraded deliveries are interim pictures, and
                                              // counting one would end the wait before the final
                                              // result.
                                              if (result.degraded)
                                                  return;
                                              done = true;
                                              image = delivered;
                                              info = result;
                                          });
            // Sleeps until an event arrives, and is skipped when the callback has already run.
            // There is no time limit here, as the parent's deadline covers a request that gets no
            // answer.
            while (!done)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            out << id << '\t' << request.name << '\t';
            if (info.error)
                out << "error " << info.error->code << ' ' << info.error->message << '\n';
            else
                out << image.width() << 'x' << image.height() << '\n';
            out.flush();
        }
    }
    harness.library.reset();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is a high-water mark, in kilobytes on Linux, so buffers freed long before this
    // point still count.
    out << "peak kilobytes\t" << usage.ru_maxrss << '\n';
    return 0;
}

// Whether some process holds the FIFO open for reading, which a reader blocked in open() does.
bool hasReader(const QString &fifo)
{
    // Opening a FIFO for writing without blocking fails with ENXIO while nobody reads it, so
    // success proves a reader. The open also releases a reader that was blocked, and the close
    // then gives it end of file.
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

// Qt Test calls initTestCase() first and skips the tests if it fails, so they can rely on the
// members below being filled.
class HostileLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noFifoIsOpenedAndMemoryStaysBounded();
    void eachFileLoadsOrFailsAlone_data();
    void eachFileLoadsOrFailsAlone();

private:
    QTemporaryDir m_dir;
    QString m_library;
    QString m_outsideFifo;
    QString m_insideFifo;
    // Keyed by file name, a space and request name, as in "panorama.jpg screen".
    QHash<QString, QString> m_results;
    // Stays at -1 when the child printed no figure.
    qint64 m_peakKilobytes = -1;
    QStringList m_fifosOpened;
};

void HostileLibraryTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_library = m_dir.filePath(u"Bilder"_s);
    m_outsideFifo = m_dir.filePath(u"outside.png"_s);
    m_insideFifo = m_library + u"/inside.png"_s;
    // Comes before the FIFOs, since the inner one can only be made once the library folder exists.
    test::FixtureTree tree(m_library);
    QCOMPARE(::mkfifo(QFile::encodeName(m_outsideFifo).constData(), 0600), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(m_insideFifo).constData(), 0600), 0);

    // Thumbnails planted in 4:3 photos are square, so a result shows which of the two it came from.
    const auto photoWithThumbnail = [&](const QString &name, const QByteArray &thumbnail) {
        QVERIFY(test::hostile::plantExifThumbnail(tree.photo(name, {}, QSize(640, 480)), thumbnail));
    };
    // Were the 300x300 drawing used, the thumbnail would come out as 160x160 instead of the
    // photo's 160x120.
    photoWithThumbnail(u"svg-outside.jpg"_s, test::hostile::svg(QSize(300, 300), m_outsideFifo));
    photoWithThumbnail(u"svg-inside.jpg"_s, test::hostile::svg(QSize(300, 300), m_insideFifo));
    photoWithThumbnail(u"svg-20000.jpg"_s, test::hostile::svg(QSize(20000, 20000)));
    photoWithThumbnail(u"jpeg-2304.jpg"_s, test::hostile::greyJpeg(QSize(2304, 2304)));
    // 16000x16000 pixels are 2000x2000 blocks of 8x8, four million in all. This file holds none of
    // them and the next one 384.
    tree.file(u"empty-scan.jpg"_s, test::hostile::greyJpeg(QSize(16000, 16000), 0));
    tree.file(u"few-blocks.jpg"_s, test::hostile::greyJpeg(QSize(16000, 16000), 384));
    tree.file(u"grey-22000.jpg"_s, test::hostile::greyJpeg(QSize(22000, 22000)));
    // Three bytes for each of 400 million pixels make 1.2 GB. At one bit a pixel, the next file
    // unpacks to only 50 MB but has just as many pixels.
    tree.file(u"inflating.png"_s, test::hostile::zeroPng(QSize(20000, 20000), 2, 8));
    tree.file(u"inflating-1bit.png"_s, test::hostile::zeroPng(QSize(20000, 20000), 0, 1));
    // An ordinary photo during the scan, so that it is indexed before the child swaps it.
    tree.photo(turnedIntoFifo, {}, QSize(640, 480));
    tree.photo(u"panorama.jpg"_s, {}, QSize(16000, 4000));
    tree.photo(u"photo-24mp.jpg"_s, {}, QSize(6000, 4000));
    QVERIFY(media::renderPicture(QSize(640, 480), u"photo.tiff"_s).save(tree.path(u"photo.tiff"_s), "tiff"));
    QVERIFY(media::renderPicture(QSize(640, 480), u"photo.webp"_s).save(tree.path(u"photo.webp"_s), "webp"));

    QStringList ids;
    // QDir::System is what lists FIFOs, so the inner one is requested from the child as well.
    for (const QString &name : QDir(m_library).entryList(QDir::Files | QDir::System))
        ids.append(name);
    QProcess child;
    // Only standard output is parsed. The child's messages go straight to the test's own error
    // stream.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A process of its own gives a peak memory figure free of the fixtures rendered here, and can
    // be killed if it hangs.
    child.start(QCoreApplication::applicationFilePath(), QStringList{QLatin1String(childFlag), m_library} + ids);
    QVERIFY(child.waitForStarted());
    // A reader blocked on either FIFO stays blocked until a writer comes; opening one lets it go
    // on, so a wrong turn is recorded rather than left to hang. Anything else that hangs is cut
    // off by the deadline, which no sound run comes near.
    QElapsedTimer deadline;
    deadline.start();
    while (!child.waitForFinished(200) && deadline.elapsed() < 240000) {
        for (const QString &fifo : {m_outsideFifo, m_insideFifo}) {
            // hasReader() is asked first on purpose: it must release a blocked reader even when
            // that FIFO is already on the list.
            if (hasReader(fifo) && !m_fifosOpened.contains(fifo))
                m_fifosOpened.append(fifo);
        }
    }
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
        QFAIL("the child hung");
    }
    // An exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList fields = line.split(u'\t');
        // "panorama.jpg\tscreen\t1920x480" is stored as "panorama.jpg screen" with the value
        // "1920x480".
        if (fields.size() == 3)
            m_results.insert(fields[0] + u' ' + fields[1], fields[2]);
        else if (fields.size() == 2 && fields[0] == u"peak kilobytes"_s)
            m_peakKilobytes = fields[1].toLongLong();
    }
}

void HostileLibraryTest::eachFileLoadsOrFailsAlone_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("results"); // thumbnail, preview, screen, full
    // Spelled as the child prints an error: the word, the code and the message, separated by
    // spaces.
    const QString damaged = u"error 2 Das Bild ist beschädigt oder hat kein unterstütztes Format."_s;
    const QString tooLarge = u"error 2 Das Bild ist zu groß, um es zu laden."_s;
    // A 640x480 photo shrinks to 160x120 for the small requests, and is not enlarged for the
    // screen.
    const QStringList photo{u"160x120"_s, u"160x120"_s, u"640x480"_s, u"640x480"_s};
    QTest::newRow("svg thumbnail drawing a FIFO outside") << u"svg-outside.jpg"_s << photo;
    QTest::newRow("svg thumbnail drawing a FIFO inside") << u"svg-inside.jpg"_s << photo;
    QTest::newRow("svg thumbnail of 20000x20000") << u"svg-20000.jpg"_s << photo;
    QTest::newRow("jpeg thumbnail of 2304x2304") << u"jpeg-2304.jpg"_s << photo;
    QTest::newRow("empty scan claiming 16000x16000")
        << u"empty-scan.jpg"_s << QStringList{damaged, damaged, damaged, damaged};
    QTest::newRow("600 bytes claiming 16000x16000")
        << u"few-blocks.jpg"_s << QStringList{damaged, damaged, damaged, damaged};
    QTest::newRow("grey 22000x22000") << u"grey-22000.jpg"_s
                                      << QStringList{u"160x160"_s, u"160x160"_s, u"1080x1080"_s, tooLarge};
    QTest::newRow("png inflating to 1.2 GB")
        << u"inflating.png"_s << QStringList{tooLarge, tooLarge, tooLarge, tooLarge};
    QTest::newRow("1-bit png of 20000x20000")
        << u"inflating-1bit.png"_s << QStringList{tooLarge, tooLarge, tooLarge, tooLarge};
    const QString notRegular = u"error 2 Die Datei ist keine reguläre Datei."_s;
    QTest::newRow("photo swapped for a FIFO")
        << turnedIntoFifo << QStringList{notRegular, notRegular, notRegular, notRegular};
    QTest::newRow("panorama") << u"panorama.jpg"_s
                              << QStringList{u"160x40"_s, u"160x40"_s, u"1920x480"_s, u"16000x4000"_s};
    // 160/6000 of 4000 is 106.67, cut to 106. On the screen the height decides: 6000 x 1080/4000 =
    // 1620.
    QTest::newRow("24 MP photo") << u"photo-24mp.jpg"_s
                                 << QStringList{u"160x106"_s, u"160x106"_s, u"1620x1080"_s, u"6000x4000"_s};
    QTest::newRow("tiff") << u"photo.tiff"_s << photo;
    QTest::newRow("webp") << u"photo.webp"_s << photo;
}

void HostileLibraryTest::noFifoIsOpenedAndMemoryStaysBounded()
{
    QVERIFY2(m_fifosOpened.isEmpty(), qPrintable(m_fifosOpened.join(u", ")));
    // Without this check the initial -1 would pass the limit below.
    QVERIFY(m_peakKilobytes > 0);
#ifndef __SANITIZE_ADDRESS__
    // The largest sound decode here is the panorama at full size, 256 MB; each bomb alone took
    // well over a gigabyte. AddressSanitizer's shadow and quarantine make the figure meaningless.
    QVERIFY2(m_peakKilobytes < 768 * 1024, qPrintable(QString::number(m_peakKilobytes)));
#endif
}

void HostileLibraryTest::eachFileLoadsOrFailsAlone()
{
    QFETCH(QString, file);
    QFETCH(QStringList, results);
    for (qsizetype i = 0; i < qsizetype(requests.size()); ++i) {
        const QString key = file + u' ' + QLatin1String(requests[size_t(i)].name);
        // value() gives an empty string for an unknown key, so a missing result is reported by
        // name before any comparison.
        QVERIFY2(m_results.contains(key), qPrintable(key));
        QCOMPARE(m_results.value(key), results[i]);
    }
}

int main(int argc, char **argv)
{
    // Decided before Qt Test sees the arguments, as it would reject the flag as an unknown option.
    if (argc > 1 && qstrcmp(argv[1], childFlag) == 0)
        return runChild(argc, argv);
    test::prepareIsolatedEnvironment("tst_hostilelibrary");
    QGuiApplication app(argc, argv);
    HostileLibraryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostilelibrary.moc"
