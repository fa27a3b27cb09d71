// SPDX-License-Identifier: GPL-3.0-or-later
// Plays 24 MP photos and a 24 MP panorama in the real player window at 1920 x 1080 and prints
// how evenly its frames come:
//   - Ken Burns on a photo and the pan over a panorama, 30 s each: the intervals between swapped
//     frames (p50, p99, max), and whether the motion drawn ever moved backwards;
//   - crossfades between prefetched photos: the longest frame interval while one runs.
// Run it on a display (scripts/bench starts it under xvfb-run); it renders with Qt Quick's
// OpenGL renderer where an OpenGL context can be made, else with the software renderer, and
// prints which. Figures only; nothing here passes or fails on time.
//
//     bench_playerframes [kenburns] [panorama] [crossfade]    (default: all three)
#include "BenchLibrary.h"
#include "model/RepeatMode.h"
#include "platform/system/PromptWakeups.h"
#include "player/LivePlayerWindow.h"
#include "player/motion/KenBurnsMotion.h"
#include "player/motion/PanoramaPan.h"

#include <QGuiApplication>
#include <QMutex>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::bench;
using namespace tavrino::test;

namespace {

const QSize stage(1920, 1080);
constexpr int measuredMs = 30000;

void print(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// The OpenGL renderer's name when a context can be made on this display.
std::optional<QString> openGlRenderer()
{
    QOpenGLContext context;
    if (!context.create())
        return std::nullopt;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface))
        return std::nullopt;
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    const QString renderer = name ? QString::fromLatin1(name) : u"unknown"_s;
    context.doneCurrent();
    return renderer;
}

// The times frames were swapped, read on whichever thread renders.
class FrameStamps : public QObject
{
public:
    explicit FrameStamps(QQuickWindow &window)
    {
        m_clock.start();
        connect(
            &window, &QQuickWindow::frameSwapped, this,
            [this] {
                const QMutexLocker lock(&m_mutex);
                m_stamps << double(m_clock.nsecsElapsed()) / 1e6;
                m_renderThread = QThread::currentThread();
            },
            Qt::DirectConnection);
    }

    [[nodiscard]] double now() const { return double(m_clock.nsecsElapsed()) / 1e6; }

    void clear()
    {
        const QMutexLocker lock(&m_mutex);
        m_stamps.clear();
    }

    [[nodiscard]] QList<double> stamps() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_stamps;
    }

    [[nodiscard]] bool rendersOnGuiThread() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_renderThread == QThread::currentThread();
    }

    // Intervals between the frames swapped from `from` to `to` milliseconds, with the interval
    // that ends at the first of them.
    [[nodiscard]] QList<double> intervals(double from = 0.0, double to = 1e300) const
    {
        const QList<double> all = stamps();
        QList<double> result;
        for (qsizetype i = 1; i < all.size(); ++i) {
            if (all[i] >= from && all[i] <= to)
                result << all[i] - all[i - 1];
        }
        return result;
    }

private:
    QElapsedTimer m_clock;
    mutable QMutex m_mutex;
    QList<double> m_stamps;
    QThread *m_renderThread = nullptr;
};

QString intervalFigures(const QList<double> &intervals)
{
    const double longest = intervals.isEmpty() ? 0.0 : *std::max_element(intervals.begin(), intervals.end());
    return QString::asprintf("p50 %.1f ms, p99 %.1f ms, max %.1f ms over %lld frames", percentile(intervals, 0.5),
                             percentile(intervals, 0.99), longest, qlonglong(intervals.size()));
}

// Counts the frames whose drawn motion went back against its direction.
class MotionWatch
{
public:
    // `sample` reads the values drawn for the frame about to be rendered; `direction` gives, per
    // value, the sign it may move in.
    MotionWatch(QQuickWindow &window, std::function<QList<double>()> sample, std::function<QList<double>()> direction)
        : m_sample(std::move(sample)), m_direction(std::move(direction))
    {
        m_connection = QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [this] { check(); });
    }
    ~MotionWatch() { QObject::disconnect(m_connection); }

    void clear()
    {
        m_previous.clear();
        m_samples = 0;
        m_backwards = 0;
    }

    [[nodiscard]] QString result() const
    {
        return m_backwards ? QString::asprintf("motion moved backwards in %d of %d frames", m_backwards, m_samples)
                           : QString::asprintf("motion never moved backwards (%d frames)", m_samples);
    }

private:
    void check()
    {
        const QList<double> values = m_sample();
        const QList<double> direction = m_direction();
        if (values.isEmpty())
            return;
        ++m_samples;
        if (m_previous.size() == values.size()) {
            for (qsizetype i = 0; i < values.size(); ++i) {
                if ((values[i] - m_previous[i]) * direction.value(i) < -1e-9) {
                    ++m_backwards;
                    break;
                }
            }
        }
        m_previous = values;
    }

    std::function<QList<double>()> m_sample;
    std::function<QList<double>()> m_direction;
    QMetaObject::Connection m_connection;
    QList<double> m_previous;
    int m_samples = 0;
    int m_backwards = 0;
};

double sign(double value)
{
    return value > 0 ? 1.0 : value < 0 ? -1.0 : 0.0;
}

