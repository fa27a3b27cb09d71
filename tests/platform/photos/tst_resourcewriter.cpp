// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/requests/ResourceWriter.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace tavrino;

namespace {

// Copies a generated file through ResourceWriter and checks what arrives, and what stays on disk
// when a copy is refused, fails or is stopped. init() builds a new temporary folder before each
// test row, with a library that holds one source image and a separate output folder, so no row
// sees another's files. The tests hand write() a CopyControl, which takes the progress callback in
// and brings the copied count and the stop flag out. After a failure, strayFiles() looks for
// leftover files.
QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The i * 7 term alone repeats after 256 bytes; i / 251 shifts it so that blocks copied from a
    // wrong offset differ. Byte 0 is 0, byte 256 is 1792 + 1, which masks to 1, and the byte at 1
    // MiB is 81.
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// A failed check returns only from this helper. The caller runs on, though the test is already
// marked as failed.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// A file that can't be opened reads as empty, so an empty result doesn't prove that the file
// exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Files in a folder besides those named, e.g. a temporary file a failed write forgot.
QStringList strayFiles(const QString &folder, const QStringList &expected)
{
    // Hidden is needed to catch temporary files with a leading dot. Folders are not listed, so
    // Urlaub inside the library does not count as a stray.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : expected)
        names.removeAll(name);
    return names;
}

} // namespace

class ResourceWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void copiesWholeFilesAndRanges_data();
    void copiesWholeFilesAndRanges();
    void refusesUnsafeTargets_data();
    void refusesUnsafeTargets();
    void neverReplacesAnExistingFile();
    void shortSourcesLeaveNothing_data();
    void shortSourcesLeaveNothing();
    void stopFromProgressLeavesNothing();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_library;
    QString m_out;
    QString m_source;
};

void ResourceWriterTest::init()
{
    // Assigning the new folder destroys the previous QTemporaryDir, which deletes the last row's
    // files.
    m_dir = std::make_unique<QTemporaryDir>();
    m_library = m_dir->filePath(QStringLiteral("Bilder"));
    m_out = m_dir->filePath(QStringLiteral("loader"));
    QDir().mkpath(m_library + QStringLiteral("/Urlaub"));
    QDir().mkpath(m_out);
    m_source = m_library + QStringLiteral("/Urlaub/IMG_0001.jpg");
    // The 17 bytes past 3 MiB leave a short last block for copies that work in powers of two.
    // shortSourcesLeaveNothing_data() repeats this size and must change with it.
    writeFile(m_source, pattern(3 * 1024 * 1024 + 17));
}

void ResourceWriterTest::copiesWholeFilesAndRanges_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("length");
    // A length of -1 means everything from the offset to the end of the file.
    QTest::newRow("whole file") << qint64(0) << qint64(-1);
    // 2 MiB plus 1 MiB and 17 bytes ends exactly on the last byte of the source.
    QTest::newRow("embedded clip at the end") << qint64(2 * 1024 * 1024) << qint64(1024 * 1024 + 17);
    QTest::newRow("range in the middle") << qint64(1000) << qint64(1500000);
    QTest::newRow("empty range") << qint64(5) << qint64(0);
}

void ResourceWriterTest::copiesWholeFilesAndRanges()
{
    QFETCH(qint64, offset);
    QFETCH(qint64, length);
    const QString target = m_out + QStringLiteral("/clip.mov");
    QList<qint64> reported;
    CopyControl control;
    control.progress = [&](qint64 copied, qint64 total, bool &) {
        // This check returns only from the lambda, so a wrong total marks the test as failed but
        // lets the copy go on.
        QCOMPARE(total, control.total.load());
        reported << copied;
    };
    const std::optional<PhotoError> error = ResourceWriter(m_library).write({m_source, offset, length}, target,
                                                                            control);
    QVERIFY2(!error, qPrintable(error ? error->message : QString()));

    const QByteArray whole = readFile(m_source);
    const QByteArray expected = length < 0 ? whole.mid(offset) : whole.mid(offset, length);
    QCOMPARE(readFile(target), expected);
    QCOMPARE(control.copied.load(), qint64(expected.size()));
    // Equal neighbours pass here; only a count that goes backwards fails.
    QVERIFY(std::is_sorted(reported.begin(), reported.end()));
    // The empty range need not report any progress, and last() must not be called on an empty
    // list.
    if (!expected.isEmpty())
        QCOMPARE(reported.last(), qint64(expected.size()));
    struct stat info
    {
    };
    // For the empty range this is the proof that a target was created, since readFile() gives the
    // same empty bytes for a missing file.
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
    // The mask drops the file type bits. Only the owner may read and write the copy, whatever the
    // source's permissions are.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    QCOMPARE(strayFiles(m_out, {QStringLiteral("clip.mov")}), QStringList());
}

void ResourceWriterTest::refusesUnsafeTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    const QString invalid = QStringLiteral("Ungültiger Zielpfad.");
    QTest::newRow("climbs out") << "loader/../../x" << invalid;
    // The path leads into the library, yet the message is the one for an invalid path: the dot-dot
    // step is refused before the library rule gets to answer.
    QTest::newRow("climbs into the library") << "loader/../Bilder/Urlaub/x.jpg" << invalid;
    // RELATIVE is a marker, not a path: the test turns it into the bare name x.mov, without the
    // temporary folder in front.
    QTest::newRow("relative") << "RELATIVE" << invalid;
    QTest::newRow("dot name") << "loader/." << invalid;
    QTest::newRow("control character") << "loader/a\nb.mov" << invalid;
    QTest::newRow("missing folder") << "loader/nowhere/x.mov" << invalid;
    QTest::newRow("inside the library") << "Bilder/Urlaub/copy.jpg"
                                        << QStringLiteral("In die Mediathek wird nicht geschrieben.");
    QTest::newRow("library root") << "Bilder/copy.jpg" << QStringLiteral("In die Mediathek wird nicht geschrieben.");
    // The target's text does not mention the library, so the writer has to resolve the link to
    // notice where it leads.
    QTest::newRow("through a link into the library")
        << "link/copy.jpg" << QStringLiteral("In die Mediathek wird nicht geschrieben.");
}

