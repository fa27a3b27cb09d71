// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/VideoProbe.h"
#include "support/FakeScheduler.h"
#include "support/MediaFixtures.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"

#include "MediaTestFiles.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

using namespace std::chrono_literals;
using namespace tavrino;
using namespace Qt::StringLiterals;

// Checks what VideoProbe reports about files and how it ends when it cannot get an answer. The
// data-driven slots write a fixture into the shared temporary folder, call probeNow and compare
// the properties or the error code. The deadline and cancelling slots use the asynchronous probe
// instead, with a fake clock and a pool whose thread is blocked, so the answer has to come from
// the deadline or the cancel token and no real time needs to pass. The last slot covers quitting
// with an answer still queued.
Q_DECLARE_METATYPE(tavrino::VideoProbeError::Code)

namespace {

// A pool whose only thread is held, as a read hanging on a dead network mount would hold it, until
// the pool is dropped.
struct StuckPool
{
    StuckPool()
    {
        // With one thread at most, work started later stays in the queue behind the blocked task.
        pool.setMaxThreadCount(1);
        // The semaphore starts at zero, so acquire blocks until the destructor releases it.
        pool.start([this] { release.acquire(); });
    }
    ~StuckPool()
    {
        // Has to come before waitForDone, which would otherwise wait forever for the blocked task.
        // A probe still queued may run once the thread is free, so what it uses must live until
        // then.
        release.release();
        pool.waitForDone();
    }

    // Declared before the pool and so destroyed after it: the blocked task uses the semaphore
    // until its thread is done.
    QSemaphore release;
    QThreadPool pool;
};

} // namespace

class VideoProbeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsClipProperties_data();
    void readsClipProperties();
    void playableLayoutsPass_data();
    void playableLayoutsPass();
    void audioOnlyFileHasNoVideo();
    void brokenFilesGiveAnError_data();
    void brokenFilesGiveAnError();
    void answersByTheDeadlineWhileTheWorkerIsStuck();
    void cancellingEndsTheProbeAtOnce();
    void quittingWithAnAnswerQueuedEndsTheProcess();

private:
    QTemporaryDir m_dir;
};

void VideoProbeTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (!media::canWriteClips())
        QSKIP("ffmpeg is needed to write the fixture clips");
}

void VideoProbeTest::readsClipProperties_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QSize>("shown");

    QTest::newRow("upright landscape") << 0 << 2.0 << QSize(320, 240);
    // The coded size stays 320x240 for each rotation; a quarter turn swaps the sides of the shown
    // size alone.
    QTest::newRow("quarter turn clockwise") << 90 << 1.5 << QSize(240, 320);
    QTest::newRow("upside down") << 180 << 1.0 << QSize(320, 240);
    QTest::newRow("quarter turn counter-clockwise") << 270 << 3.0 << QSize(240, 320);
}

void VideoProbeTest::readsClipProperties()
{
    QFETCH(int, rotation);
    QFETCH(double, seconds);
    QFETCH(QSize, shown);
    test::FixtureTree tree(m_dir.path());
    const QString clip = tree.clip(QString::asprintf("rotated-%d.mp4", rotation), {.rotation = rotation}, seconds,
                                   QSize(320, 240));

    // Returns the result directly, with neither scheduler nor pool, so file contents are tested
    // apart from deadlines.
    const VideoProbeResult result = VideoProbe::probeNow(clip);

    QVERIFY2(result.succeeded(), qPrintable(result.error() ? result.error()->detail : QString()));
    QVERIFY(result.value().hasVideo);
    QCOMPARE(result.value().rotation, rotation);
    QCOMPARE(result.value().codedSize, QSize(320, 240));
    QCOMPARE(result.value().shownSize(), shown);
    // The tolerance of 0.1 s is three frames at the fixtures' 30 frames a second.
    QVERIFY2(qAbs(result.value().duration - seconds) < 0.1, qPrintable(QString::number(result.value().duration)));
    QVERIFY2(qAbs(result.value().frameRate - 30.0) < 0.01, qPrintable(QString::number(result.value().frameRate)));
}