void waitFor(const std::function<bool()> &condition, const char *what)
{
    if (!QTest::qWaitFor(condition, showTimeoutMs))
        qFatal("%s never happened", what);
}

// Runs the event loop for the measured time, from the first frame of the motion on.
void measure(FrameStamps &frames, MotionWatch &motion)
{
    frames.clear();
    motion.clear();
    runFor(measuredMs);
}

// The same zoom done by stock Qt Quick alone, as the yardstick for the player's frames: an Image of
// the photo decoded into the player's decode box, scaled from 1 to 1.15 over the measured time.
QList<double> stockZoom(const QString &photoPath)
{
    const QSize box = PlayerWindows::photoDecodeLimit(*QGuiApplication::primaryScreen());
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(QString::asprintf(R"(import QtQuick
Window {
    property alias zooming: zoom.running
    width: %d; height: %d; color: "black"; visible: true
    Image {
        anchors.fill: parent
        fillMode: Image.PreserveAspectFit
        sourceSize.width: %d; sourceSize.height: %d
        source: "%s"
        NumberAnimation on scale { id: zoom; running: false; from: 1; to: 1.15; duration: %d }
    }
})",
                                        stage.width(), stage.height(), box.width(), box.height(),
                                        qPrintable(QUrl::fromLocalFile(photoPath).toString()), measuredMs)
                          .toUtf8(),
                      QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window || !QTest::qWaitForWindowExposed(window.get()))
        qFatal("the stock window did not open: %s", qPrintable(component.errorString()));
    QTest::qWait(500);
    FrameStamps frames(*window);
    window->setProperty("zooming", true);
    runFor(measuredMs);
    return frames.intervals();
}

void kenBurns(PhotoLibrary &library, const QString &cache, const ShowFile &photo, const QString &photoPath)
{
    LivePlayerWindow player(library, cache, {{photo.id, photo.kind}}, stage, [](PlaylistSettings &settings) {
        settings.setSlideDuration(double(measuredMs) / 1000.0 + 2.0);
        settings.setKenBurnsEnabled(true);
    });
    if (!player.open())
        qFatal("the player window did not open");
    FrameStamps frames(player.window());
    KenBurnsMotion *kenBurns = player.model().kenBurns();
    MotionWatch motion(
        player.window(),
        [&player]() -> QList<double> {
            const QQuickItem *photoItem = player.inCurrentLayer("photo");
            if (!photoItem)
                return {};
            return {photoItem->scale(), photoItem->x(), photoItem->y()};
        },
        [kenBurns] {
            const KenBurnsFrame from = kenBurns->start();
            const KenBurnsFrame to = kenBurns->target();
            return QList<double>{sign(to.scale - from.scale), sign(to.offsetX - from.offsetX),
                                 sign(to.offsetY - from.offsetY)};
        });
    waitFor([kenBurns] { return kenBurns->hasKenBurnsTimer(); }, "the Ken Burns motion");
    measure(frames, motion);
    const QList<double> ours = frames.intervals();
    print(u"Ken Burns on a 24 MP photo, %1 s: frame interval %2; %3"_s.arg(measuredMs / 1000)
              .arg(intervalFigures(ours), motion.result()));
    print(frames.rendersOnGuiThread() ? u"render loop: basic (GUI thread)"_s
                                      : u"render loop: threaded (own render thread)"_s);
    const QList<double> stock = stockZoom(photoPath);
    print(u"stock Qt Quick Image zooming the same photo, %1 s: frame interval %2; player / stock p99 %3"_s
              .arg(measuredMs / 1000)
              .arg(intervalFigures(stock))
              .arg(QString::asprintf("%.2f", percentile(ours, 0.99) / std::max(percentile(stock, 0.99), 1e-9))));
}

void panorama(PhotoLibrary &library, const QString &cache, const ShowFile &pano)
{
    LivePlayerWindow player(library, cache, {{pano.id, pano.kind}}, stage,
                            [](PlaylistSettings &settings) { settings.setSlideDuration(double(measuredMs) / 1000.0); });
    if (!player.open())
        qFatal("the player window did not open");
    FrameStamps frames(player.window());
    PanoramaPan *pan = player.model().panorama();
    // The pan moves the picture to the left: its x only falls.
    MotionWatch motion(
        player.window(),
        [&player]() -> QList<double> {
            const QQuickItem *panoramaItem = player.inCurrentLayer("panorama");
            return panoramaItem ? QList<double>{panoramaItem->x()} : QList<double>{};
        },
        [] { return QList<double>{-1.0}; });
    waitFor([pan] { return pan->hasPanoramaTimer(); }, "the panorama pan");
    measure(frames, motion);
    print(u"panorama pan over a 24 MP panorama (12000 x 2000), %1 s: frame interval %2; %3"_s.arg(measuredMs / 1000)
              .arg(intervalFigures(frames.intervals()), motion.result()));
}

