// SPDX-License-Identifier: GPL-3.0-or-later
// Frames of the real player window while it plays real clips: what a person sees of a video and
// of a Live Photo, read back from the pixels. Video frames decode only under Xvfb.
#include "app/playerwindow/StageImage.h"
#include "media-writer/MediaWriter.h"
#include "platform/media/VideoPlayback.h"
#include "platform/photos/FolderPhotoLibrary.h"
#include "player/LivePlayerWindow.h"
#include "support/ClipMarker.h"
#include "support/MediaFixtures.h"
#include "support/ScannedLibrary.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::test;

namespace {

const QSize windowSize(1280, 720);
constexpr int loadTimeoutMs = 20000;
const QString landscapeClip = u"Videos/VID_0001.mp4"_s;
const QString turnedClip = u"Videos/VID_0002.mp4"_s;
const QString firstShortClip = u"Videos/VID_0003.mp4"_s;
const QString secondShortClip = u"Videos/VID_0004.mp4"_s;
const QSize liveStillSize(1200, 900);

// The mean of red, green and blue over the picture, 0 (black) to 255.
double meanBrightness(const QImage &image)
{
    qint64 sum = 0;
    qint64 count = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            sum += c.red() + c.green() + c.blue();
            count += 3;
        }
    }
    return count ? double(sum) / double(count) : 0.0;
}

// The mean difference per channel between two pictures of one size, 0 to 255.
double meanDifference(const QImage &a, const QImage &b)
{
    qint64 sum = 0;
    qint64 count = 0;
    for (int y = 0; y < a.height(); y += 2) {
        for (int x = 0; x < a.width(); x += 2) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
            count += 3;
        }
    }
    return count ? double(sum) / double(count) : 255.0;
}

bool isShown(const QQuickItem *item)
{
    return item && item->isVisible() && item->opacity() >= 1.0;
}

// A video layer draws once the window's output, set up off the GUI thread, has joined it and holds
// a picture; on a loaded machine that can come well after the player's first frame.
bool drawsPicture(const QQuickItem *layer)
{
    return isShown(layer) && !layer->property("contentRect").toRectF().isEmpty();
}

// Whether the medium on screen is fully in, with its `layer` drawing a picture of `video`, which has
// its first frame.
bool framesVideo(LivePlayerWindow &player, const VideoPlayer *video, const char *layer)
{
    const auto *playback = qobject_cast<const VideoPlayback *>(video);
    const QQuickItem *stack = player.find("mediaLayer");
    if (!playback || !playback->hasFrame() || !stack || stack->property("busy").toBool())
        return false;
    return isShown(stack->property("currentItem").value<QQuickItem *>()) && drawsPicture(player.inCurrentLayer(layer));
}

void saveScreenshot(const QImage &frame, const QString &name)
{
    const QString folder = qEnvironmentVariable("TAVRINO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        QVERIFY(frame.save(QDir(folder).filePath(name + u".png"_s)));
}

} // namespace

class PlayerFramesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void videoShowsItsPictureUpright_data();
    void videoShowsItsPictureUpright();
    void livePhotoPlaysItsClipThenShowsItsStill();
    void videoFollowsVideoWithoutABlackFrame();

private:
    // Waits until the medium on screen shows `layer` fully in, then pauses the show and hides
    // the controls, so that the frame stays still and bare.
    void holdFrame(LivePlayerWindow &player, const char *layer, const std::function<VideoPlayer *()> &shownPlayer);
    void hideControls(LivePlayerWindow &player);
    // The part of the window's frame where `output`, a VideoOutput, draws its picture.
    static QImage videoPicture(const QImage &frame, const QQuickItem *output);

    QTemporaryDir m_libraryDir;
    QTemporaryDir m_cacheDir;
    QString m_liveStill;
    std::unique_ptr<FolderPhotoLibrary> m_library;
};

