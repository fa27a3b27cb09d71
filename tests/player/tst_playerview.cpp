// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/MapItem.h"
#include "platform/system/EaseInOut.h"
#include "player/PlayerHarness.h"
#include "player/SlideServices.h"
#include "player/TravelTitleFrame.h"
#include "player/motion/KenBurnsMotion.h"
#include "player/motion/PanoramaPan.h"
#include "support/QuickItemSearch.h"
#include "support/TestEnvironment.h"

#include <QAnimationDriver>
#include <QEasingCurve>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantAnimation>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(TavrinoPlugin)
Q_DECLARE_METATYPE(tavrino::MediaKind)

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::test;

namespace {

constexpr int stageWidth = 400;
constexpr int stageHeight = 300;

// QML animations run on this clock, which moves only when the test steps it. An animation that
// never ends keeps it running: a driver that stops and starts again picks up wall-clock time.
class SteppedAnimationDriver : public QAnimationDriver
{
public:
    void step(qint64 milliseconds)
    {
        m_elapsed += milliseconds;
        advance();
    }
    qint64 elapsed() const override { return m_elapsed; }

private:
    qint64 m_elapsed = 0;
};

SteppedAnimationDriver *animationDriver = nullptr;

QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A panorama marked at both ends: a red column on the left, a blue one on the right.
QImage markedPanorama()
{
    QImage image = filled(QSize(600, 100), Qt::gray);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < 6; ++x) {
            image.setPixelColor(x, y, Qt::red);
            image.setPixelColor(image.width() - 1 - x, y, Qt::blue);
        }
    }
    return image;
}

// The player view over a harness view model, in an offscreen window of the stage's size.
struct StageFixture
{
    explicit StageFixture(const QList<ItemSpec> &items)
    {
        harness.makePlaylist(items);
        engine.addImportPath(u"qrc:/qt/qml"_s);
        window.resize(stageWidth, stageHeight);
    }

    void show(bool skipTitleFrame = true, int startAt = 0)
    {
        SlideshowPlayerViewModel &model = harness.model ? *harness.model : harness.make();
        QQmlComponent component(&engine, QUrl(u"qrc:/qt/qml/Tavrino/SlideshowPlayerView.qml"_s));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QObject *object = component.createWithInitialProperties({
            {u"viewModel"_s, QVariant::fromValue(&model)},
            {u"playlist"_s, QVariant::fromValue(harness.playlist.get())},
            {u"startAt"_s, startAt},
            {u"skipTitleFrame"_s, skipTitleFrame},
        });
        QVERIFY2(object, qPrintable(component.errorString()));
        view.reset(qobject_cast<QQuickItem *>(object));
        view->setParentItem(window.contentItem());
        view->setSize(QSizeF(stageWidth, stageHeight));
        window.show();
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        settle();
    }

    // Lets the view model and the view catch up without moving either clock.
    void settle()
    {
        harness.advance(10ms);
        QCoreApplication::processEvents();
        animationDriver->step(0);
    }

    // Runs the view model's clock until the current item has loaded or failed.
    void loaded()
    {
        QVERIFY(harness.runUntil([this] { return !harness.model->isLoading(); }, 5s));
        settle();
    }

    QImage frame() { return window.grabWindow(); }

    template <class T = QQuickItem>
    T *find(const char *name) const
    {
        if (auto *child = view->findChild<T *>(QLatin1String(name)))
            return child;
        // Items a Repeater makes hang in the item tree only, not below the view as QObjects.
        return qobject_cast<T *>(test::findItem(view.get(), QLatin1String(name)));
    }

    // An item of the medium on screen, not of one still leaving.
    QQuickItem *inCurrentLayer(const char *name) const
    {
        auto *layer = find("mediaLayer")->property("currentItem").value<QQuickItem *>();
        if (!layer)
            return nullptr;
        if (auto *child = layer->findChild<QQuickItem *>(QLatin1String(name)))
            return child;
        return test::findItem(layer, QLatin1String(name));
    }

    bool isShown(const char *name) const
    {
        const QQuickItem *item = find(name);
        return item && item->isVisible() && item->opacity() > 0;
    }

    PlayerHarness harness;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
};

// How far from `expected` a grabbed colour may be: scaling and blending round.
bool near(QColor actual, QColor expected, int tolerance = 12)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

QColor mix(QColor under, QColor over, double alpha)
{
    return QColor::fromRgbF(float(under.redF() * (1 - alpha) + over.redF() * alpha),
                            float(under.greenF() * (1 - alpha) + over.greenF() * alpha),
                            float(under.blueF() * (1 - alpha) + over.blueF() * alpha));
}

void saveScreenshot(const QImage &frame, const QString &name)
{
    const QString folder = qEnvironmentVariable("TAVRINO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        QVERIFY(frame.save(QDir(folder).filePath(name + u".png"_s)));
}

} // namespace

class PlayerViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void transitionShowsOldAndNewLayers_data();
    void transitionShowsOldAndNewLayers();
    void upcomingPhotoIsDrawnAheadUnseen();
    void panoramaEndsMeetStageEdges_data();
    void panoramaEndsMeetStageEdges();
    void kenBurnsZoomsPhotoWithinStage();
    void titleFrameHidesMedia();
    void titleFrameIsThereAtOnceAndFadesOnlyWhenDismissed();
    void titleFrameFadesOutAboveTheLoadingIndicator();
    void travelTitleFramePinsFollowThePlaylistsSlideDuration_data();
    void travelTitleFramePinsFollowThePlaylistsSlideDuration();
    void easeInOutIsTheCubicCurveEverywhere_data();
    void easeInOutIsTheCubicCurveEverywhere();
    void livePhotoClipLeaves_data();
    void livePhotoClipLeaves();
    void mediumStaysUntilTheNextIsThere_data();
    void mediumStaysUntilTheNextIsThere();
    void routeSlideTakesTheStage();
    void errorOverlayOffersNextMedium();
    void locationOverlayHidesWhileControlsShow();
    void overlaysOverPhoto_data();
    void overlaysOverPhoto();
    void dateOverlayFadesInStaysAndFadesOut();
    void videoLayerWaitsForLoadingIndicator();
    void onlyVideosAndLivePhotosGetAVideoOutput_data();
    void onlyVideosAndLivePhotosGetAVideoOutput();
    void keysReachViewModel();
};

void PlayerViewTest::initTestCase()
{
    animationDriver = new SteppedAnimationDriver;
    animationDriver->install();
    auto *keepAlive = new QVariantAnimation(this);
    keepAlive->setDuration(1000);
    keepAlive->setLoopCount(-1);
    keepAlive->start();
    QTRY_VERIFY(animationDriver->isRunning());
}

void PlayerViewTest::transitionShowsOldAndNewLayers_data()
{
    QTest::addColumn<QString>("transition");
    QTest::newRow("none") << u"none"_s;
    QTest::newRow("crossfade") << u"crossfade"_s;
    QTest::newRow("slide left") << u"slideLeft"_s;
    QTest::newRow("slide right") << u"slideRight"_s;
}

// Old medium red, new medium blue; frames at 0, 25, 50 and 100 % of the transition.
void PlayerViewTest::transitionShowsOldAndNewLayers()
{
    QFETCH(QString, transition);
    StageFixture f({photo(u"old"_s), photo(u"new"_s)});
    f.harness.settings().setTransitionRawValue(transition);
    f.harness.settings().setKenBurnsEnabled(false);
    f.harness.library.setImage(u"old"_s, filled(QSize(stageWidth, stageHeight), Qt::red));
    f.harness.library.setImage(u"new"_s, filled(QSize(stageWidth, stageHeight), Qt::blue));
    f.show();
    f.loaded();
    // Let the first medium's own fade run out.
    animationDriver->step(1000);
    QVERIFY(near(f.frame().pixelColor(stageWidth / 2, stageHeight / 2), Qt::red));

    f.harness.model->next();
    f.loaded();
    const int duration = transition == u"none"_s ? 0 : transition == u"crossfade"_s ? 500 : 300;
    const QEasingCurve &curve = easeInOutCurve();
    int stepped = 0;
    for (const double fraction : {0.0, 0.25, 0.5, 1.0}) {
        const int at = int(fraction * duration);
        animationDriver->step(at - stepped);
        stepped = at;
        const QImage frame = f.frame();
        const double progress = duration ? curve.valueForProgress(fraction) : 1.0;
        const QByteArray where = transition.toUtf8() + " at " + QByteArray::number(fraction);
        if (transition == u"none"_s || transition == u"crossfade"_s) {
            // The new layer fades in over the old one, which stays opaque beneath it.
            const QColor expected = mix(Qt::red, Qt::blue, progress);
            for (const int x : {2, stageWidth / 2, stageWidth - 3})
                QVERIFY2(near(frame.pixelColor(x, stageHeight / 2), expected), where.constData());
            continue;
        }
        // The new layer's left edge: entering from the right for slide left, from the left for
        // slide right.
        const bool fromRight = transition == u"slideLeft"_s;
        const double edge = fromRight ? stageWidth * (1 - progress) : stageWidth * progress;
        const QColor leftColour = fromRight ? Qt::red : Qt::blue;
        const QColor rightColour = fromRight ? Qt::blue : Qt::red;
        for (int x = 1; x < stageWidth; x += 7) {
            if (std::abs(x - edge) < 3)
                continue;
            const QColor colour = frame.pixelColor(x, stageHeight / 2);
            QVERIFY2(near(colour, x < edge ? leftColour : rightColour),
                     (where + " x " + QByteArray::number(x)).constData());
        }
    }
}

