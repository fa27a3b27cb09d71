// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/VideoItem.h"
#include "platform/media/VideoPlayback.h"
#include "support/ClipMarker.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include "MediaTestFiles.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVideoSink>

#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace tavrino;
using namespace Qt::StringLiterals;

using test::clipMarkerIn;
using test::Corner;

// Plays small generated clips through real VideoPlayback objects and checks what a listener sees:
// status, signals, position, frames and orientation. The slots share one temporary folder, where
// the clip helper writes a fixture on first use and hands out the same file afterwards. A typical
// slot builds a player, attaches signal spies, calls play and turns the event loop until the
// awaited state or signal comes, then waits a little longer to show that nothing further happens.
// The later slots cover how long sinks and players live, and quitting the application.
Q_DECLARE_METATYPE(std::optional<double>)

class VideoPlaybackTest : public QObject
{
    Q_OBJECT

private slots:
    // Skipping here skips the whole suite, since QtTest runs no test slot after initTestCase has
    // skipped.
    void initTestCase();
    void stopsAtTheEndTime();
    void shortClipEndsOnceAtItsOwnEnd_data();
    void shortClipEndsOnceAtItsOwnEnd();
    void unplayableFilesFailWithoutEnding_data();
    void unplayableFilesFailWithoutEnding();
    void framesComeUprightWithTheComputedTurn_data();
    void framesComeUprightWithTheComputedTurn();
    void videoOutputShowsTheClipUpright_data();
    void videoOutputShowsTheClipUpright();
    void volumeIsClampedAndMuteKept_data();
    void volumeIsClampedAndMuteKept();
    void framesGoOnWhenTheOutputSinkIsGone();
    void framesReachTheSinkOnlyWhileItIsSet_data();
    void framesReachTheSinkOnlyWhileItIsSet();
    void sinkKeepsTheLastPictureAfterTheEnd();
    void signalsComeOnTheGuiThread();
    void playersDestroyedWhilePlayingLeaveTheNextOneWorking();
    void quittingWithPlayersAliveEndsCleanly();

private:
    // The name alone decides whether an existing file is reused; length and rotation are ignored
    // then. A name must therefore go with the same values in each call, as "ten-seconds.mp4" does
    // with 10.0.
    QString clip(const QString &name, double seconds, int rotation = 0);

    // Lives as long as the test object, so clips written for one slot serve the later ones. A slot
    // that damages a file has to work on one of its own.
    QTemporaryDir m_dir;
};

void VideoPlaybackTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (!media::canWriteClips())
        QSKIP("ffmpeg is needed to write the fixture clips");
    // The first player of a process loads the GStreamer plugins; that cost is not a clip's load.
    VideoPlayback warmUp(QUrl::fromLocalFile(clip(QStringLiteral("warm-up.mp4"), 0.5)), std::nullopt);
    // Any status other than loading will do: the aim is that the loading is over, and
    // stopsAtTheEndTime measures its own load time afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(warmUp.status() != VideoPlayback::Status::loading, 10000);
}

QString VideoPlaybackTest::clip(const QString &name, double seconds, int rotation)
{
    test::FixtureTree tree(m_dir.path());
    if (QFileInfo::exists(tree.path(name)))
        return tree.path(name);
    // Each shared clip is 320x240 with a sound track; the expected picture sizes and shapes in the
    // slots below rest on that.
    return tree.clip(name, {.rotation = rotation, .withAudio = true}, seconds, QSize(320, 240));
}