void PlayerFramesTest::initTestCase()
{
    QVERIFY(m_libraryDir.isValid());
    QVERIFY(m_cacheDir.isValid());
    if (!media::canWriteClips())
        QSKIP("ffmpeg is needed to write the fixture clips");
    FixtureTree tree(m_libraryDir.path());
    tree.clip(landscapeClip, {}, 6.0, QSize(640, 360));
    tree.clip(turnedClip, {.rotation = 90}, 6.0, QSize(640, 360));
    tree.clip(firstShortClip, {}, 1.5, QSize(640, 360));
    tree.clip(secondShortClip, {}, 1.5, QSize(640, 360));
    // A Live Photo: a still and a clip of at most 5 s with the same stem.
    m_liveStill = media::canWriteHeic() ? u"Live/IMG_0001.HEIC"_s : u"Live/IMG_0001.JPG"_s;
    if (media::canWriteHeic())
        tree.heic(m_liveStill, {}, liveStillSize);
    else
        tree.photo(m_liveStill, {}, liveStillSize);
    tree.clip(u"Live/IMG_0001.MOV"_s, {.withAudio = true}, 4.0, QSize(640, 480));

    VideoPlayback::warmUpBackend();
    m_library = openScannedLibrary(m_libraryDir.path(), m_cacheDir.path(), loadTimeoutMs);
    QVERIFY(m_library);
    QCOMPARE(m_library->state(), LibraryState::ready);
}

void PlayerFramesTest::cleanupTestCase()
{
    m_library.reset();
}

void PlayerFramesTest::holdFrame(LivePlayerWindow &player, const char *layer,
                                 const std::function<VideoPlayer *()> &shownPlayer)
{
    QTRY_VERIFY_WITH_TIMEOUT(framesVideo(player, shownPlayer(), layer), loadTimeoutMs);
    player.model().pause();
    hideControls(player);
}

void PlayerFramesTest::hideControls(LivePlayerWindow &player)
{
    player.model().setShowControls(false);
    QQuickItem *controls = player.find("controlsOverlay");
    QVERIFY(controls);
    QTRY_VERIFY(!controls->isVisible() || controls->opacity() == 0.0);
}

QImage PlayerFramesTest::videoPicture(const QImage &frame, const QQuickItem *output)
{
    const QRectF content = output->mapRectToScene(output->property("contentRect").toRectF());
    return frame.copy(content.toAlignedRect().intersected(frame.rect()));
}

void PlayerFramesTest::videoShowsItsPictureUpright_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QSize>("upright");
    QTest::addColumn<QString>("screenshot");

    QTest::newRow("landscape clip") << landscapeClip << QSize(640, 360) << u"player-video"_s;
    // Stored landscape with a quarter turn in its track: the library and the screen show it
    // portrait.
    QTest::newRow("clip turned a quarter") << turnedClip << QSize(360, 640) << u"player-video-turned"_s;
}

void PlayerFramesTest::videoShowsItsPictureUpright()
{
    QFETCH(QString, clip);
    QFETCH(QSize, upright);
    QFETCH(QString, screenshot);
    LivePlayerWindow player(*m_library, m_cacheDir.path(), {{clip, MediaKind::video}}, windowSize,
                            [](PlaylistSettings &settings) { settings.setSlideDuration(60.0); });
    QVERIFY(player.open());
    holdFrame(player, "videoLayer", [&player] { return player.model().currentVideoPlayer(); });

    const QImage frame = player.window().grabWindow();
    saveScreenshot(frame, screenshot);
    const QImage picture = videoPicture(frame, player.inCurrentLayer("videoLayer"));
    // Fitted whole into the window, at the clip's upright shape.
    const QSize fitted = upright.scaled(windowSize, Qt::KeepAspectRatio);
    QVERIFY2(std::abs(picture.width() - fitted.width()) <= 2 && std::abs(picture.height() - fitted.height()) <= 2,
             qPrintable(u"shown %1 x %2"_s.arg(picture.width()).arg(picture.height())));
    const double brightness = meanBrightness(picture);
    QVERIFY2(brightness > 40.0, qPrintable(u"mean brightness %1"_s.arg(brightness)));
    QVERIFY(clipMarkerIn(picture, Corner::topLeft));
}