// The photo after the current one is drawn, unseen, once it is prefetched; it stays the one
// drawn while its crossfade runs, and is the very image the incoming layer shows.
void PlayerViewTest::upcomingPhotoIsDrawnAheadUnseen()
{
    StageFixture f({photo(u"a"_s), photo(u"b"_s), photo(u"c"_s)});
    f.harness.settings().setTransitionRawValue(u"crossfade"_s);
    f.harness.settings().setKenBurnsEnabled(false);
    f.harness.library.setImage(u"a"_s, filled(QSize(stageWidth, stageHeight), Qt::red));
    f.harness.library.setImage(u"b"_s, filled(QSize(stageWidth, stageHeight), Qt::blue));
    f.harness.library.setImage(u"c"_s, filled(QSize(stageWidth, stageHeight), Qt::green));
    f.show();
    f.loaded();
    animationDriver->step(1000);
    auto *upcoming = f.find("upcomingPhoto");
    QVERIFY(upcoming);
    const auto drawnAhead = [upcoming] { return upcoming->property("image").value<QImage>(); };
    QVERIFY(f.harness.runUntil([&drawnAhead] { return !drawnAhead().isNull(); }, 5s));
    f.settle();
    QCOMPARE(drawnAhead().pixelColor(0, 0), QColor(Qt::blue));
    const QImage frame = f.frame();
    for (const QPoint point : {QPoint(0, 0), QPoint(1, 1), QPoint(stageWidth / 2, stageHeight / 2)})
        QVERIFY(near(frame.pixelColor(point), Qt::red));

    const qint64 ahead = drawnAhead().cacheKey();
    f.harness.model->next();
    f.loaded();
    animationDriver->step(250);
    QCOMPARE(drawnAhead().cacheKey(), ahead);
    QCOMPARE(f.inCurrentLayer("photo")->property("image").value<QImage>().cacheKey(), ahead);

    animationDriver->step(1000);
    QVERIFY(f.harness.runUntil([&drawnAhead] { return drawnAhead().pixelColor(0, 0) == QColor(Qt::green); }, 5s));
    f.settle();
    QVERIFY(near(f.frame().pixelColor(0, 0), Qt::blue));
}

void PlayerViewTest::panoramaEndsMeetStageEdges_data()
{
    QTest::addColumn<bool>("atEnd");
    QTest::newRow("progress 0") << false;
    QTest::newRow("progress 1") << true;
}

void PlayerViewTest::panoramaEndsMeetStageEdges()
{
    QFETCH(bool, atEnd);
    StageFixture f({{u"pano"_s, MediaKind::panorama, {}, {}, true}});
    f.harness.library.setImage(u"pano"_s, markedPanorama());
    f.show();
    f.loaded();
    animationDriver->step(1000);
    if (atEnd) {
        PanoramaPan *pan = f.harness.model->panorama();
        QVERIFY(f.harness.runUntil([pan] { return pan->panoramaProgress() >= 1.0; }, 120s));
        f.settle();
    } else {
        QCOMPARE(f.harness.model->panorama()->panoramaProgress(), 0.0);
    }
    const QImage frame = f.frame();
    saveScreenshot(frame, atEnd ? u"player-panorama-end"_s : u"player-panorama-start"_s);
    const int y = stageHeight / 2;
    if (atEnd) {
        QVERIFY(near(frame.pixelColor(stageWidth - 2, y), Qt::blue));
        QVERIFY(near(frame.pixelColor(stageWidth - 40, y), Qt::gray));
    } else {
        QVERIFY(near(frame.pixelColor(1, y), Qt::red));
        QVERIFY(near(frame.pixelColor(40, y), Qt::gray));
    }
}

void PlayerViewTest::kenBurnsZoomsPhotoWithinStage()
{
    StageFixture f({photo(u"a"_s)});
    QImage checker = filled(QSize(stageWidth, stageHeight), Qt::white);
    for (int y = 0; y < checker.height(); ++y) {
        for (int x = 0; x < checker.width(); ++x) {
            if ((x / 50 + y / 50) % 2)
                checker.setPixelColor(x, y, QColor(30, 90, 160));
        }
    }
    f.harness.library.setImage(u"a"_s, checker);
    f.show();
    f.loaded();
    animationDriver->step(1000);
    KenBurnsMotion *motion = f.harness.model->kenBurns();
    QVERIFY(f.harness.runUntil(
        [motion] { return motion->kenBurnsDisplayScale() > 1.08 && motion->kenBurnsDisplayScale() < 1.12; }, 30s));
    f.settle();
    const auto *photoItem = f.inCurrentLayer("photo");
    QVERIFY(photoItem);
    QCOMPARE(photoItem->scale(), motion->kenBurnsDisplayScale());
    QCOMPARE(photoItem->x(), motion->kenBurnsDisplayOffsetX());
    QCOMPARE(photoItem->y(), motion->kenBurnsDisplayOffsetY());
    const QImage frame = f.frame();
    saveScreenshot(frame, u"player-kenburns"_s);
    // Zoomed in, a 50-point square spans more than 50 pixels.
    int run = 0;
    const QColor first = frame.pixelColor(stageWidth / 2, stageHeight / 2);
    for (int x = stageWidth / 2; x < stageWidth && near(frame.pixelColor(x, stageHeight / 2), first, 40); ++x)
        ++run;
    for (int x = stageWidth / 2 - 1; x >= 0 && near(frame.pixelColor(x, stageHeight / 2), first, 40); --x)
        ++run;
    QVERIFY2(run > 52, QByteArray::number(run).constData());
}

void PlayerViewTest::travelTitleFramePinsFollowThePlaylistsSlideDuration_data()
{
    QTest::addColumn<double>("slideDuration");
    QTest::addColumn<double>("lastPinAt");
    QTest::addColumn<double>("frameEndsAt");

    // Four places: a pin every max(0.33, d / 4) seconds, and the frame one slide duration longer.
    QTest::newRow("2 s") << 2.0 << 1.5 << 3.5;
    QTest::newRow("10 s") << 10.0 << 7.5 << 17.5;
}