void crossfades(PhotoLibrary &library, const QString &cache, const QList<ShowFile> &photos)
{
    QList<LivePlayerWindow::Item> items;
    for (const ShowFile &file : photos)
        items.append({file.id, file.kind});
    LivePlayerWindow player(library, cache, items, stage, [](PlaylistSettings &settings) {
        settings.setSlideDuration(2.0);
        settings.setTransitionRawValue(u"crossfade"_s);
        settings.setKenBurnsEnabled(true);
        settings.setRepeatMode(RepeatMode::off);
    });
    SlideshowPlayerViewModel &model = player.model();
    if (!player.open())
        qFatal("the player window did not open");
    // The first photo's own fade comes before the frames are counted.
    FrameStamps frames(player.window());
    // When each crossfade began, and whether its photo was decoded before the show moved on to it.
    QList<std::pair<double, bool>> starts;
    bool arrivedCached = false;
    QObject::connect(model.engine(), &SlideshowPlaybackEngine::currentItemChanged, &frames, [&] {
        const MediaItem *item = model.engine()->currentItem();
        arrivedCached = item && model.assetLoader().isCached(item->localIdentifier(), item->kind());
    });
    QObject::connect(&model, &SlideshowPlayerViewModel::transitionIdChanged, &frames, [&] {
        if (model.engine()->currentItem())
            starts.append({frames.now(), arrivedCached});
    });
    waitFor([&model] { return !model.engine()->isPlaying(); }, "the end of the show");

    constexpr double crossfadeMs = 500.0;
    QList<double> longest;
    // Frames while a prefetched crossfade runs, and those of the same show while one photo
    // stands: on a busy machine both grow, their ratio far less.
    QList<double> inside;
    QList<double> between;
    int prefetched = 0;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const auto &[start, cached] = starts[i];
        const double end = start + crossfadeMs + 50.0;
        const double next = i + 1 < starts.size() ? starts[i + 1].first : frames.now();
        between << frames.intervals(end + 200.0, next - 200.0);
        if (!cached)
            continue;
        ++prefetched;
        const QList<double> during = frames.intervals(start, end);
        inside << during;
        if (!during.isEmpty())
            longest << *std::max_element(during.begin(), during.end());
    }
    QStringList each;
    for (const double value : std::as_const(longest))
        each << QString::asprintf("%.1f", value);
    const double worst = longest.isEmpty() ? 0.0 : *std::max_element(longest.begin(), longest.end());
    print(
        u"crossfade between prefetched 24 MP photos: longest frame interval %1 ms (%2 of %3 crossfades "
        "prefetched; longest per crossfade: %4 ms); all frames of the show: %5"_s.arg(QString::asprintf("%.1f", worst))
            .arg(prefetched)
            .arg(starts.size())
            .arg(each.join(u", "_s), intervalFigures(frames.intervals())));
    print(QString::asprintf("crossfade frames against single-photo frames of the same show: p50 %.1f / %.1f ms, "
                            "p90 %.1f / %.1f ms",
                            percentile(inside, 0.5), percentile(between, 0.5), percentile(inside, 0.9),
                            percentile(between, 0.9)));
}

} // namespace

int main(int argc, char **argv)
{
    preferPromptWakeups(); // as the program's main does
    QGuiApplication app(argc, argv);
    // The folder library remembers its root in the settings: keep the user's own untouched.
    QStandardPaths::setTestModeEnabled(true);
    double load[3] = {};
    if (getloadavg(load, 3) > 0)
        print(QString::asprintf("load average %.1f on %d cores", load[0], QThread::idealThreadCount()));

    const std::optional<QString> renderer = openGlRenderer();
    QQuickWindow::setGraphicsApi(renderer ? QSGRendererInterface::OpenGL : QSGRendererInterface::Software);
    print(u"renderer: %1 on the %2 platform, stage %3 x %4"_s
              .arg(renderer ? u"Qt Quick OpenGL, "_s + *renderer : u"Qt Quick software (no OpenGL context)"_s,
                   QGuiApplication::platformName())
              .arg(stage.width())
              .arg(stage.height()));

    BenchLibrary files;
    files.write(u"photo.jpg"_s,
                [](const QString &path) { return media::writeCameraLikeJpeg(path, QSize(6000, 4000)); });
    files.write(u"pano.jpg"_s,
                [](const QString &path) { return media::writeCameraLikeJpeg(path, QSize(12000, 2000)); });
    const QList<ShowFile> photos = files.copies(u"photo.jpg"_s, u"photo"_s, 7, MediaKind::photo);
    const QList<ShowFile> panoramas = files.copies(u"pano.jpg"_s, u"pano"_s, 1, MediaKind::panorama);
    files.remove(u"photo.jpg"_s);
    files.remove(u"pano.jpg"_s);
    FolderPhotoLibrary &library = files.open();

    const QStringList parts = app.arguments().mid(1);
    const auto wanted = [&parts](const QString &part) { return parts.isEmpty() || parts.contains(part); };
    if (wanted(u"kenburns"_s))
        kenBurns(library, files.cachePath(), photos.first(), files.path(photos.first().id));
    if (wanted(u"panorama"_s))
        panorama(library, files.cachePath(), panoramas.first());
    if (wanted(u"crossfade"_s))
        crossfades(library, files.cachePath(), photos.mid(1));
    return 0;
}