void VideoPlaybackTest::stopsAtTheEndTime()
{
    // Fetched before the timer starts, so that writing the clip does not count as load time.
    const QString path = clip(QStringLiteral("ten-seconds.mp4"), 10.0);
    QElapsedTimer loading;
    loading.start();
    const std::shared_ptr<VideoItem> item = VideoItem::fromLocalFile(path);
    // The limit travels inside the item, so it is set before the playback is built from it.
    item->setForwardPlaybackEndTime(2.0);
    VideoPlayback playback(item);
    QSignalSpy ended(&playback, &VideoPlayback::ended);
    QSignalSpy failed(&playback, &VideoPlayback::failed);
    QTRY_VERIFY_WITH_TIMEOUT(playback.status() != VideoPlayback::Status::loading, 5000);
    const qint64 loadMilliseconds = loading.elapsed();
    QCOMPARE(playback.status(), VideoPlayback::Status::ready);
    // The time includes creating the item. The 5000 ms above merely bound the wait; the real
    // demand is this one second.
    QVERIFY2(loadMilliseconds < 1000, qPrintable(QString::asprintf("loaded after %lld ms", loadMilliseconds)));

    playback.play();
    QTRY_VERIFY_WITH_TIMEOUT(playback.isPlaying(), 2000);
    // QSignalSpy::wait reports a signal that arrives during the wait, so it has to begin before
    // the two seconds of playing are over.
    QVERIFY(ended.wait(8000));
    const double endedAt = playback.position();
    // Accepts 1.8 to 2.2 s. The clip has ten seconds, so an ignored limit cannot pass as its
    // natural end.
    QVERIFY2(std::abs(endedAt - 2.0) <= 0.2, qPrintable(QString::asprintf("ended at %.3f s", endedAt)));
    QVERIFY(playback.isAtEnd());
    QTRY_VERIFY(!playback.isPlaying());

    // It stays paused at the limit: no second end, no playing on, also when asked to play.
    playback.play();
    // Here the timeout is the success: 700 ms go by without another ended signal.
    QVERIFY(!ended.wait(700));
    QCOMPARE(ended.count(), 1);
    QCOMPARE(failed.count(), 0);
    QVERIFY(!playback.isPlaying());
    QVERIFY2(std::abs(playback.position() - endedAt) < 0.1, qPrintable(QString::number(playback.position())));
    QCOMPARE(playback.lastFrameImage().size(), QSize(320, 240));
}

void VideoPlaybackTest::shortClipEndsOnceAtItsOwnEnd_data()
{
    QTest::addColumn<std::optional<double>>("limit");

    QTest::newRow("limit beyond the clip") << std::optional<double>(5.0);
    QTest::newRow("no limit") << std::optional<double>();
    // NaN stands for a limit that cannot be used; the clip then has to run to its own end, as it
    // does without a limit.
    QTest::newRow("unusable limit") << std::optional<double>(std::numeric_limits<double>::quiet_NaN());
}

void VideoPlaybackTest::shortClipEndsOnceAtItsOwnEnd()
{
    QFETCH(std::optional<double>, limit);
    VideoPlayback playback(QUrl::fromLocalFile(clip(QStringLiteral("one-second.mp4"), 1.0)), limit);
    QSignalSpy ended(&playback, &VideoPlayback::ended);
    QElapsedTimer running;

    // Called straight after construction, without waiting for ready: a play request made during
    // loading has to be kept and carried out.
    playback.play();
    running.start();
    QVERIFY(ended.wait(8000));
    // The clip lasts 1 s, and 100 ms are allowed for inexact timing. An end reported at once, for
    // instance because of the NaN limit, would fail here.
    QVERIFY2(running.elapsed() >= 900, qPrintable(QString::asprintf("ended after %lld ms", running.elapsed())));
    QVERIFY(playback.isAtEnd());
    // A limit of 5.0 is reported back as it is. No limit gives 0.0, and so does NaN, because NaN >
    // 0 is false.
    QCOMPARE(playback.forwardPlaybackEndTime(), limit && *limit > 0 ? *limit : 0.0);

    // The clip is over: playing again neither restarts it nor ends it a second time.
    playback.play();
    // Longer than the one-second clip, so a restart would have time to reach a second end and be
    // noticed.
    QVERIFY(!ended.wait(1500));
    QCOMPARE(ended.count(), 1);
    QVERIFY(!playback.isPlaying());
    QVERIFY2(!playback.lastFrameImage().isNull(), "the last frame stays for the fade");
}

void VideoPlaybackTest::unplayableFilesFailWithoutEnding_data()
{
    // The string picks the branch in the test slot that builds the file; "remote" has no branch of
    // its own and takes the last else.
    QTest::addColumn<QString>("kind");

    QTest::newRow("garbage") << QStringLiteral("garbage");
    QTest::newRow("cut before its index") << QStringLiteral("truncated");
    QTest::newRow("index first, samples cut off") << QStringLiteral("fast start");
    QTest::newRow("video chunks past the end") << QStringLiteral("chunks past the end");
    QTest::newRow("audio only") << QStringLiteral("audio");
    QTest::newRow("missing") << QStringLiteral("missing");
    QTest::newRow("not a local file") << QStringLiteral("remote");
}