// The pins of the travel title frame keep the pace of the playlist's slide duration, which also
// sets how long the frame stays: its last pin shows one slide duration before the frame ends.
void PlayerViewTest::travelTitleFramePinsFollowThePlaylistsSlideDuration()
{
    QFETCH(double, slideDuration);
    QFETCH(double, lastPinAt);
    QFETCH(double, frameEndsAt);
    // About 110 km apart, one after another.
    StageFixture f({at(photo(u"a"_s), 46.0, 11.0), at(photo(u"b"_s), 47.0, 11.0), at(photo(u"c"_s), 48.0, 11.0),
                    at(photo(u"d"_s), 49.0, 11.0)});
    f.window.resize(800, 500);
    f.harness.settings().setTravelInfoEnabled(true);
    f.harness.settings().setSlideDuration(slideDuration);
    const Duration shownAt = f.harness.clock.monotonicNow();
    f.show(false);
    f.view->setSize(QSizeF(800, 500));
    QVERIFY(f.harness.model->useTravelTitleFrame());
    QQuickItem *frameView = f.find("travelTitleFrameView");
    QVERIFY(frameView);
    auto *frame = frameView->findChild<TravelTitleFrame *>(u"travelTitleFrame"_s);
    QVERIFY(frame);
    const auto shownPins = [frame] { return frame->pinScales().count(1.0); };
    const auto advanceTo = [&](double second) {
        f.harness.advance(seconds(second) - (f.harness.clock.monotonicNow() - shownAt));
        f.settle();
    };

    advanceTo(lastPinAt - 0.02);
    QCOMPARE(shownPins(), 3);
    advanceTo(lastPinAt + 0.02);
    QCOMPARE(shownPins(), 4);
    advanceTo(frameEndsAt - 0.02);
    QVERIFY(f.harness.model->showTitleFrame());
    QCOMPARE(shownPins(), 4);
    animationDriver->step(1000);
    saveScreenshot(f.frame(), u"travel-title-frame-last-pin-"_s + QString::number(slideDuration));
    advanceTo(frameEndsAt + 0.02);
    QVERIFY(!f.harness.model->showTitleFrame());
}

void PlayerViewTest::easeInOutIsTheCubicCurveEverywhere_data()
{
    QTest::addColumn<QString>("animation");
    QTest::newRow("media fades in") << u"mediaFadeIn"_s;
    QTest::newRow("media moves in") << u"mediaMoveIn"_s;
    QTest::newRow("media moves out") << u"mediaMoveOut"_s;
    QTest::newRow("title frame fades out") << u"titleFrameFade"_s;
    QTest::newRow("controls fade") << u"controlsFade"_s;
    QTest::newRow("place capsule fades") << u"placeCapsuleFade"_s;
    QTest::newRow("Live Photo clip fades out") << u"livePhotoClipFade"_s;
}

// Every ease-in-out animation of the player follows the cubic curve (0.42, 0, 0.58, 1). A
// Behavior makes its animation when it first runs: the show runs each of them once.
void PlayerViewTest::easeInOutIsTheCubicCurveEverywhere()
{
    QFETCH(QString, animation);
    StageFixture f({{u"live"_s, MediaKind::livePhoto, {}, {}, true}, photo(u"b"_s)});
    f.harness.settings().setTransitionRawValue(u"crossfade"_s);
    f.show(false);
    f.harness.model->dismissTitleFrame(f.harness.playlist.get(), 0);
    f.loaded();
    animationDriver->step(1000);
    f.harness.model->setShowControls(false);
    f.settle();
    animationDriver->step(1000);
    QVERIFY(f.harness.clipPlayer());
    f.harness.clipPlayer()->finish();
    f.settle();
    animationDriver->step(1000);
    QObject *found = test::findObject(f.view.get(), animation);
    QVERIFY2(found, qPrintable(animation));
    const auto easing = found->property("easing").value<QEasingCurve>();
    QCOMPARE(easing.type(), QEasingCurve::BezierSpline);
    for (int step = 1; step < 10; ++step) {
        const double progress = step / 10.0;
        QVERIFY2(std::abs(easing.valueForProgress(progress) - easeInOutCurve().valueForProgress(progress)) < 1e-9,
                 QByteArray::number(progress).constData());
    }
}

void PlayerViewTest::livePhotoClipLeaves_data()
{
    QTest::addColumn<bool>("skipStill");
    QTest::addColumn<bool>("pausedAtTheEnd");
    QTest::addColumn<bool>("fades");

    QTest::newRow("played to its end") << false << false << true;
    QTest::newRow("ended as the show paused") << false << true << false;
    QTest::newRow("still skipped") << true << false << false;
}

