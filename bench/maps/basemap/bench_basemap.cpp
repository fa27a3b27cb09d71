// SPDX-License-Identifier: GPL-3.0-or-later
// Base map figures: how long a 1920x1080 base map takes to render on a worker, and the longest
// the GUI thread's event loop goes without a turn while renders run and while a map item
// animates its camera. Pass a folder to also write the rendered images there.

#include "platform/maps/BaseMapRenderer.h"
#include "platform/maps/MapData.h"
#include "platform/maps/MapItem.h"
#include "platform/maps/MapProjection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tavrino;

namespace {

// Times the loading of the map data, then the rendering of each region on a worker, then a map
// item whose camera moves through the same regions. GapMeter runs beside the last two and shows
// how long the GUI thread was kept from its event loop. waitFor must be used for waiting, because
// it keeps that loop turning; a blocking wait would itself appear as a gap. The table of regions
// is shared by both parts.
struct Case
{
    const char *name;
    MapRegion region;
};

// A region is a centre in latitude and longitude, then its height and width in degrees. The centre
// of berlin-munich is the midpoint of two places, 50.3287 and 12.49025. fiji-samoa reaches from
// 188 to 168 degrees west and so crosses the 180th meridian.
const Case kCases[] = {
    {"world", {{0.0, 0.0}, 170.0, 360.0}},
    {"europe", {{50.0, 10.0}, 30.0, 45.0}},
    {"berlin-munich", {{(52.52 + 48.1374) / 2, (13.405 + 11.5755) / 2}, 6.58, 6.58}},
    {"alps", {{46.8, 9.5}, 2.0, 3.5}},
    {"fiji-samoa", {{-15.5, -178.0}, 12.0, 20.0}},
    {"city", {{52.52, 13.405}, 0.05, 0.05}},
};

const QSize kSize(1920, 1080);

// Measures the longest gap between turns of the event loop while `work` runs.
class GapMeter : public QObject
{
public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        // The timer is due every millisecond, so whatever holds up the thread delays its next
        // turn. Turns at 1, 2 and 14 ms give a longest gap of 12 ms.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        // Zero is the moment of start() on the restarted clock, so a delay before the first turn
        // counts as a gap too.
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        return m_longest / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Runs the event loop (sleeping between events) until `done` holds.
void waitFor(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start();
    // Tested once before the loop starts, so a condition that already holds costs no wait.
    // Otherwise its change is noticed at the next poll, about a millisecond later.
    if (!done())
        loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QGuiApplication, which reads the variable when it is constructed. A
    // platform set by the user is kept; the fallback needs no display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Line buffering brings out each figure as it is ready, even into a pipe or file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (!out.isEmpty())
        QDir().mkpath(out);

    QElapsedTimer load;
    for (MapDetail detail : {MapDetail::Coarse, MapDetail::Medium, MapDetail::Fine}) {
        load.start();
        const auto geometry = MapData::geometry(detail);
        std::printf("data load, detail %d: %.1f ms (%zu points)\n", int(detail), load.nsecsElapsed() / 1e6,
                    geometry->points().size());
    }
    load.start();
    const auto places = MapData::places();
    std::printf("labels load: %.1f ms (%zu places)\n", load.nsecsElapsed() / 1e6, places->places().size());

    std::printf("\nrender on a worker, 1920x1080, median of 5 runs (and the longest event-loop gap of a run)\n");
    GapMeter meter;
    for (const Case &c : kCases) {
        const MapCamera camera = MapProjection::fit(c.region, kSize);
        std::vector<double> times;
        std::vector<double> gaps;
        QImage image;
        for (int run = 0; run < 5; ++run) {
            meter.start();
            QElapsedTimer timer;
            timer.start();
            // The camera is captured by value, so the worker shares no local variable with this
            // thread, which only polls the future.
            QFuture<QImage> future = QtConcurrent::run(
                &BaseMapRenderer::pool(), [camera] { return BaseMapRenderer::renderImage(camera, kSize, 1.0); });
            waitFor([&] { return future.isFinished(); });
            times.push_back(timer.nsecsElapsed() / 1e6);
            gaps.push_back(meter.stopMs());
            image = future.result();
        }
        // The two lists are sorted separately, so the median time and the median gap may come from
        // different runs. Index 2 is the middle of five.
        std::sort(times.begin(), times.end());
        std::sort(gaps.begin(), gaps.end());
        std::printf("  %-14s detail %d  %6.1f ms (max %6.1f)  longest gap %5.2f ms (max %5.2f)\n", c.name,
                    int(BaseMapRenderer::detailFor(camera)), times[2], times.back(), gaps[2], gaps.back());
        if (!out.isEmpty())
            image.save(QDir(out).filePath(QString::fromLatin1(c.name) + QStringLiteral(".png")));
    }

    std::printf("\nmap item in a 1920x1080 window, camera animated through every region (0.5 s each)\n");
    QQuickWindow window;
    window.resize(kSize);
    auto *item = new MapItem(window.contentItem());
    item->setSize(kSize);
    window.show();
    item->setRegion(kCases[0].region);
    // The first base map is ready before the meter starts, so its render stays out of the
    // animation figures.
    waitFor([&] { return item->isBaseMapReady(); });
    // Asks for another frame after each one; otherwise the window would stop drawing as soon as
    // nothing in it changed.
    QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [&window] { window.update(); });
    // With the software scene graph the frames themselves are drawn on the GUI thread; their
    // length is shown apart from the gaps.
    QElapsedTimer frameTimer;
    double longestFrame = 0.0;
    // A threaded render loop emits these signals on its render thread. Direct connections take the
    // time there and then, where queued ones would wait for the GUI thread.
    QObject::connect(
        &window, &QQuickWindow::beforeSynchronizing, &window, [&] { frameTimer.start(); }, Qt::DirectConnection);
    QObject::connect(
        &window, &QQuickWindow::afterRendering, &window,
        [&] { longestFrame = std::max(longestFrame, frameTimer.nsecsElapsed() / 1e6); }, Qt::DirectConnection);
    meter.start();
    QElapsedTimer total;
    total.start();
    for (const Case &c : kCases) {
        item->animateTo(c.region, 0.5);
        waitFor([&] { return item->isBaseMapReady(); });
    }
    // Stopped before printing, so the output is not measured.
    const double gap = meter.stopMs();
    std::printf("  %zu moves in %.0f ms, longest event-loop gap %.2f ms, longest scene graph frame %.2f ms (%s)\n",
                std::size(kCases), total.nsecsElapsed() / 1e6, gap, longestFrame,
                qPrintable(QQuickWindow::sceneGraphBackend()));
    return 0;
}
