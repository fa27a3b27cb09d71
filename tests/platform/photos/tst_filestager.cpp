// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/requests/FileStager.h"
#include "support/FakeScheduler.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace tavrino;

namespace {

// Exercises the copying of files from a slow or hanging share into a staging folder or to a chosen
// target. Tests start a job on a FileStager and record its completion in an Outcome, while pipes
// let them decide when source bytes arrive. Two kinds of time are in play: stall timeouts follow
// the fake clock and fire when the scheduler is advanced, whereas copying happens in real time and
// is awaited with QTRY_COMPARE, which also runs the event loop. Most tests finish by checking the
// staging folder for leftovers and the completion for a single call.
struct Outcome
{
    int calls = 0;
    QString filePath;
    std::optional<PhotoError> error;
    bool onGuiThread = false;
};

FileStager::Completion recordInto(Outcome &outcome)
{
    // The outcome is captured by reference and must outlive the job. Counting calls, instead of
    // setting a flag, is what exposes a job that completes twice.
    return [&outcome](const QString &filePath, const std::optional<PhotoError> &error) {
        ++outcome.calls;
        outcome.filePath = filePath;
        outcome.error = error;
        outcome.onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    };
}

// A pipe standing in for a network file whose server the test controls: bytes arrive when the
// test writes them, and a read blocks while it writes nothing.
class StalledSource
{
public:
    explicit StalledSource(QString path) : m_path(std::move(path))
    {
        ::mkfifo(QFile::encodeName(m_path).constData(), 0600);
        // Opened for reading and writing so that neither side waits for the other to open.
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CLOEXEC);
    }
    ~StalledSource() { hangUp(); }
    bool isOpen() const { return m_fd >= 0; }
    const QString &path() const { return m_path; }
    void send(qint64 bytes)
    {
        const QByteArray data(bytes, 'v');
        // A failing QCOMPARE here marks the test as failed but returns only from send(), so the
        // calling test carries on.
        QCOMPARE(::write(m_fd, data.constData(), size_t(data.size())), ssize_t(bytes));
    }
    // Closes the only descriptor the test holds for writing, so a reader blocked on the pipe gets
    // end of file once the buffered bytes are read. Resetting m_fd makes a second call, such as
    // the one from the destructor, do nothing.
    void hangUp()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    QString m_path;
    int m_fd = -1;
};

QStringList filesIn(const QString &folder)
{
    // Hidden and system entries are included so that a partial file under a dot name cannot go
    // unnoticed. A folder that does not exist also gives an empty list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class FileStagerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void stagesWithProgressAndReusesTheCopy();
    void writesRangeToTarget();
    void stopFlagCancelsWithoutPartialFile();
    void stallTimesOutButProgressKeepsCopyAlive();
    void cancelEndsOnceAndLeavesNothing();
    void remoteReadsShareABoundedPool();
    void sourcesAboveTheLimitAreNeverCopied_data();
    void sourcesAboveTheLimitAreNeverCopied();

private:
    // The returned reference is valid until the next makeStager() call or cleanup(), since both
    // destroy the stager.
    FileStager &makeStager(int remoteReaders = 2);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_staging;
    QString m_remote;
    test::FakeClock m_clock;
    std::unique_ptr<test::FakeScheduler> m_scheduler;
    std::unique_ptr<FileStager> m_stager;
};

void FileStagerTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Only the path is set here, while the share folder is created below; making the staging
    // folder is left to the stager.
    m_staging = m_dir->filePath(QStringLiteral("cache/staging"));
    m_remote = m_dir->filePath(QStringLiteral("share"));
    QDir().mkpath(m_remote);
    m_scheduler = std::make_unique<test::FakeScheduler>(m_clock);
}

void FileStagerTest::cleanup()
{
    // The stager was built on the scheduler and goes before it. The temporary directory goes last
    // because the staging folder and the share lie inside it.
    m_stager.reset();
    m_scheduler.reset();
    m_dir.reset();
}