// The end of a Live Photo's clip while the show plays fades the clip out over the still in
// 0.3 s. Paused by then, the still is there at once; without a still the clip goes at once and
// the show moves on.
void PlayerViewTest::livePhotoClipLeaves()
{
    QFETCH(bool, skipStill);
    QFETCH(bool, pausedAtTheEnd);
    QFETCH(bool, fades);
    StageFixture f({{u"live"_s, MediaKind::livePhoto, {}, {}, true}, photo(u"b"_s)});
    f.harness.settings().setSkipLivePhotoStill(skipStill);
    f.harness.settings().setTransitionRawValue(u"crossfade"_s);
    f.show();
    f.loaded();
    animationDriver->step(1000);
    QPointer<QQuickItem> clip = f.inCurrentLayer("livePhotoVideo");
    QVERIFY(clip);
    QCOMPARE(clip->opacity(), 1.0);
    QVERIFY(f.harness.clipPlayer());

    f.harness.clipPlayer()->finish();
    if (pausedAtTheEnd)
        f.harness.model->pause();
    f.settle();
    QVERIFY(!f.harness.model->currentLivePhotoVideoPlayer());
    QCOMPARE(f.harness.currentOrder(), skipStill ? 1 : 0);
    QVERIFY(clip);
    if (fades) {
        animationDriver->step(150);
        QVERIFY2(clip->opacity() > 0.1 && clip->opacity() < 0.9, QByteArray::number(clip->opacity()).constData());
        animationDriver->step(200);
    }
    QCOMPARE(clip->opacity(), 0.0);
    QVERIFY(!clip->isVisible());
}

void PlayerViewTest::mediumStaysUntilTheNextIsThere_data()
{
    QTest::addColumn<MediaKind>("first");
    QTest::addColumn<MediaKind>("next");
    // The next video comes from the prefetch at once; a photo waits for its slow request.
    QTest::addColumn<bool>("nextLoadsSlowly");

    QTest::newRow("photo, then a video") << MediaKind::photo << MediaKind::video << false;
    QTest::newRow("video, then a photo") << MediaKind::video << MediaKind::photo << true;
    QTest::newRow("video, then a video") << MediaKind::video << MediaKind::video << false;
}

// The medium on screen stays while the next one loads, and under the next one's crossfade until
// that is fully in: a video with its last picture, a photo as it was.
void PlayerViewTest::mediumStaysUntilTheNextIsThere()
{
    QFETCH(MediaKind, first);
    QFETCH(MediaKind, next);
    QFETCH(bool, nextLoadsSlowly);
    StageFixture f({{u"first"_s, first, {}, {}, true}, {u"next"_s, next, {}, {}, true}});
    f.harness.settings().setTransitionRawValue(u"crossfade"_s);
    f.harness.settings().setKenBurnsEnabled(false);
    f.harness.library.setImage(u"first"_s, filled(QSize(stageWidth, stageHeight), Qt::red));
    f.harness.library.setImage(u"next"_s, filled(QSize(stageWidth, stageHeight), Qt::blue));
    f.harness.library.setScript(FakePhotoLibrary::RequestKind::image, u"next"_s, {2s, std::nullopt});
    f.show();
    f.loaded();
    animationDriver->step(1000);
    const char *firstLayer = first == MediaKind::video ? "videoLayer" : "photo";
    QPointer<QQuickItem> shown = f.inCurrentLayer(firstLayer);
    QVERIFY(shown && shown->isVisible());

    f.harness.model->next();
    f.harness.advance(50ms);
    f.settle();
    animationDriver->step(100);
    QCOMPARE(f.harness.model->isLoading(), nextLoadsSlowly);
    if (nextLoadsSlowly) {
        QCOMPARE(f.inCurrentLayer(firstLayer), shown.data());
        QVERIFY(shown->isVisible());
        f.loaded();
        animationDriver->step(100);
    }
    QVERIFY(f.inCurrentLayer(firstLayer) != shown.data());
    QVERIFY(shown && shown->isVisible());
    // Left of the spinner, the photo before is still there.
    if (first == MediaKind::photo)
        QVERIFY(near(f.frame().pixelColor(20, stageHeight / 2), Qt::red, 60));
    animationDriver->step(1000);
    QTRY_VERIFY(!shown);
}

void PlayerViewTest::routeSlideTakesTheStage()
{
    // b lies about 55 km north of a: far enough for a route slide before it.
    StageFixture f({at(photo(u"a"_s), 48.0, 11.0), at(photo(u"b"_s), 48.5, 11.0)});
    f.harness.settings().setTravelInfoEnabled(true);
    f.show();
    f.loaded();
    QVERIFY(!f.find("mapRouteSlideView"));
    f.harness.advanceSeconds(5.0);
    f.settle();
    QVERIFY(f.harness.model->route()->hasMapRoute());
    animationDriver->step(1000);
    QVERIFY(f.inCurrentLayer("mapRouteSlideView"));
    QVERIFY(f.isShown("mapRouteSlideView"));
    QVERIFY(!f.inCurrentLayer("photo")->isVisible());
}