void VideoPlaybackTest::unplayableFilesFailWithoutEnding()
{
    QFETCH(QString, kind);
    test::FixtureTree tree(m_dir.path());
    QUrl url;
    if (kind == QLatin1String("garbage")) {
        url = QUrl::fromLocalFile(tree.garbage(QStringLiteral("noise.mov"), 256 * 1024));
    } else if (kind == QLatin1String("truncated")) {
        // Written through the tree under its own name, not through the clip helper, because the
        // next step cuts this very file and a shared clip would be ruined for the other slots.
        const QString path = tree.clip(QStringLiteral("cut.mp4"), {}, 3.0);
        QVERIFY(media::writeTruncated(path, 0.5));
        url = QUrl::fromLocalFile(path);
    } else if (kind == QLatin1String("fast start")) {
        const QString whole = clip(QStringLiteral("three-seconds.mp4"), 3.0);
        // The cut goes into a second file, so "three-seconds.mp4" stays whole for the next row,
        // which starts from it as well.
        const QString cut = test::writeTruncatedFastStart(whole, tree.path(QStringLiteral("faststart-cut.mp4")), 0.4);
        QVERIFY(!cut.isEmpty());
        url = QUrl::fromLocalFile(cut);
    } else if (kind == QLatin1String("chunks past the end")) {
        const QString chunked = test::writeVideoChunksPastEnd(clip(QStringLiteral("three-seconds.mp4"), 3.0),
                                                              tree.path(QStringLiteral("chunks-past-end.mp4")));
        QVERIFY(!chunked.isEmpty());
        url = QUrl::fromLocalFile(chunked);
    } else if (kind == QLatin1String("audio")) {
        url = QUrl::fromLocalFile(test::writeSilentWav(tree.path(QStringLiteral("silence.wav")), 2.0));
    } else if (kind == QLatin1String("missing")) {
        url = QUrl::fromLocalFile(tree.path(QStringLiteral("gone.mp4")));
    } else {
        url = QUrl(QStringLiteral("http://127.0.0.1:9/clip.mp4"));
    }

    VideoPlayback playback(url, 2.0);
    QSignalSpy failed(&playback, &VideoPlayback::failed);
    QSignalSpy ended(&playback, &VideoPlayback::ended);
    playback.play();

    // Compares the count instead of using wait, so a failure signalled during the play call above
    // is counted too.
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 8000);
    QCOMPARE(playback.status(), VideoPlayback::Status::failed);
    QVERIFY(!playback.errorString().isEmpty());
    playback.play();
    playback.pause();
    // Neither play nor pause on a failed player may report the failure again or set it going.
    QVERIFY(!failed.wait(500));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(ended.count(), 0);
    QVERIFY(!playback.isPlaying());
}

void VideoPlaybackTest::framesComeUprightWithTheComputedTurn_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QSizeF>("reference");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<Corner>("marker");

    QTest::newRow("upright") << 0 << QSizeF() << 0 << QSize(320, 240) << Corner::topLeft;
    // The track's turn by 90 already makes 240x320 of the coded 320x240. Without a reference
    // nothing is added, so the orientation stays 0.
    QTest::newRow("quarter turn, no reference") << 90 << QSizeF() << 0 << QSize(240, 320) << Corner::topLeft;
    QTest::newRow("quarter turn, portrait reference")
        << 90 << QSizeF(240, 320) << 0 << QSize(240, 320) << Corner::topLeft;
    // Just the shape of the reference counts: 1080x1920 is far larger than the shown 240x320, but
    // both are portrait.
    QTest::newRow("three quarters, portrait reference")
        << 270 << QSizeF(1080, 1920) << 0 << QSize(240, 320) << Corner::topLeft;
    QTest::newRow("upside down, landscape reference")
        << 180 << QSizeF(320, 240) << 0 << QSize(320, 240) << Corner::topLeft;
    // The library shows this item landscape although its track turns it portrait.
    QTest::newRow("quarter turn, landscape reference")
        << 90 << QSizeF(4032, 3024) << 270 << QSize(320, 240) << Corner::bottomLeft;
}

void VideoPlaybackTest::framesComeUprightWithTheComputedTurn()
{
    QFETCH(int, rotation);
    QFETCH(QSizeF, reference);
    QFETCH(int, orientation);
    QFETCH(QSize, picture);
    QFETCH(Corner, marker);
    // The rotation is part of the name because the clip helper reuses files by name. The three
    // rows with 90 share "turned-90.mp4" with the VideoOutput test, which asks for the same 2.0
    // seconds.
    VideoPlayback playback(QUrl::fromLocalFile(clip(QString::asprintf("turned-%d.mp4", rotation), 2.0, rotation)),
                           std::nullopt);
    playback.setReferenceSize(reference);

    playback.play();
    // The extra turn compares the clip's shown shape with the reference, so the orientation is
    // read once the shown size is valid.
    QTRY_VERIFY_WITH_TIMEOUT(playback.hasFrame() && playback.shownSize().isValid(), 8000);
    playback.pause();

    QCOMPARE(playback.orientation(), orientation);
    // The image has the extra turn applied. In the last row the track's turn gives 240x320, the
    // additional 270 brings it back to 320x240, and the marker moves from the top left to the
    // bottom left. Checking size and marker together tells a wrong turn from a missing one.
    const QImage frame = playback.lastFrameImage();
    QCOMPARE(frame.size(), picture);
    QVERIFY(clipMarkerIn(frame, marker));
}

