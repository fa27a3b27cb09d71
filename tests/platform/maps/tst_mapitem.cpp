// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/BaseMapRenderer.h"
#include "platform/maps/MapCameraAnimation.h"
#include "platform/maps/MapItem.h"
#include "platform/maps/MapPin.h"
#include "platform/maps/MapPolyline.h"
#include "platform/maps/MapProjection.h"
#include "support/FakeScheduler.h"
#include "support/PixelCounts.h"
#include "support/TestEnvironment.h"

#include <QQuickWindow>
#include <QtTest>

#include <cmath>
#include <utility>

using namespace std::chrono_literals;
using namespace tavrino;

namespace {

// The grabbed frame is checked against this size before pixels are read, so one map unit must
// equal one image pixel for the projected positions to index the image directly.
const QSize kHd(1920, 1080);
const GeoCoordinate kBerlin{52.52, 13.405};
const GeoCoordinate kMunich{48.1374, 11.5755};
const QColor kRed(0xff, 0x3b, 0x30);
const QColor kBlue(0x00, 0x7a, 0xff);

// A full-HD window holding one map item driven by a fake clock.
struct MapWindow
{
    // Declared before the scheduler, which is built on it. The window comes later still and is
    // therefore destroyed first, taking the map with it while clock and scheduler are alive.
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    QQuickWindow window;
    MapItem *map = nullptr;

    MapWindow()
    {
        window.resize(kHd);
        map = new MapItem(window.contentItem());
        // Timing is replaced before the map gets a size or a region, so no step of these tests
        // runs on real time.
        map->setTiming(scheduler, clock);
        map->setSize(kHd);
        window.show();
    }

    // The pin is parented to the map, which owns it. It is 28 pixels square, so its edge lies 14
    // pixels from the projected place, and the search radii in the tests build on that number.
    MapPin *addPin(const GeoCoordinate &at, const QColor &color)
    {
        auto *pin = new MapPin(map);
        pin->setSize(QSizeF(28, 28));
        pin->setColor(color);
        pin->setCoordinate(at);
        return pin;
    }

    MapPolyline *addLine(const QList<GeoCoordinate> &path, const QColor &color, double width)
    {
        auto *line = new MapPolyline(map);
        line->setColor(color);
        line->setLineWidth(width);
        line->setPath(path);
        return line;
    }
};

// Compares the sum of the three channel differences, not each channel on its own, and ignores
// alpha. With a tolerance of 24, (8, 130, 247) still counts as kBlue because 8 + 8 + 8 = 24; one
// more step in one channel does not.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

// The bounding box of the pixels of one colour within `radius` of a point.
QRectF colourBounds(const QImage &image, const QPointF &around, int radius, const QColor &color)
{
    // Starts as a null rectangle. Uniting it with the first matching pixel gives just that pixel,
    // and it stays empty when nothing matches.
    QRect box;
    const QPoint c = around.toPoint();
    // Both ends are included, so a radius of 24 scans a square of 49 by 49 pixels.
    for (int y = c.y() - radius; y <= c.y() + radius; ++y) {
        for (int x = c.x() - radius; x <= c.x() + radius; ++x) {
            if (image.rect().contains(x, y) && near(image.pixelColor(x, y), color, 24))
                box |= QRect(x, y, 1, 1);
        }
    }
    // Converted before a centre is taken, because the integer centre rounds. Columns 10 to 37 are
    // 28 wide: QRectF puts their centre at 24.0, while QRect::center() would give 23.
    return QRectF(box);
}

// Interpolates between the first and last point only and ignores points between them, so it suits
// straight lines. The polygon must not be empty. Fractions outside 0..1 extrapolate: from x 100 to
// x 200, -0.2 gives 80, a spot before the start.
QPointF along(const QPolygonF &line, double fraction)
{
    return line.first() + (line.last() - line.first()) * fraction;
}

} // namespace

// Each test compares what the map draws or reports with what MapProjection or MapCameraAnimation
// computes for the same input. Tests that read pixels first wait until the base map is ready,
// since the frame is incomplete before that. A slot ending in _data supplies the rows for the slot
// of the same name.
class MapItemTest : public QObject
{
    Q_OBJECT

private slots:
    void routeBerlinMunichLiesWhereTheProjectionSays();
    void routeAcrossTheDateLineIsDrawnTheShortWay();
    void drawnFractionRevealsTheLineFromItsStart_data();
    void drawnFractionRevealsTheLineFromItsStart();
    void pinIsHiddenUntilScaledUpWithAValidPlace_data();
    void pinIsHiddenUntilScaledUpWithAValidPlace();
    void cameraAnimationIsSampledFrameByFrame();
    void regionSetBeforeTheSizeFitsOnceSized();
    void placeNamesMakeWayForAPinAddedLater();
};