void PlayerViewTest::titleFrameHidesMedia()
{
    StageFixture f({photo(u"a"_s), photo(u"b"_s)});
    f.show(false);
    animationDriver->step(1000);
    QVERIFY(f.harness.model->showTitleFrame());
    QVERIFY(f.isShown("titleFrameSlot"));
    QVERIFY(f.isShown("thumbnailWall"));
    QVERIFY(!f.isShown("mediaLayer"));
    // A click ends it with the view's own playlist and start.
    QTest::mouseClick(&f.window, Qt::LeftButton, {}, QPoint(stageWidth / 2, stageHeight / 2));
    f.settle();
    QVERIFY(!f.harness.model->showTitleFrame());
    animationDriver->step(1000);
    QVERIFY(!f.isShown("titleFrameSlot"));
    QVERIFY(f.isShown("mediaLayer"));
    QCOMPARE(f.harness.currentOrder(), 0);
}

// The title frame is on screen in full from the first frame; only its dismissal fades, over the
// crossfade's 0.5 s.
void PlayerViewTest::titleFrameIsThereAtOnceAndFadesOnlyWhenDismissed()
{
    StageFixture f({photo(u"a"_s), photo(u"b"_s)});
    f.harness.settings().setTransitionRawValue(u"crossfade"_s);
    f.show(false);
    const QQuickItem *slot = f.find("titleFrameSlot");
    QVERIFY(f.harness.model->showTitleFrame());
    QCOMPARE(slot->opacity(), 1.0);
    QVERIFY(slot->isVisible());

    f.harness.model->dismissTitleFrame(f.harness.playlist.get(), 0);
    f.settle();
    animationDriver->step(250);
    QVERIFY2(slot->opacity() > 0.1 && slot->opacity() < 0.9, QByteArray::number(slot->opacity()).constData());
    animationDriver->step(300);
    QCOMPARE(slot->opacity(), 0.0);
    QVERIFY(!slot->isVisible());
}

// The first item loads slowly enough for the spinner while the title frame fades out over it: the
// fading title frame stays above the spinner, which only shows through it, never darkens it.
void PlayerViewTest::titleFrameFadesOutAboveTheLoadingIndicator()
{
    StageFixture f({{u"clip"_s, MediaKind::video, {}, {}, true}, photo(u"b"_s)});
    // The title frame fades over the crossfade's 0.5 s.
    f.harness.settings().setTransitionRawValue(u"crossfade"_s);
    for (const QString &id : {u"clip"_s, u"b"_s})
        f.harness.library.setImage(id, filled(QSize(160, 160), Qt::white));
    const FakePhotoLibrary::Script slow{2s, std::nullopt};
    f.harness.library.setScript(FakePhotoLibrary::RequestKind::playerItem, u"clip"_s, slow);
    f.harness.library.setScript(FakePhotoLibrary::RequestKind::video, u"clip"_s, slow);
    f.show(false);
    QVERIFY(f.harness.runUntil([&f] { return !f.harness.model->titleFrameThumbnails().isEmpty(); }, 2s));
    f.settle();
    animationDriver->step(1000);
    QVERIFY(f.isShown("titleFrameSlot"));

    f.harness.model->dismissTitleFrame(f.harness.playlist.get(), 0);
    f.settle();
    f.harness.advance(290ms);
    f.settle();
    animationDriver->step(300);
    QVERIFY(f.harness.model->showLoadingIndicator());
    QVERIFY(f.isShown("loadingIndicator"));
    const double fade = f.find("titleFrameSlot")->opacity();
    QVERIFY2(fade > 0.2 && fade < 0.9, QByteArray::number(fade).constData());
    const QImage withSpinner = f.frame();
    QQuickItem *indicator = f.find("loadingIndicator");
    const QRect area = indicator->mapRectToScene(QRectF(0, 0, indicator->width(), indicator->height())).toRect();
    indicator->setVisible(false);
    const QImage without = f.frame();
    for (int y = area.top() + 2; y < area.bottom() - 2; y += 2) {
        for (int x = area.left() + 2; x < area.right() - 2; x += 2) {
            const int darkened = without.pixelColor(x, y).lightness() - withSpinner.pixelColor(x, y).lightness();
            QVERIFY2(darkened <= 12, qPrintable(u"%1 darker at %2, %3"_s.arg(darkened).arg(x).arg(y)));
        }
    }
}

void PlayerViewTest::errorOverlayOffersNextMedium()
{
    StageFixture f({{u"gone"_s, MediaKind::photo, {}, {}, false}, photo(u"b"_s)});
    f.harness.library.setImage(u"b"_s, filled(QSize(stageWidth, stageHeight), Qt::white));
    f.show();
    f.harness.model->pause();
    QVERIFY(f.harness.runUntil([&f] { return !f.harness.model->loadingErrorText().isEmpty(); }, 5s));
    f.settle();
    QVERIFY(f.isShown("errorOverlay"));
    saveScreenshot(f.frame(), u"player-error"_s);
    auto *button = f.find("nextMediumButton");
    QVERIFY(button);
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    f.harness.model->setShowControls(false);
    QTest::mouseClick(&f.window, Qt::LeftButton, {}, centre.toPoint());
    f.settle();
    QCOMPARE(f.harness.currentOrder(), 1);
    // The button moves on and nothing else: the controls stay hidden.
    QVERIFY(!f.harness.model->showControls());
    QVERIFY(f.harness.runUntil([&f] { return f.harness.model->loadingErrorText().isEmpty(); }, 5s));
    f.settle();
    QVERIFY(!f.isShown("errorOverlay"));
}