void VideoPlaybackTest::videoOutputShowsTheClipUpright_data()
{
    QTest::addColumn<QSizeF>("reference");
    QTest::addColumn<Corner>("marker");

    QTest::newRow("as the track says") << QSizeF(240, 320) << Corner::topLeft;
    QTest::newRow("turned back to landscape") << QSizeF(320, 240) << Corner::bottomLeft;
}

// What a person sees: the QML VideoOutput with the orientation bound, after the backend's own
// rotation. A turn applied twice would put the marker in another corner.
void VideoPlaybackTest::videoOutputShowsTheClipUpright()
{
    QFETCH(QSizeF, reference);
    QFETCH(Corner, marker);
    QFile qml(m_dir.filePath(QStringLiteral("Output.qml")));
    QVERIFY(qml.open(QIODevice::WriteOnly | QIODevice::Truncate));
    qml.write("import QtQuick\nimport QtMultimedia\nVideoOutput { fillMode: VideoOutput.PreserveAspectFit }\n");
    qml.close();
    // Declared before the playback: locals are destroyed in reverse order, which takes the player
    // down first.
    QQuickView view;
    view.setColor(Qt::black);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(640, 640);
    view.setSource(QUrl::fromLocalFile(qml.fileName()));
    QQuickItem *output = view.rootObject();
    // The root object is null when the QML did not load; the first error then tells why, for
    // instance a missing QtMultimedia module.
    QVERIFY2(output, qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The backend shares GL resources with the window: the player has to go before it.
    VideoPlayback playback(QUrl::fromLocalFile(clip(QStringLiteral("turned-90.mp4"), 2.0, 90)), std::nullopt);
    playback.setReferenceSize(reference);
    playback.setVideoSink(output->property("videoSink").value<QVideoSink *>());

    playback.play();
    QTRY_VERIFY_WITH_TIMEOUT(playback.hasFrame() && playback.shownSize().isValid(), 8000);
    // Copied once by hand, so it has to follow the wait above: a value read earlier would not be
    // updated in the output.
    output->setProperty("orientation", playback.orientation());
    playback.pause();
    QTRY_VERIFY_WITH_TIMEOUT(output->property("contentRect").toRectF().width() > 0, 3000);
    // Time for the scene to draw the paused frame with its new orientation before the window is
    // grabbed.
    QTest::qWait(200);

    // toAlignedRect rounds outwards and may reach past the window, so the rectangle is cut to its
    // 640x640. A portrait picture of 240x320 fills 480x640 of that, a landscape one 640x480.
    const QRect content = output->property("contentRect").toRectF().toAlignedRect().intersected(QRect(0, 0, 640, 640));
    const QImage shown = view.grabWindow().copy(content);
    const QSize expected = playback.orientation() ? QSize(320, 240) : QSize(240, 320);
    // Compares proportions, not pixels, since the picture is scaled up: 0.75 for portrait against
    // 1.33 for landscape, so a tolerance of 0.05 keeps them well apart.
    QVERIFY2(std::abs(double(shown.width()) / shown.height() - double(expected.width()) / expected.height()) < 0.05,
             qPrintable(QString::asprintf("shown %dx%d", shown.width(), shown.height())));
    QVERIFY(clipMarkerIn(shown, marker));
}

void VideoPlaybackTest::volumeIsClampedAndMuteKept_data()
{
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("volume");

    QTest::newRow("half") << 0.5 << 0.5;
    QTest::newRow("silent") << 0.0 << 0.0;
    QTest::newRow("too loud") << 1.5 << 1.0;
    QTest::newRow("negative") << -0.25 << 0.0;
    // NaN has no nearest bound to clamp to; full volume is the expected fallback.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1.0;
}

void VideoPlaybackTest::volumeIsClampedAndMuteKept()
{
    QFETCH(double, requested);
    QFETCH(double, volume);
    VideoPlayback playback(QUrl::fromLocalFile(clip(QStringLiteral("one-second.mp4"), 1.0)), std::nullopt);
    // Muted first, so that a volume change which also lifted the mute would show at the end.
    playback.setMuted(true);
    // Sets the volume as a caller holding just the PlaybackControl interface does, then reads it
    // back from the playback itself.
    PlaybackControl &control = playback;

    control.setVolume(requested);

    QCOMPARE(playback.volume(), volume);
    QVERIFY(playback.isMuted());
}

void VideoPlaybackTest::framesGoOnWhenTheOutputSinkIsGone()
{
    VideoPlayback playback(QUrl::fromLocalFile(clip(QStringLiteral("one-second.mp4"), 1.0)), std::nullopt);
    // On the heap and without a parent, because the test deletes it while the playback still has
    // it set.
    auto *sink = new QVideoSink;
    playback.setVideoSink(sink);
    QCOMPARE(playback.videoSink(), sink);
    QSignalSpy sinkChanged(&playback, &VideoPlayback::videoSinkChanged);

    delete sink;

    // No event loop turn lies between the delete and this check: the playback has to drop the
    // pointer and announce it at once, or videoSink would return a deleted object.
    QCOMPARE(sinkChanged.count(), 1);
    QCOMPARE(playback.videoSink(), nullptr);
    playback.play();
    // Frames are still collected without any output sink, so hasFrame turns true.
    QTRY_VERIFY_WITH_TIMEOUT(playback.hasFrame(), 8000);
}

void VideoPlaybackTest::framesReachTheSinkOnlyWhileItIsSet_data()
{
    QTest::addColumn<bool>("destroy");

    QTest::newRow("sink taken away while playing") << false;
    QTest::newRow("player destroyed while playing") << true;
}

// The player's pipeline stops on its own thread after this side let go; a frame it still renders
// then must not reach the sink, which by now shows another clip.
void VideoPlaybackTest::framesReachTheSinkOnlyWhileItIsSet()
{
    QFETCH(bool, destroy);
    // Declared before the player so that it outlives it in both rows; a late frame then meets a
    // live sink and gets counted.
    QVideoSink sink;
    QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
    auto playback = std::make_unique<VideoPlayback>(QUrl::fromLocalFile(clip(QStringLiteral("ten-seconds.mp4"), 10.0)),
                                                    std::nullopt);
    playback->setVideoSink(&sink);
    playback->play();
    // Three frames show that the pipeline is really running when the sink is taken away.
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 8000);
    QVERIFY(sink.videoFrame().isValid());

    if (destroy)
        playback.reset();
    else
        playback->setVideoSink(nullptr);
    // Forgets the frames delivered so far. The event loop has not turned since the sink was let
    // go, so a frame still queued for it would arrive in the following wait and be counted.
    frames.clear();
    QTest::qWait(500);

    QCOMPARE(frames.count(), 0);
    if (!destroy) {
        // Taking the sink away must not pause the clip.
        QVERIFY(playback->isPlaying());
        // Set again, the sink gets the clip's current frame at once, before the next one comes.
        playback->pause();
        QTRY_VERIFY(!playback->isPlaying());
        QVideoSink another;
        playback->setVideoSink(&another);
        // Read directly after setVideoSink, with no event loop turn and the clip paused, so the
        // picture can only be the one the player kept.
        QVERIFY(another.videoFrame().isValid());
    }
}