void MapItemTest::routeBerlinMunichLiesWhereTheProjectionSays()
{
    MapWindow w;
    // Framed as a route slide frames two places: the midpoint, a square span of 1.5 times the
    // larger difference plus 0.01 degrees.
    const double span = std::max(std::abs(kBerlin.latitude - kMunich.latitude),
                                 std::abs(kBerlin.longitude - kMunich.longitude))
            * 1.5
        + 0.01;
    // The latitudes differ by 4.3826 degrees and the longitudes by 1.8295, so the span is 4.3826 *
    // 1.5 + 0.01 = 6.5839 degrees around (50.3287, 12.49025).
    w.map->setRegion(MapRegion{
        {(kBerlin.latitude + kMunich.latitude) / 2, (kBerlin.longitude + kMunich.longitude) / 2}, span, span});
    // Grey like the app's trail would blend with the labels' antialiased text; green stands out.
    const QColor green(0x34, 0xc7, 0x59);
    w.addLine({kBerlin, kMunich}, kBlue, 5);
    w.addPin(kBerlin, green);
    w.addPin(kMunich, kRed);
    // Keeps the event loop running while it polls. The limit is ten seconds of real time,
    // independent of the fake clock.
    QTRY_VERIFY_WITH_TIMEOUT(w.map->isBaseMapReady(), 10000);
    const QImage frame = w.window.grabWindow();
    QCOMPARE(frame.size(), kHd);
    // Saving the frame is optional and depends on the environment variable, but once a directory
    // is given a failed save fails the test.
    if (const QByteArray dir = qgetenv("TAVRINO_SCREENSHOT_DIR"); !dir.isEmpty())
        QVERIFY(frame.save(QString::fromLocal8Bit(dir) + QStringLiteral("/map-berlin-munich.png")));

    // Computed from the region rather than taken from the map, so the pixel checks below do not
    // depend on the map's own camera.
    const MapCamera camera = MapProjection::fit(w.map->region(), QSizeF(kHd));
    QCOMPARE(w.map->camera(), camera);
    for (const auto &[place, color] : {std::pair{kBerlin, green}, std::pair{kMunich, kRed}}) {
        const QPointF expected = MapProjection::project(place, camera, QSizeF(kHd));
        // The radius of 24 exceeds the pin's 14, so a pin up to 10 pixels off is still found whole
        // and the distance check can report where it is.
        const QRectF disc = colourBounds(frame, expected, 24, color);
        QVERIFY2(disc.width() > 20 && disc.height() > 20,
                 qPrintable(QString::asprintf("%.0fx%.0f", disc.width(), disc.height())));
        const QPointF centre = disc.center();
        QVERIFY2(QLineF(centre, expected).length() <= 2.0,
                 qPrintable(QString::asprintf("pin at (%.1f, %.1f), projected (%.1f, %.1f)", centre.x(), centre.y(),
                                              expected.x(), expected.y())));
    }
    // Half way between the places neither pin covers the line, so the pixel there must show the
    // line's own colour.
    const QPolygonF route = MapProjection::projectPath({kBerlin, kMunich}, camera, QSizeF(kHd));
    QVERIFY(near(frame.pixelColor(along(route, 0.5).toPoint()), kBlue, 24));
}

void MapItemTest::routeAcrossTheDateLineIsDrawnTheShortWay()
{
    MapWindow w;
    const GeoCoordinate fiji{-17.7, 178.0};
    const GeoCoordinate samoa{-13.8, -171.8};
    // The centre is the midpoint taken across the date line: 178 and 188.2, which is -171.8 plus a
    // full turn, average 183.1, or -176.9. The 10.2 degrees between the places fit into the span
    // of 16.
    w.map->setRegion(MapRegion{{-15.75, -176.9}, 8.0, 16.0});
    w.addLine({fiji, samoa}, kBlue, 5);
    QTRY_VERIFY_WITH_TIMEOUT(w.map->isBaseMapReady(), 10000);
    const QImage frame = w.window.grabWindow();
    const QPointF from = w.map->pixelFor(fiji);
    const QPointF to = w.map->pixelFor(samoa);
    QVERIFY(QRectF(QPointF(0, 0), QSizeF(kHd)).contains(from) && QRectF(QPointF(0, 0), QSizeF(kHd)).contains(to));
    // Fiji has the larger longitude number but must appear on the left, which holds only if both
    // places use the same copy of the world.
    QVERIFY(from.x() < to.x());
    const QPolygonF line{from, to};
    // The date line is crossed 2 / 10.2, about 0.2, of the way along. The first sample lies before
    // it and the others after it, so a line broken at 180 degrees fails.
    for (double fraction : {0.1, 0.5, 0.9})
        QVERIFY(near(frame.pixelColor(along(line, fraction).toPoint()), kBlue, 24));
    // The long way round would leave Fiji westwards.
    QVERIFY(!near(frame.pixelColor(along(line, -0.2).toPoint()), kBlue, 24));
}