void PlayerViewTest::locationOverlayHidesWhileControlsShow()
{
    StageFixture f({at(photo(u"a"_s), 48.137, 11.575)});
    f.harness.settings().setTravelInfoEnabled(true);
    f.harness.geocoder.setAnswer(GeoCoordinate{48.137, 11.575}, ReverseGeocoding::Result::found(u"München, Bayern"_s));
    f.harness.library.setImage(u"a"_s, filled(QSize(stageWidth, stageHeight), Qt::white));
    f.show();
    QVERIFY(
        f.harness.runUntil([&f] { return !f.harness.model->overlays()->locationOverlayTextValue().isEmpty(); }, 5s));
    f.harness.model->setShowControls(false);
    f.settle();
    animationDriver->step(400);
    QVERIFY(f.isShown("locationOverlay"));
    QCOMPARE(f.find("placeText")->property("text").toString(), u"München, Bayern"_s);
    f.harness.model->setShowControls(true);
    f.settle();
    animationDriver->step(400);
    QVERIFY(!f.isShown("locationOverlay"));
    QVERIFY(f.isShown("controlsOverlay"));
}

void PlayerViewTest::overlaysOverPhoto_data()
{
    QTest::addColumn<QColor>("photoColour");
    QTest::newRow("white") << QColor(Qt::white);
    QTest::newRow("black") << QColor(Qt::black);
}

// The date capsule above the bottom edge and the place capsule at the bottom left, over a photo
// of either extreme.
void PlayerViewTest::overlaysOverPhoto()
{
    QFETCH(QColor, photoColour);
    // The date shows when an item starts a new day.
    ItemSpec first = photo(u"first"_s);
    first.created = QDateTime(QDate(2024, 7, 13), QTime(18, 0));
    ItemSpec item = at(photo(u"a"_s), 48.137, 11.575);
    item.created = QDateTime(QDate(2024, 7, 14), QTime(10, 30));
    StageFixture f({first, item});
    f.window.resize(800, 500);
    f.harness.settings().setTravelInfoEnabled(true);
    f.harness.settings().setKenBurnsEnabled(false);
    f.harness.geocoder.setAnswer(GeoCoordinate{48.137, 11.575},
                                 ReverseGeocoding::Result::found(u"München, Bayern, Deutschland"_s));
    f.harness.library.setImage(u"a"_s, filled(QSize(800, 500), photoColour));
    f.show();
    f.view->setSize(QSizeF(800, 500));
    f.loaded();
    f.harness.model->next();
    f.loaded();
    PlayerOverlays *overlays = f.harness.model->overlays();
    QVERIFY(f.harness.runUntil([overlays] { return !overlays->locationOverlayTextValue().isEmpty(); }, 2s));
    QVERIFY(overlays->showDateOverlay());
    f.harness.model->setShowControls(false);
    f.settle();
    animationDriver->step(1000);
    QVERIFY(f.isShown("dateOverlay"));
    QVERIFY(f.isShown("locationOverlay"));
    QCOMPARE(f.find("dateText")->property("text").toString(), overlays->dateOverlayTextValue());
    const auto *date = f.find("dateOverlay");
    QCOMPARE(date->mapToScene(QPointF(0, date->height())).y(), 500.0 - 80);
    // Centring may land on a half pixel.
    QVERIFY(std::abs(date->mapToScene(QPointF(date->width() / 2, 0)).x() - 400.0) <= 1.0);
    const auto *place = f.find("locationOverlay");
    QCOMPARE(place->mapToScene(QPointF(0, place->height())), QPointF(24, 500 - 24));
    saveScreenshot(f.frame(), photoColour == Qt::white ? u"player-overlays-white"_s : u"player-overlays-black"_s);
}