FileStager &FileStagerTest::makeStager(int remoteReaders)
{
    FileStager::Settings settings;
    // Measured on the fake clock, so tests cross this limit by advancing the scheduler, not by
    // waiting 20 seconds.
    settings.stallTimeout = 20s;
    settings.pollInterval = 250ms;
    settings.remoteReaders = remoteReaders;
    m_stager = std::make_unique<FileStager>(m_staging, m_remote, *m_scheduler, m_clock, settings);
    return *m_stager;
}

void FileStagerTest::stagesWithProgressAndReusesTheCopy()
{
    FileStager &stager = makeStager();
    const QString source = m_remote + QStringLiteral("/clip.mov");
    // The 3 extra bytes make the length uneven, so the copy has to handle a short last block.
    QByteArray content(5 * 1024 * 1024 + 3, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i % 253);
    {
        // The inner scope closes the file, which flushes the content to disk before the stager
        // reads it.
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QList<double> fractions;
    // Lets the progress handler run on another thread than the test; fractions is read without the
    // lock only after the completion has been seen.
    QMutex mutex;
    Outcome first;
    stager.stage(
        {source}, content.size(), true,
        [&](qint64 copied, qint64 total, bool &) {
            QMutexLocker locker(&mutex);
            fractions << double(copied) / double(total);
        },
        recordInto(first));
    QTRY_COMPARE(first.calls, 1);
    QVERIFY(first.onGuiThread);
    QVERIFY(!first.error);
    QVERIFY(first.filePath.startsWith(m_staging + QLatin1Char('/')));
    QVERIFY(first.filePath.endsWith(QLatin1String(".mov")));
    QFile staged(first.filePath);
    QVERIFY(staged.open(QIODevice::ReadOnly));
    QCOMPARE(staged.readAll(), content);
    // Six reports fit one per MiB block: five full ones and one for the remaining 3 bytes.
    QCOMPARE(fractions.size(), 6);
    QVERIFY(std::is_sorted(fractions.begin(), fractions.end()));
    QCOMPARE(fractions.last(), 1.0);
    QCOMPARE(stager.stagedCopy({source}, content.size()), first.filePath);
    // The recorded size is part of the lookup, so a source whose size has changed by even one byte
    // does not get the old copy.
    QVERIFY(stager.stagedCopy({source}, content.size() + 1).isEmpty());
    // The mask 0x0077 covers Qt's permission bits for group and others, so the staging folder must
    // be open to its owner alone.
    QCOMPARE(QFile::permissions(m_staging) & 0x0077, QFileDevice::Permissions());

    Outcome second;
    fractions.clear();
    stager.stage(
        {source}, content.size(), true, [&](qint64, qint64, bool &) { fractions << 0; }, recordInto(second));
    QTRY_COMPARE(second.calls, 1);
    QCOMPARE(second.filePath, first.filePath);
    // No progress call and an unchanged path show that the existing copy was handed out without
    // reading the source again.
    QVERIFY(fractions.isEmpty());
    QCOMPARE(filesIn(m_staging).size(), 1);
}

void FileStagerTest::writesRangeToTarget()
{
    FileStager &stager = makeStager();
    const QString source = m_remote + QStringLiteral("/motion.jpg");
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'j') + QByteArray(300, 'm'));
    }
    const QString target = m_dir->filePath(QStringLiteral("clip.mp4"));
    Outcome outcome;
    // The source is given as path, offset and length: skipping 1000 bytes passes the run of 'j',
    // and the next 300 are exactly the run of 'm'.
    stager.write({source, 1000, 300}, target, false, {}, recordInto(outcome));
    QTRY_COMPARE(outcome.calls, 1);
    QVERIFY(!outcome.error);
    QCOMPARE(outcome.filePath, target);
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray(300, 'm'));

    Outcome again;
    stager.write({source, 1000, 300}, target, false, {}, recordInto(again));
    QTRY_COMPARE(again.calls, 1);
    QVERIFY(again.error);
    // An existing target is refused and not replaced, and the completion then carries an empty
    // path.
    QCOMPARE(again.error->code, int(PhotoError::fileExists));
    QVERIFY(again.filePath.isEmpty());
}