void VideoProbeTest::playableLayoutsPass_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<double>("seconds");

    QTest::newRow("index at the end") << QStringLiteral("index at the end") << 2.0;
    QTest::newRow("index at the front") << QStringLiteral("index at the front") << 2.0;
    // 0.1 s at 30 frames a second is three frames: very little for a probe that has to decode a
    // picture.
    QTest::newRow("three frames") << QStringLiteral("index at the end") << 0.1;
    QTest::newRow("with sound, in chunks") << QStringLiteral("with sound") << 2.0;
    // The last second of six, after the 150 frames from the clip's only key frame that its edit
    // list hides.
    QTest::newRow("trimmed by an edit list") << QStringLiteral("trimmed") << 6.0;
}

// The probe decodes the start of the video; every well-formed way of storing it gives a picture.
void VideoProbeTest::playableLayoutsPass()
{
    QFETCH(QString, layout);
    QFETCH(double, seconds);
    test::FixtureTree tree(m_dir.path());
    // The length is part of the name because two rows share the layout "index at the end"; 2 and
    // 0.1 seconds give different files.
    const QString name = layout + QString::number(seconds);
    QString path = tree.clip(name + u".mp4"_s, {.withAudio = layout == u"with sound"_s}, seconds, QSize(320, 240));
    // The remaining layouts are made from the plain clip and written next to it. For the trimmed
    // one, seconds - 1.0 is 5.0, which at 30 frames a second hides the 150 frames before the last
    // second.
    if (layout == u"index at the front"_s)
        path = test::writeFastStart(path, tree.path(name + u"-faststart.mp4"_s));
    else if (layout == u"trimmed"_s)
        path = test::writeTrimmed(path, tree.path(name + u"-trimmed.mp4"_s), seconds - 1.0);
    QVERIFY(!path.isEmpty());

    const VideoProbeResult result = VideoProbe::probeNow(path);

    QVERIFY2(result.succeeded(), qPrintable(result.error() ? result.error()->detail : QString()));
    QVERIFY(result.value().hasVideo);
    QCOMPARE(result.value().codedSize, QSize(320, 240));
}

void VideoProbeTest::audioOnlyFileHasNoVideo()
{
    const QString wav = test::writeSilentWav(m_dir.filePath(QStringLiteral("silence.wav")), 1.5);
    QVERIFY(!wav.isEmpty());

    const VideoProbeResult result = VideoProbe::probeNow(wav);

    // A readable file without a picture is a result, not an error: the probe succeeds with
    // hasVideo false, an empty size and the duration of the sound. VideoPlayback, in contrast,
    // fails on an audio-only file.
    QVERIFY(result.succeeded());
    QVERIFY(!result.value().hasVideo);
    QVERIFY(result.value().codedSize.isEmpty());
    QVERIFY2(qAbs(result.value().duration - 1.5) < 0.05, qPrintable(QString::number(result.value().duration)));
}

void VideoProbeTest::brokenFilesGiveAnError_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<VideoProbeError::Code>("code");

    QTest::newRow("garbage") << QStringLiteral("garbage") << VideoProbeError::Code::notMedia;
    QTest::newRow("empty file") << QStringLiteral("empty") << VideoProbeError::Code::notMedia;
    // Where the index lies decides the code. Cut in half, a file with its index at the end has
    // lost it and is notMedia; with the index in front the file is still recognised, and the lack
    // of samples makes it truncated.
    QTest::newRow("cut before its index") << QStringLiteral("truncated") << VideoProbeError::Code::notMedia;
    QTest::newRow("index first, samples cut off") << QStringLiteral("fast start") << VideoProbeError::Code::truncated;
    QTest::newRow("video chunks past the end")
        << QStringLiteral("chunks past the end") << VideoProbeError::Code::damaged;
    QTest::newRow("missing") << QStringLiteral("missing") << VideoProbeError::Code::unreadable;
    // The path exists but cannot be read as a file, so it gets the same code as a missing one.
    QTest::newRow("folder") << QStringLiteral("folder") << VideoProbeError::Code::unreadable;
}