// A day's date fades in over 0.4 s with an ease-in curve, stays until 2.5 s after the item came
// and fades out over 0.6 s with an ease-out curve. The next item takes it away at once.
void PlayerViewTest::dateOverlayFadesInStaysAndFadesOut()
{
    QList<ItemSpec> items;
    for (const auto &[id, day, hour] :
         {std::tuple{u"a"_s, 13, 18}, {u"b"_s, 14, 10}, {u"c"_s, 15, 9}, {u"d"_s, 15, 11}}) {
        ItemSpec item = photo(id);
        item.created = QDateTime(QDate(2024, 7, day), QTime(hour, 0));
        items << item;
    }
    StageFixture f(items);
    f.harness.settings().setTravelInfoEnabled(true);
    f.harness.settings().setKenBurnsEnabled(false);
    f.show();
    f.loaded();
    f.harness.model->pause();
    animationDriver->step(1000);
    const QQuickItem *date = f.find("dateOverlay");
    const auto opacity = [date] { return date->isVisible() ? date->opacity() : 0.0; };
    const auto curve = [](QPointF first, QPointF second) {
        QEasingCurve easing(QEasingCurve::BezierSpline);
        easing.addCubicBezierSegment(first, second, QPointF(1, 1));
        return easing;
    };
    const QEasingCurve easeIn = curve({0.42, 0.0}, {1.0, 1.0});
    const QEasingCurve easeOut = curve({0.0, 0.0}, {0.58, 1.0});
    const auto follows = [&](const QEasingCurve &easing, int duration, bool in) {
        int stepped = 0;
        for (int at = 0; at <= duration; at += duration / 4) {
            animationDriver->step(at - stepped);
            stepped = at;
            const double progress = easing.valueForProgress(double(at) / duration);
            const double expected = in ? progress : 1.0 - progress;
            if (std::abs(opacity() - expected) > 0.02) {
                qWarning("at %d ms: opacity %.3f, expected %.3f", at, opacity(), expected);
                return false;
            }
        }
        return true;
    };

    f.harness.model->next();
    f.loaded();
    PlayerOverlays *overlays = f.harness.model->overlays();
    QVERIFY(overlays->showDateOverlay());
    QVERIFY(follows(easeIn, 400, true));
    const Duration shownBy = f.harness.clock.monotonicNow();
    animationDriver->step(1500);
    QCOMPARE(opacity(), 1.0);
    QVERIFY(f.harness.runUntil([overlays] { return !overlays->showDateOverlay(); }, 3s));
    const double stayed = std::chrono::duration<double>(f.harness.clock.monotonicNow() - shownBy).count();
    QVERIFY2(stayed > 2.4 && stayed <= 2.5, QByteArray::number(stayed).constData());
    f.settle();
    QVERIFY(follows(easeOut, 600, false));
    QVERIFY(!date->isVisible());

    f.harness.model->next();
    f.loaded();
    QVERIFY(follows(easeIn, 400, true));
    // The next item is of the same day.
    f.harness.model->next();
    f.loaded();
    QVERIFY(!overlays->showDateOverlay());
    QVERIFY(!date->isVisible());
}

void PlayerViewTest::videoLayerWaitsForLoadingIndicator()
{
    StageFixture f({{u"clip"_s, MediaKind::video, {}, {}, true}});
    const FakePhotoLibrary::Script slow{2s, std::nullopt};
    f.harness.library.setScript(FakePhotoLibrary::RequestKind::playerItem, u"clip"_s, slow);
    f.harness.library.setScript(FakePhotoLibrary::RequestKind::video, u"clip"_s, slow);
    f.show();
    QVERIFY(f.harness.model->showLoadingIndicator());
    QVERIFY(f.isShown("loadingIndicator"));
    // Its icon is read off the GUI thread and arrives once it has been.
    constexpr int imageReady = 1;
    QTRY_COMPARE(f.find("spinner")->property("status").toInt(), imageReady);
    // The spinner draws its arc once it turns.
    animationDriver->step(300);
    saveScreenshot(f.frame(), u"player-loading"_s);
    const QQuickItem *waiting = f.inCurrentLayer("videoLayer");
    QVERIFY(!waiting || !waiting->isVisible());
    QVERIFY(f.harness.runUntil([&f] { return f.harness.videoPlayer() != nullptr; }, 10s));
    f.settle();
    QVERIFY(!f.harness.model->showLoadingIndicator());
    QVERIFY(f.inCurrentLayer("videoLayer")->isVisible());
    // Coming on screen while the show plays starts the video and watches its end.
    QVERIFY(f.harness.videoPlayer()->isPlaying());
    QVERIFY(f.harness.model->isObservingVideoEnd());
}

void PlayerViewTest::onlyVideosAndLivePhotosGetAVideoOutput_data()
{
    QTest::addColumn<MediaKind>("kind");
    QTest::addColumn<bool>("videoOutput");
    QTest::addColumn<bool>("clipOutput");

    QTest::newRow("photo") << MediaKind::photo << false << false;
    QTest::newRow("panorama") << MediaKind::panorama << false << false;
    QTest::newRow("video") << MediaKind::video << true << false;
    QTest::newRow("live photo") << MediaKind::livePhoto << false << true;
}

// A window sets up a GL context of the media backend for its first video output; a show of
// photos must not pay for that.
void PlayerViewTest::onlyVideosAndLivePhotosGetAVideoOutput()
{
    QFETCH(MediaKind, kind);
    QFETCH(bool, videoOutput);
    QFETCH(bool, clipOutput);
    StageFixture f({{u"item"_s, kind, {}, {}, true}});
    f.show();
    f.loaded();
    animationDriver->step(1000);
    QCOMPARE(f.harness.model->currentMediaKind(), kind);
    QCOMPARE(f.inCurrentLayer("videoLayer") != nullptr, videoOutput);
    QCOMPARE(f.inCurrentLayer("livePhotoVideo") != nullptr, clipOutput);
}

void PlayerViewTest::keysReachViewModel()
{
    StageFixture f({photo(u"a"_s), photo(u"b"_s), photo(u"c"_s)});
    f.show();
    f.loaded();
    QVERIFY(f.find("stage")->hasActiveFocus());
    QTest::keyClick(&f.window, Qt::Key_Right);
    f.loaded();
    QCOMPARE(f.harness.currentOrder(), 1);
    QTest::keyClick(&f.window, Qt::Key_Space);
    f.settle();
    QVERIFY(!f.harness.model->engine()->isPlaying());
}

TAVRINO_GUI_TEST_MAIN(PlayerViewTest)
#include "tst_playerview.moc"