void MapItemTest::drawnFractionRevealsTheLineFromItsStart_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<bool>("firstQuarterDrawn");
    QTest::addColumn<bool>("lastQuarterDrawn");

    QTest::newRow("nothing yet") << 0.0 << false << false;
    // The revealed end is then a quarter of the line away from both sampled points, so its cap and
    // antialiasing cannot affect either result.
    QTest::newRow("half") << 0.5 << true << false;
    QTest::newRow("whole") << 1.0 << true << true;
}

void MapItemTest::drawnFractionRevealsTheLineFromItsStart()
{
    QFETCH(double, fraction);
    QFETCH(bool, firstQuarterDrawn);
    QFETCH(bool, lastQuarterDrawn);
    MapWindow w;
    w.map->setRegion(MapRegion{{50.0, 10.0}, 10.0, 10.0});
    MapPolyline *line = w.addLine({{49.0, 6.0}, {51.0, 14.0}}, kBlue, 6);
    line->setDrawnFraction(fraction);
    QTRY_VERIFY_WITH_TIMEOUT(w.map->isBaseMapReady(), 10000);
    const QImage frame = w.window.grabWindow();
    // The test needs the whole line here whatever fraction is drawn: with 0.0 there must still be
    // points to sample, and the quarters are measured on the full length.
    const QPolygonF pixels = line->screenPath();
    QCOMPARE(near(frame.pixelColor(along(pixels, 0.25).toPoint()), kBlue, 24), firstQuarterDrawn);
    QCOMPARE(near(frame.pixelColor(along(pixels, 0.75).toPoint()), kBlue, 24), lastQuarterDrawn);
}

void MapItemTest::pinIsHiddenUntilScaledUpWithAValidPlace_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<GeoCoordinate>("place");
    QTest::addColumn<bool>("shown");

    QTest::newRow("scaled to nothing") << 0.0 << kMunich << false;
    QTest::newRow("full size") << 1.0 << kMunich << true;
    // One unusable component is enough to make the place invalid, although the longitude is fine.
    QTest::newRow("no valid place") << 1.0 << GeoCoordinate{std::nan(""), 11.5} << false;
    QTest::newRow("latitude out of range") << 1.0 << GeoCoordinate{91.0, 11.5} << false;
}

void MapItemTest::pinIsHiddenUntilScaledUpWithAValidPlace()
{
    QFETCH(double, scale);
    QFETCH(GeoCoordinate, place);
    QFETCH(bool, shown);
    MapWindow w;
    w.map->setRegion(MapRegion{kMunich, 2.0, 2.0});
    MapPin *pin = w.addPin(place, kRed);
    pin->setScale(scale);
    QTRY_VERIFY_WITH_TIMEOUT(w.map->isBaseMapReady(), 10000);
    const QImage frame = w.window.grabWindow();
    // Looks around Munich even when the pin was given another place, because an invalid place has
    // no pixel to search. The region is centred on Munich, so this is the middle of the window.
    QCOMPARE(!colourBounds(frame, w.map->pixelFor(kMunich), 20, kRed).isEmpty(), shown);
    // An item that was not positioned sits at the map's origin, where a 28 pixel pin has its
    // centre at (14, 14). No row may leave a pin there.
    QCOMPARE(!colourBounds(frame, QPointF(14, 14), 14, kRed).isEmpty(), false);
}