void FileStagerTest::stopFlagCancelsWithoutPartialFile()
{
    FileStager &stager = makeStager();
    const QString source = m_remote + QStringLiteral("/long.mov");
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4 * 1024 * 1024, 'x'));
    }
    std::atomic<int> calls = 0;
    Outcome outcome;
    // The flag stays false on the first call and turns true on the second. A count still at 2
    // afterwards shows that no further block was reported once the stop was requested.
    stager.stage(
        {source}, 4 * 1024 * 1024, true, [&](qint64, qint64, bool &stop) { stop = ++calls == 2; }, recordInto(outcome));
    QTRY_COMPARE(outcome.calls, 1);
    QVERIFY(outcome.error);
    QCOMPARE(outcome.error->code, int(PhotoError::cancelled));
    QCOMPARE(calls.load(), 2);
    QCOMPARE(filesIn(m_staging), QStringList());
}

void FileStagerTest::stallTimesOutButProgressKeepsCopyAlive()
{
    FileStager &stager = makeStager();
    StalledSource source(m_remote + QStringLiteral("/hanging.mov"));
    QVERIFY(source.isOpen());
    std::atomic<qint64> copied = 0;
    Outcome outcome;
    stager.stage(
        {source.path(), 0, 1024 * 1024}, 1024 * 1024, true, [&](qint64 bytes, qint64, bool &) { copied = bytes; },
        recordInto(outcome));

    // On Linux a pipe holds 64 KiB by default, so this write fits into the empty pipe and returns
    // even if no reader has started yet.
    source.send(64 * 1024);
    // Waiting until the bytes are counted pins the progress to the current fake time; advancing
    // earlier could make the copy look stalled.
    QTRY_COMPARE(copied.load(), 64 * 1024);
    m_scheduler->advance(15s);
    source.send(64 * 1024);
    QTRY_COMPARE(copied.load(), 128 * 1024);
    m_scheduler->advance(15s);
    // 30 seconds have passed in total, more than the 20 second limit, but only 15 since the last
    // bytes arrived.
    QCOMPARE(outcome.calls, 0);

    m_scheduler->advance(6s);
    // Now 21 seconds have passed without progress. The plain QCOMPARE requires the completion to
    // be called while advance() runs, although the reader is still blocked on the pipe.
    QCOMPARE(outcome.calls, 1);
    QVERIFY(outcome.onGuiThread);
    QVERIFY(outcome.error);
    QCOMPARE(outcome.error->code, int(PhotoError::stalled));
    QVERIFY(outcome.filePath.isEmpty());

    // The reader wakes up only when the share does; it must then clean up after itself.
    source.hangUp();
    QTRY_COMPARE(filesIn(m_staging), QStringList());
    // Neither the reader's late end nor more elapsed time may complete the job a second time.
    m_scheduler->advance(60s);
    QCOMPARE(outcome.calls, 1);
}

void FileStagerTest::cancelEndsOnceAndLeavesNothing()
{
    FileStager &stager = makeStager();
    StalledSource source(m_remote + QStringLiteral("/hanging.mov"));
    std::atomic<qint64> copied = 0;
    Outcome outcome;
    const FileStager::JobID job = stager.stage(
        {source.path(), 0, 1024 * 1024}, 1024 * 1024, true, [&](qint64 bytes, qint64, bool &) { copied = bytes; },
        recordInto(outcome));
    source.send(1000);
    QTRY_COMPARE(copied.load(), 1000);
    stager.cancel(job);
    // cancel() must return before the completion runs; the event loop delivers it afterwards,
    // without the pipe giving the reader anything to wake up for.
    QCOMPARE(outcome.calls, 0);
    QTRY_COMPARE(outcome.calls, 1);
    QVERIFY(outcome.error);
    QCOMPARE(outcome.error->code, int(PhotoError::cancelled));
    stager.cancel(job);
    // The test's descriptor is open for reading as well, so this write does not fail even if the
    // stager has already closed its end.
    source.send(1000);
    source.hangUp();
    QTRY_COMPARE(filesIn(m_staging), QStringList());
    // Goes past the 20 second stall limit to show that a cancelled job is no longer watched for
    // stalls.
    m_scheduler->advance(30s);
    QCOMPARE(outcome.calls, 1);
}