// At the clip's end the backend clears its own sink; the window's keeps the last picture, which
// stays on screen until the next medium is there.
void VideoPlaybackTest::sinkKeepsTheLastPictureAfterTheEnd()
{
    VideoPlayback playback(QUrl::fromLocalFile(clip(QStringLiteral("one-second.mp4"), 1.0)), std::nullopt);
    QVideoSink sink;
    playback.setVideoSink(&sink);
    QSignalSpy ended(&playback, &VideoPlayback::ended);
    playback.play();
    QVERIFY(ended.wait(8000));
    // The player window pauses a clip that ended as it moves on.
    playback.pause();
    QTest::qWait(500);
    // Frame times are in microseconds; the clip runs 30 frames a second.
    const QVideoFrame shown = sink.videoFrame();
    QVERIFY(shown.isValid());
    // At 30 frames a second the last frame of the one-second clip starts near 966667 µs (29/30 s).
    // The bound of 900000 accepts the last three frames and rejects an older one.
    QVERIFY2(shown.startTime() >= 900000, qPrintable(QString::number(shown.startTime())));
    QCOMPARE(playback.lastFrame().startTime(), shown.startTime());
}

// The player runs on a thread of its own; whoever listens to the playback (view models, QML
// bindings) must hear everything on the GUI thread.
void VideoPlaybackTest::signalsComeOnTheGuiThread()
{
    VideoPlayback playback(QUrl::fromLocalFile(clip(QStringLiteral("one-second.mp4"), 1.0)), std::nullopt);
    QVideoSink sink;
    playback.setVideoSink(&sink);
    QSet<QThread *> threads;
    QStringList heard;
    const auto listen = [&](auto signal, const QString &name) {
        // With a direct connection the lambda runs on the thread that emits. The default would
        // queue a signal from another thread to this object's own thread, and the check could not
        // fail.
        connect(
            &playback, signal, this,
            [&threads, &heard, name] {
                threads.insert(QThread::currentThread());
                // Signals such as positionChanged come many times; each name is kept once so the
                // list can be compared as a whole.
                if (!heard.contains(name))
                    heard << name;
            },
            Qt::DirectConnection);
    };
    // The event loop has not turned since the player was built, so the status and duration changes
    // of its loading are still to come and will be heard.
    listen(&VideoPlayback::statusChanged, QStringLiteral("status"));
    listen(&VideoPlayback::playingChanged, QStringLiteral("playing"));
    listen(&VideoPlayback::positionChanged, QStringLiteral("position"));
    listen(&VideoPlayback::durationChanged, QStringLiteral("duration"));
    listen(&VideoPlayback::hasFrameChanged, QStringLiteral("frame"));
    listen(&VideoPlayback::ended, QStringLiteral("ended"));
    connect(
        &sink, &QVideoSink::videoFrameChanged, this, [&threads] { threads.insert(QThread::currentThread()); },
        Qt::DirectConnection);

    playback.play();
    QSignalSpy ended(&playback, &VideoPlayback::ended);
    QVERIFY(ended.wait(8000));
    // The order of arrival is not under test; sorting matches the alphabetical list below.
    heard.sort();

    QCOMPARE(heard, QStringList({u"duration"_s, u"ended"_s, u"frame"_s, u"playing"_s, u"position"_s, u"status"_s}));
    // Equality of the sets demands this object's thread and no other: one signal from the player's
    // thread would add a second entry.
    QCOMPARE(threads, QSet<QThread *>({thread()}));
}