void VideoProbeTest::brokenFilesGiveAnError()
{
    QFETCH(QString, kind);
    QFETCH(VideoProbeError::Code, code);
    test::FixtureTree tree(m_dir.path());
    QString path;
    if (kind == QLatin1String("garbage")) {
        path = tree.garbage(QStringLiteral("noise.mp4"), 64 * 1024);
    } else if (kind == QLatin1String("empty")) {
        path = tree.file(QStringLiteral("empty.mov"), {});
    } else if (kind == QLatin1String("truncated")) {
        path = tree.clip(QStringLiteral("cut.mp4"), {}, 2.0);
        // Cuts the clip in place, which is fine as no other row uses "cut.mp4".
        QVERIFY(media::writeTruncated(path, 0.5));
    } else if (kind == QLatin1String("fast start")) {
        const QString whole = tree.clip(QStringLiteral("whole.mp4"), {}, 2.0);
        path = test::writeTruncatedFastStart(whole, tree.path(QStringLiteral("faststart-cut.mp4")), 0.6);
        QVERIFY(!path.isEmpty());
    } else if (kind == QLatin1String("chunks past the end")) {
        const QString whole = tree.clip(QStringLiteral("chunked.mp4"), {.withAudio = true}, 2.0);
        path = test::writeVideoChunksPastEnd(whole, tree.path(QStringLiteral("chunks-past-end.mp4")));
        QVERIFY(!path.isEmpty());
    } else if (kind == QLatin1String("missing")) {
        path = tree.path(QStringLiteral("nowhere.mp4"));
    } else {
        // Named like a clip, so the extension does not give the folder away.
        path = tree.folder(QStringLiteral("folder.mp4"));
    }

    const VideoProbeResult result = VideoProbe::probeNow(path);

    QVERIFY(!result.succeeded());
    QVERIFY(result.error());
    QCOMPARE(result.error()->code, code);
    QVERIFY(!result.error()->detail.isEmpty());
}

// The worker never gets a thread here; the answer still comes at the deadline.
void VideoProbeTest::answersByTheDeadlineWhileTheWorkerIsStuck()
{
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    test::FixtureTree tree(m_dir.path());
    const QString clip = tree.clip(QStringLiteral("stuck.mp4"));
    StuckPool pool;
    const Duration start = clock.monotonicNow();

    // The fake scheduler drives the task and moves the clock, so the two seconds pass without real
    // waiting. An empty optional would mean that the task gave no result.
    const std::optional<VideoProbeResult> result = test::runTask(VideoProbe(scheduler, &pool.pool).probe(clip, 2s),
                                                                 scheduler);

    QVERIFY(result);
    QVERIFY(!result->succeeded());
    QCOMPARE(result->error()->code, VideoProbeError::Code::timedOut);
    // Exact equality is possible with the fake clock: an answer before or after the deadline would
    // show.
    QCOMPARE(clock.monotonicNow() - start, Duration(2s));
}

void VideoProbeTest::cancellingEndsTheProbeAtOnce()
{
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    test::FixtureTree tree(m_dir.path());
    const QString clip = tree.clip(QStringLiteral("cancelled.mp4"));
    StuckPool pool;
    CancelSource cancel;
    const Duration start = clock.monotonicNow();

    // Declared before the task that writes to it, so it is still there when the task is destroyed.
    std::optional<VideoProbeResult> result;
    // The lambda captures nothing and takes the task and the result as parameters. Parameters are
    // kept with the coroutine, whereas captures would belong to the lambda object, which is gone
    // after this statement while the coroutine is still suspended. The VideoProbe is a temporary
    // too, so the probe has to go on without it.
    QCoro::Task<> running = [](QCoro::Task<VideoProbeResult> probe,
                               std::optional<VideoProbeResult> &out) -> QCoro::Task<> {
        out = co_await std::move(probe);
    }(VideoProbe(scheduler, &pool.pool).probe(clip, 5s, cancel.token()), result);
    scheduler.advance(1s);
    // One of the five seconds has passed, and the blocked pool cannot answer: the probe must still
    // be waiting.
    QVERIFY(!result);
    cancel.cancel();
    // Runs what is due without moving the clock. That is why the elapsed time below is still 1 s,
    // which shows that the answer came from the cancel and not from the deadline at 5 s.
    scheduler.runDue();

    QVERIFY(result);
    QCOMPARE(result->error()->code, VideoProbeError::Code::cancelled);
    QCOMPARE(clock.monotonicNow() - start, Duration(1s));
}

void VideoProbeTest::quittingWithAnAnswerQueuedEndsTheProcess()
{
    test::FixtureTree tree(m_dir.path());
    const QString clip = tree.clip(u"at-quit.mp4"_s, {}, 1.0, QSize(320, 240));

    // A separate program gets the clip and quits; its end is judged from here, and an empty string
    // means that it ended as it should.
    const QString problem = test::quitProblem(QStringLiteral(PLAYABILITY_AT_QUIT), {clip},
                                              u"with a playability answer queued"_s);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

TAVRINO_TEST_MAIN(VideoProbeTest)
#include "tst_videoprobe.moc"