void PlayerFramesTest::livePhotoPlaysItsClipThenShowsItsStill()
{
    // Ken Burns is on: the still under a clip never moves all the same.
    LivePlayerWindow player(*m_library, m_cacheDir.path(), {{m_liveStill, MediaKind::livePhoto}}, windowSize,
                            [](PlaylistSettings &settings) {
                                settings.setSlideDuration(60.0);
                                settings.setKenBurnsEnabled(true);
                            });
    QVERIFY(player.open());
    const QImage still = media::renderPicture(liveStillSize, QFileInfo(m_liveStill).fileName())
                             .scaled(liveStillSize.scaled(windowSize, Qt::KeepAspectRatio), Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);

    holdFrame(player, "livePhotoVideo", [&player] { return player.model().currentLivePhotoVideoPlayer(); });
    const QImage clipFrame = player.window().grabWindow();
    saveScreenshot(clipFrame, u"player-livephoto"_s);
    const QImage clipPicture = videoPicture(clipFrame, player.inCurrentLayer("livePhotoVideo"));
    QCOMPARE(clipPicture.size(), still.size());
    QVERIFY2(meanBrightness(clipPicture) > 40.0, "the clip shows black");
    QVERIFY(clipMarkerIn(clipPicture, Corner::topLeft));
    const double clipAgainstStill = meanDifference(clipPicture, still);
    QVERIFY2(clipAgainstStill > 25.0, qPrintable(u"the clip looks like the still: %1"_s.arg(clipAgainstStill)));

    // The clip plays to its end and fades out; the still stays.
    player.model().resume();
    QQuickItem *clipOutput = player.inCurrentLayer("livePhotoVideo");
    QTRY_VERIFY_WITH_TIMEOUT(!player.model().currentLivePhotoVideoPlayer() && !clipOutput->isVisible(), loadTimeoutMs);
    hideControls(player);
    const QImage stillFrame = player.window().grabWindow();
    saveScreenshot(stillFrame, u"player-livephoto-still"_s);
    const QQuickItem *photo = player.inCurrentLayer("photo");
    QVERIFY(photo);
    QCOMPARE(photo->scale(), 1.0);
    const QRectF shown = StageImage::fittedRect(QSizeF(liveStillSize), QSizeF(windowSize));
    const QImage stillPicture = stillFrame.copy(shown.toAlignedRect());
    QCOMPARE(stillPicture.size(), still.size());
    const double stillAgainstPhoto = meanDifference(stillPicture, still);
    QVERIFY2(stillAgainstPhoto < 10.0, qPrintable(u"the still differs from the photo: %1"_s.arg(stillAgainstPhoto)));
}

// Two videos in a row, with a crossfade: every frame from the first video's picture until the
// second one is fully in shows a picture, as between photos; none is black.
void PlayerFramesTest::videoFollowsVideoWithoutABlackFrame()
{
    LivePlayerWindow player(*m_library, m_cacheDir.path(),
                            {{firstShortClip, MediaKind::video}, {secondShortClip, MediaKind::video}}, windowSize,
                            [](PlaylistSettings &settings) {
                                settings.setSlideDuration(60.0);
                                settings.setTransitionRawValue(u"crossfade"_s);
                            });
    QVERIFY(player.open());
    const auto videoIn = [&player](const VideoPlayer *excluded) {
        const VideoPlayer *current = player.model().currentVideoPlayer();
        return current != excluded && framesVideo(player, current, "videoLayer");
    };
    QTRY_VERIFY_WITH_TIMEOUT(videoIn(nullptr), loadTimeoutMs);
    const VideoPlayer *first = player.model().currentVideoPlayer();
    const double firstBrightness = meanBrightness(player.window().grabWindow());
    QVERIFY2(firstBrightness > 40.0, qPrintable(u"the first video shows black: %1"_s.arg(firstBrightness)));

    QElapsedTimer waiting;
    waiting.start();
    double darkest = 255.0;
    QImage darkestFrame;
    int frames = 0;
    bool secondIn = false;
    while (!secondIn && waiting.elapsed() < loadTimeoutMs) {
        secondIn = videoIn(first);
        const QImage frame = player.window().grabWindow();
        ++frames;
        const double brightness = meanBrightness(frame);
        if (brightness < darkest) {
            darkest = brightness;
            darkestFrame = frame;
        }
        QTest::qWait(1);
    }
    QVERIFY(secondIn);
    saveScreenshot(darkestFrame, u"player-video-to-video-darkest"_s);
    QVERIFY2(
        darkest > firstBrightness / 2,
        qPrintable(u"a frame of %1 looked at shows %2 against %3"_s.arg(frames).arg(darkest).arg(firstBrightness)));
}

TAVRINO_GUI_TEST_MAIN(PlayerFramesTest)
#include "tst_playerframes.moc"