// Players dropped at every stage, many at once: while opening, while playing into a sink, while
// paused. None takes the process down or holds up the one that plays next.
void VideoPlaybackTest::playersDestroyedWhilePlayingLeaveTheNextOneWorking()
{
    const QUrl source = QUrl::fromLocalFile(clip(QStringLiteral("ten-seconds.mp4"), 10.0));
    QVideoSink sink;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<VideoPlayback>> players;
        for (int index = 0; index < 4; ++index)
            players.push_back(std::make_unique<VideoPlayback>(source, std::nullopt));
        // Dropped before the event loop has turned once, thus while it is still opening the file.
        players.front().reset();
        players[1]->setVideoSink(&sink);
        players[1]->play();
        players[2]->play();
        QTRY_VERIFY_WITH_TIMEOUT(players[1]->hasFrame() && players[2]->isPlaying(), 8000);
        players[2]->pause();
        // Destroys the remaining three in different states: one playing into the sink, one just
        // asked to pause, and one that was never played.
        players.clear();
    }

    VideoPlayback next(QUrl::fromLocalFile(clip(QStringLiteral("one-second.mp4"), 1.0)), std::nullopt);
    // Uses the same sink as the dropped players, so anything they left behind there would get in
    // the way of this one.
    next.setVideoSink(&sink);
    QSignalSpy ended(&next, &VideoPlayback::ended);
    next.play();
    QVERIFY(ended.wait(8000));
    QVERIFY(next.hasFrame());
}

void VideoPlaybackTest::quittingWithPlayersAliveEndsCleanly()
{
    // Runs outside this process, since the point is the destruction of the application object,
    // which the test itself still needs. The clip path is the one argument; an empty string means
    // there was no problem.
    const QString problem = test::quitProblem(QStringLiteral(PLAYERS_AT_QUIT),
                                              {clip(QStringLiteral("ten-seconds.mp4"), 10.0)}, u"with players alive"_s);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// The QQuickView above needs a QGuiApplication, hence the GUI variant of the main macro.
TAVRINO_GUI_TEST_MAIN(VideoPlaybackTest)
#include "tst_videoplayback.moc"