void ResourceWriterTest::refusesUnsafeTargets()
{
    QFETCH(QString, target);
    QFETCH(QString, message);
    QVERIFY(QFile::link(m_library + QStringLiteral("/Urlaub"), m_dir->filePath(QStringLiteral("link"))));
    const QByteArray before = readFile(m_source);
    const QString path = target == QLatin1String("RELATIVE") ? QStringLiteral("x.mov")
                                                             : m_dir->path() + QLatin1Char('/') + target;
    CopyControl control;
    const std::optional<PhotoError> error = ResourceWriter(m_library).write({m_source}, path, control);
    QVERIFY(error);
    QCOMPARE(error->code, int(PhotoError::writeFailed));
    QCOMPARE(error->message, message);
    // No byte was counted as copied, so the refusal comes before the copy starts.
    QCOMPARE(control.copied.load(), qint64(0));
    QCOMPARE(strayFiles(m_library + QStringLiteral("/Urlaub"), {QStringLiteral("IMG_0001.jpg")}), QStringList());
    QCOMPARE(strayFiles(m_library, {}), QStringList());
    // The link and the two folders beside it are no plain files, so nothing is expected here.
    QCOMPARE(strayFiles(m_dir->path(), {}), QStringList());
    QCOMPARE(readFile(m_source), before);
}

void ResourceWriterTest::neverReplacesAnExistingFile()
{
    const QString target = m_out + QStringLiteral("/taken.mov");
    writeFile(target, "keep me");
    CopyControl control;
    const std::optional<PhotoError> error = ResourceWriter(m_library).write({m_source}, target, control);
    QVERIFY(error);
    QCOMPARE(error->code, int(PhotoError::fileExists));
    QCOMPARE(readFile(target), QByteArray("keep me"));
    QCOMPARE(strayFiles(m_out, {QStringLiteral("taken.mov")}), QStringList());

    // The link points to nothing, so an existence check that follows links would report the name
    // as free, and writing through it would create the file nowhere.
    QVERIFY(QFile::link(m_out + QStringLiteral("/nowhere"), m_out + QStringLiteral("/dangling.mov")));
    const std::optional<PhotoError> throughLink = ResourceWriter(m_library).write(
        {m_source}, m_out + QStringLiteral("/dangling.mov"), control);
    QVERIFY(throughLink);
    QCOMPARE(throughLink->code, int(PhotoError::fileExists));
    QVERIFY(!QFile::exists(m_out + QStringLiteral("/nowhere")));
}

void ResourceWriterTest::shortSourcesLeaveNothing_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("code");
    const qint64 size = 3 * 1024 * 1024 + 17;
    // The range starts 100 bytes before the end and asks for 200, so the last 100 do not exist.
    QTest::newRow("range beyond the end") << size - 100 << qint64(200) << int(PhotoError::unreadable);
    QTest::newRow("offset beyond the end") << size + 1 << qint64(-1) << int(PhotoError::unreadable);
    QTest::newRow("negative offset") << qint64(-5) << qint64(10) << int(PhotoError::unreadable);
    QTest::newRow("missing source") << qint64(-1) << qint64(-1) << int(PhotoError::notFound);
}

void ResourceWriterTest::shortSourcesLeaveNothing()
{
    QFETCH(qint64, offset);
    QFETCH(qint64, length);
    QFETCH(int, code);
    // Offset and length both -1 mark the missing source. The offset is then passed as 0, so that
    // the bad path and not a negative offset causes the error.
    const bool missing = offset == -1 && length == -1;
    const QString source = missing ? m_library + QStringLiteral("/gone.mov") : m_source;
    CopyControl control;
    const std::optional<PhotoError> error = ResourceWriter(m_library).write({source, missing ? 0 : offset, length},
                                                                            m_out + QStringLiteral("/x.mov"), control);
    QVERIFY(error);
    QCOMPARE(error->code, code);
    QCOMPARE(strayFiles(m_out, {}), QStringList());
}

void ResourceWriterTest::stopFromProgressLeavesNothing()
{
    CopyControl control;
    int calls = 0;
    // The first report lets the copy go on and the second stops it, so some data has been handled
    // by then. The source must be large enough for two reports.
    control.progress = [&](qint64, qint64, bool &stop) { stop = ++calls == 2; };
    const std::optional<PhotoError> error = ResourceWriter(m_library).write({m_source},
                                                                            m_out + QStringLiteral("/x.mov"), control);
    QVERIFY(error);
    QCOMPARE(error->code, int(PhotoError::cancelled));
    // Still two calls: no progress is reported once the callback has asked to stop.
    QCOMPARE(calls, 2);
    QVERIFY(control.stop.load());
    QCOMPARE(strayFiles(m_out, {}), QStringList());
}

TAVRINO_TEST_MAIN(ResourceWriterTest)
#include "tst_resourcewriter.moc"