void MapItemTest::cameraAnimationIsSampledFrameByFrame()
{
    MapWindow w;
    const MapRegion berlin{kBerlin, 0.5, 0.5};
    const MapRegion europe{{50.0, 10.0}, 30.0, 40.0};
    w.map->setRegion(berlin);
    MapPin *pin = w.addPin(kMunich, kRed);
    QTRY_VERIFY_WITH_TIMEOUT(w.map->isBaseMapReady(), 10000);

    w.map->animateTo(europe, 0.5);
    QVERIFY(w.map->isAnimating());
    QVERIFY(!w.map->isBaseMapReady());
    // The same start, target and duration as the map's own animation, so both must give the same
    // camera at the same moment.
    const MapCameraAnimation expected(MapProjection::fit(berlin, QSizeF(kHd)), MapProjection::fit(europe, QSizeF(kHd)),
                                      0.5);
    for (int frame = 1; frame <= 15; ++frame) {
        // One frame interval at a time, so that the map has to update on every frame and not just
        // at the end.
        w.scheduler.advance(seconds(1.0 / MapItem::kFrameRate));
        const MapCamera sampled = expected.sample(frame / MapItem::kFrameRate);
        QVERIFY(MapProjection::sameView(w.map->camera(), sampled)
                || std::abs(w.map->camera().scale / sampled.scale - 1.0) < 1e-6);
        // position() is the top left corner, so half the size is added to reach the point that
        // marks the place.
        const QPointF pinCentre = pin->position() + QPointF(pin->width() / 2, pin->height() / 2);
        QVERIFY(QLineF(pinCentre, w.map->pixelFor(kMunich)).length() < 1e-6);
    }
    // The frames above and these 300 ms must together reach the 0.5 s duration, so the 15 frames
    // have to cover at least 0.2 s. A frame rate above 75 would need more frames or a longer step
    // here.
    w.scheduler.advance(300ms);
    QVERIFY(!w.map->isAnimating());
    QCOMPARE(w.map->camera(), MapProjection::fit(europe, QSizeF(kHd)));
    QTRY_VERIFY_WITH_TIMEOUT(w.map->isBaseMapReady(), 10000);
    // A finished animation must not leave a frame callback scheduled, or the map would keep waking
    // up while idle.
    QCOMPARE(w.scheduler.pendingCount(), 0);
}

void MapItemTest::regionSetBeforeTheSizeFitsOnceSized()
{
    // Set up by hand because MapWindow gives the map its size at once, while this test needs the
    // region to arrive first.
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    QQuickWindow window;
    window.resize(800, 600);
    auto *map = new MapItem(window.contentItem());
    map->setTiming(scheduler, clock);
    window.show();
    const MapRegion alps{{46.8, 9.5}, 2.0, 3.5};
    map->setRegion(alps);
    map->setSize(QSizeF(800, 600));
    QCOMPARE(map->camera(), MapProjection::fit(alps, QSizeF(800, 600)));
    QTRY_VERIFY_WITH_TIMEOUT(map->isBaseMapReady(), 10000);
    // The new size must be fitted from the stored region, not from the old camera. At 800 wide the
    // height limits the scale, to about 205 pixels per degree of longitude; at 400 the width does,
    // at about 114.
    map->setSize(QSizeF(400, 600));
    QVERIFY(!map->isBaseMapReady());
    QCOMPARE(map->camera(), MapProjection::fit(alps, QSizeF(400, 600)));
    QTRY_VERIFY_WITH_TIMEOUT(map->isBaseMapReady(), 10000);
}

// A pin added once the base map is drawn has it drawn again without the name under the pin; the
// old picture stays on screen meanwhile and the map does not count as ready.
void MapItemTest::placeNamesMakeWayForAPinAddedLater()
{
    MapWindow w;
    w.map->setRegion(MapRegion{{50.3, 12.5}, 7.0, 7.0});
    QTRY_VERIFY_WITH_TIMEOUT(w.map->isBaseMapReady(), 10000);
    const QPoint berlin = w.map->pixelFor(kBerlin).toPoint();
    // Right of the pin's half width, where the name runs.
    const QRect name(berlin + QPoint(15, -10), QSize(60, 20));
    // Proves that the name is drawn there to begin with; without this the zero at the end would
    // also pass on a map without names.
    QVERIFY(test::darkPixelsIn(w.window.grabWindow(), name) > 20);

    w.addPin(kBerlin, kRed);
    QVERIFY(!w.map->isBaseMapReady());
    QTRY_VERIFY_WITH_TIMEOUT(w.map->isBaseMapReady(), 10000);
    QCOMPARE(test::darkPixelsIn(w.window.grabWindow(), name), 0);
}

TAVRINO_GUI_TEST_MAIN(MapItemTest)
#include "tst_mapitem.moc"