void FileStagerTest::remoteReadsShareABoundedPool()
{
    // With a single reader, the first job blocks the second for as long as its read hangs.
    FileStager &stager = makeStager(1);
    StalledSource hung(m_remote + QStringLiteral("/hung.mov"));
    StalledSource waiting(m_remote + QStringLiteral("/waiting.mov"));
    std::atomic<bool> secondStarted = false;
    std::atomic<qint64> firstCopied = 0;
    Outcome first;
    Outcome second;
    stager.stage(
        {hung.path(), 0, 4096}, 4096, true, [&](qint64 copied, qint64, bool &) { firstCopied = copied; },
        recordInto(first));
    stager.stage(
        {waiting.path(), 0, 4096}, 4096, true, [&](qint64, qint64, bool &) { secondStarted = true; },
        recordInto(second));
    // The second source has its data ready from the start, so only the missing reader can hold
    // that job back.
    waiting.send(4096);
    hung.send(1);
    // One counted byte proves that the first job holds the reader before the clock moves.
    QTRY_COMPARE(firstCopied.load(), 1);
    m_scheduler->advance(30s);
    QVERIFY(first.error);
    QCOMPARE(first.error->code, int(PhotoError::stalled));
    // Time spent waiting for a reader is not a stall.
    QCOMPARE(second.calls, 0);
    // Reporting the first job as stalled does not free its reader, which is still stuck in the
    // read. Only hanging up the pipe below ends that read and lets the second job run.
    QVERIFY(!secondStarted);

    hung.hangUp();
    QTRY_COMPARE(second.calls, 1);
    QVERIFY(!second.error);
    QCOMPARE(QFileInfo(second.filePath).size(), 4096);
}

void FileStagerTest::sourcesAboveTheLimitAreNeverCopied_data()
{
    QTest::addColumn<qint64>("actualSize");
    QTest::addColumn<qint64>("recordedSize");
    QTest::addColumn<bool>("copied");
    constexpr qint64 limit = 1024LL * 1024 * 1024;
    // 1.5 GiB, clearly above the 1 GiB limit that the test passes to stage().
    const qint64 placeholder = limit + limit / 2;
    QTest::newRow("placeholder recorded above the limit") << placeholder << placeholder << false;
    // The recorded 4096 bytes would pass the limit, so this row fails unless the file's actual
    // size is checked too.
    QTest::newRow("grown above the limit since it was recorded") << placeholder << qint64(4096) << false;
    QTest::newRow("below the limit") << qint64(4096) << qint64(4096) << true;
}

void FileStagerTest::sourcesAboveTheLimitAreNeverCopied()
{
    QFETCH(qint64, actualSize);
    QFETCH(qint64, recordedSize);
    QFETCH(bool, copied);
    FileStager &stager = makeStager();
    // A cloud client's placeholder: its size announced, (almost) no blocks behind it.
    const QString source = m_remote + QStringLiteral("/placeholder.heic");
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(actualSize));
    }
    std::atomic<int> progressCalls = 0;
    Outcome outcome;
    stager.stage(
        {source}, recordedSize, true, [&](qint64, qint64, bool &) { ++progressCalls; }, recordInto(outcome),
        1024LL * 1024 * 1024);
    // A refusal is not reported from inside stage() either, so the caller has the job's identifier
    // before the completion runs.
    QCOMPARE(outcome.calls, 0);
    QTRY_COMPARE(outcome.calls, 1);
    if (copied) {
        QVERIFY(!outcome.error);
        QCOMPARE(QFileInfo(outcome.filePath).size(), actualSize);
        return;
    }
    QVERIFY(outcome.error);
    QCOMPARE(outcome.error->code, int(PhotoError::unreadable));
    // The refusal comes before the first progress report, and no partial file is left in the
    // staging folder.
    QCOMPARE(progressCalls.load(), 0);
    QCOMPARE(filesIn(m_staging), QStringList());
}

TAVRINO_TEST_MAIN(FileStagerTest)
#include "tst_filestager.moc"
