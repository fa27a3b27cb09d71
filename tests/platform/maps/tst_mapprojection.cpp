// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/MapCameraAnimation.h"
#include "platform/maps/MapProjection.h"
#include "support/TestEnvironment.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace tavrino;

namespace {
// Ordered comparisons with NaN are false, so a simple range check can let it through. The rows
// using it make sure that it is replaced or left out instead of reaching the pixels.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The height is the smaller side, which is why the whole world fits at a scale of 1080 here and
// not 1920.
const QSizeF kHd(1920, 1080);
} // namespace

// The cameras here use world units: x runs from 0 at longitude -180 to 1 at 180, y from 0 at the
// northern edge to 1 at the southern, and the scale is the width of the world in pixels. A pixel
// is the distance from the camera centre times the scale, plus half the viewport. The tests check
// projection and fitting with known numbers, then wrapping at the date line, invalid input and the
// animation between two cameras.
class MapProjectionTest : public QObject
{
    Q_OBJECT

private slots:
    void projectsKnownCoordinates_data();
    void projectsKnownCoordinates();
    void fitShowsTheWholeRegion_data();
    void fitShowsTheWholeRegion();
    void regionAcrossTheDateLineFitsTheShortWay_data();
    void regionAcrossTheDateLineFitsTheShortWay();
    void degenerateRegionsAreClamped_data();
    void degenerateRegionsAreClamped();
    void pathLegsTakeTheShortWay_data();
    void pathLegsTakeTheShortWay();
    void unwrapsLongitudes_data();
    void unwrapsLongitudes();
    void animationEasesBetweenCameras();
    void animationCrossesTheDateLineTheShortWay();
};

void MapProjectionTest::projectsKnownCoordinates_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QPointF>("pixel");

    // The whole world in a 256 px square: the usual zoom-0 tile pixels.
    QTest::newRow("null island") << 0.0 << 0.0 << QPointF(128, 128);
    // Traced for x: (13.405 + 180) / 360 = 0.537236 of the world's width, times 256 gives
    // 137.53244.
    QTest::newRow("Berlin") << 52.52 << 13.405 << QPointF(137.53244, 83.95652);
    QTest::newRow("Munich") << 48.1374 << 11.5755 << QPointF(136.23147, 88.84308);
    QTest::newRow("Sydney") << -33.8688 << 151.2093 << QPointF(235.52661, 153.62362);
    // Just short of -180, because -180 itself is equally far from the camera centre in both
    // directions and could land on either edge.
    QTest::newRow("north-west corner") << MapProjection::kMaxLatitude << -179.9999999 << QPointF(0, 0);
    // Mercator height grows without limit towards the pole, so the latitude has to be cut to
    // kMaxLatitude before projecting; that latitude is the edge of the square.
    QTest::newRow("pole clamps to the top edge") << 90.0 << 0.0 << QPointF(128, 0);
    QTest::newRow("south pole clamps to the bottom edge") << -90.0 << 0.0 << QPointF(128, 256);
    QTest::newRow("unwrapped longitude lands on the nearest copy") << 0.0 << 360.0 << QPointF(128, 128);
}

void MapProjectionTest::projectsKnownCoordinates()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(QPointF, pixel);
    // Scale and viewport are both 256 and the camera is at the world's centre, so world units
    // times 256 are the pixels.
    const QPointF p = MapProjection::project(GeoCoordinate{latitude, longitude}, MapCamera{0.5, 0.5, 256.0},
                                             QSizeF(256, 256));
    QVERIFY2(std::abs(p.x() - pixel.x()) < 1e-4 && std::abs(p.y() - pixel.y()) < 1e-4,
             qPrintable(QString::asprintf("got (%.5f, %.5f)", p.x(), p.y())));
}

void MapProjectionTest::fitShowsTheWholeRegion_data()
{
    QTest::addColumn<MapRegion>("region");
    QTest::addColumn<QSizeF>("viewport");
    QTest::addColumn<double>("scale");

    // 90 degrees are a quarter of the world's width, and 1000 / 0.25 = 4000. The one degree of
    // latitude would allow a far larger scale, and the smaller of the two wins.
    QTest::newRow("wide region: the width decides") << MapRegion{{0, 0}, 1, 90} << QSizeF(1000, 500) << 4000.0;
    // 90 degrees of latitude around the equator are 2 * 0.1402744 world units of Mercator height.
    QTest::newRow("tall region: the height decides") << MapRegion{{0, 0}, 90, 1} << QSizeF(1000, 500) << 1782.2212;
    // The world is one unit in both directions, so the limits are 1920 and 1080, and the height
    // decides.
    QTest::newRow("whole world in full HD") << MapRegion{{0, 0}, MapProjection::kMaxLatitudeSpan, 360} << kHd << 1080.0;
    // 15.01 degrees square around the midpoint of points 10 degrees of latitude and 2 of
    // longitude apart, as a route slide frames them.
    QTest::newRow("route slide square span") << MapRegion{{50, 10}, 15.01, 15.01} << kHd << 1080.0 / 0.07075574;
}

void MapProjectionTest::fitShowsTheWholeRegion()
{
    QFETCH(MapRegion, region);
    QFETCH(QSizeF, viewport);
    QFETCH(double, scale);
    const MapCamera camera = MapProjection::fit(region, viewport);
    // A relative tolerance, since the expected scales differ widely in size and some are rounded.
    QVERIFY2(std::abs(camera.scale / scale - 1.0) < 1e-5, qPrintable(QString::asprintf("scale %.4f", camera.scale)));
    // The region's centre stays in the middle although Mercator stretches the half nearer the
    // pole. The scale must therefore fit twice the taller half: for the route slide the northern
    // half is about 0.0354 units and the southern 0.0302, and the expected 0.07075574 is double
    // the first.
    const QPointF centre = MapProjection::project(region.center, camera, viewport);
    QVERIFY(std::abs(centre.x() - viewport.width() / 2) < 1e-6 && std::abs(centre.y() - viewport.height() / 2) < 1e-6);
    // Every corner of the region lies inside the viewport.
    for (double dLat : {-0.5, 0.5}) {
        for (double dLon : {-0.5, 0.5}) {
            // The longitude span is shortened a little because the corners of a region 360 degrees
            // wide lie exactly half a turn from the centre, where rounding could move them to the
            // opposite edge.
            const QPointF corner = MapProjection::project(
                GeoCoordinate{region.center.latitude + dLat * region.latitudeDelta,
                              region.center.longitude + dLon * region.longitudeDelta * 0.999999},
                camera, viewport);
            // Corners that decide the scale lie right on the viewport's edge, so a small margin
            // absorbs rounding.
            QVERIFY2(QRectF(QPointF(0, 0), viewport).adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(corner),
                     qPrintable(QString::asprintf("corner at (%.3f, %.3f)", corner.x(), corner.y())));
        }
    }
}

void MapProjectionTest::regionAcrossTheDateLineFitsTheShortWay_data()
{
    QTest::addColumn<double>("centerLongitude");

    // This row and the next name the same meridian in two ways, and both must give a usable view.
    QTest::newRow("centred on 180") << 180.0;
    QTest::newRow("centred on -180") << -180.0;
    QTest::newRow("centred just west of it") << 179.0;
    QTest::newRow("centred just east of it") << -179.0;
}

void MapProjectionTest::regionAcrossTheDateLineFitsTheShortWay()
{
    QFETCH(double, centerLongitude);
    const MapRegion region{{-16.0, centerLongitude}, 10.0, 20.0};
    const MapCamera camera = MapProjection::fit(region, kHd);
    // Two places inside the region, 18 degrees apart across the date line, given as the
    // longitudes a photo would carry (within -180..180).
    const auto wrapped = [](double longitude) { return MapProjection::unwrapLongitude(longitude, 0.0); };
    // For a centre of 179 the places are at 170 and 188, and the second is passed as -172. The
    // projection has to bring it back next to the camera.
    const QPointF west = MapProjection::project(GeoCoordinate{-16.0, wrapped(centerLongitude - 9.0)}, camera, kHd);
    const QPointF east = MapProjection::project(GeoCoordinate{-16.0, wrapped(centerLongitude + 9.0)}, camera, kHd);
    // The width decides here: 1920 pixels for 20 degrees are 96 per degree. The western place is
    // then expected at 960 - 9 * 96 = 96 and the eastern one at 1824.
    const double pixelsPerDegree = camera.scale / 360.0;
    QCOMPARE_LE(std::abs(east.x() - west.x() - 18.0 * pixelsPerDegree), 1e-6);
    // The distance alone would also be right if both places were shifted by a whole world, so one
    // of them is checked against its absolute position.
    QVERIFY(std::abs(west.x() - (960.0 - 9.0 * pixelsPerDegree)) < 1e-6);
    QVERIFY(west.x() > 0.0 && east.x() < kHd.width());
}

void MapProjectionTest::degenerateRegionsAreClamped_data()
{
    QTest::addColumn<MapRegion>("region");
    QTest::addColumn<MapRegion>("clamped");

    const double minSpan = MapProjection::kMinSpan;
    const double maxLat = MapProjection::kMaxLatitude;
    // A span of zero would make the scale infinite, so a single place gets the smallest allowed
    // span.
    QTest::newRow("single point") << MapRegion{{52.5, 13.4}, 0, 0} << MapRegion{{52.5, 13.4}, minSpan, minSpan};
    QTest::newRow("negative spans") << MapRegion{{1, 2}, -5, -1} << MapRegion{{1, 2}, minSpan, minSpan};
    // An infinite span becomes the smallest one, not the largest: a value that is not finite is
    // treated as missing rather than as very big.
    QTest::newRow("not a number") << MapRegion{{kNaN, kNaN}, kNaN, kInf} << MapRegion{{0, 0}, minSpan, minSpan};
    // Only the centre is moved. The span stays 1 even though half of it now reaches beyond the
    // edge of the map.
    QTest::newRow("pole") << MapRegion{{90, 0}, 1, 1} << MapRegion{{maxLat, 0}, 1, 1};
    QTest::newRow("south pole") << MapRegion{{-90, 0}, 1, 1} << MapRegion{{-maxLat, 0}, 1, 1};
    // The two limits differ because the map ends at kMaxLatitude to the north and south, while
    // longitude covers the full circle.
    QTest::newRow("larger than the world") << MapRegion{{0, 0}, 400, 800} << MapRegion{{0, 0}, 2 * maxLat, 360};
    QTest::newRow("longitude beyond 180") << MapRegion{{0, 190}, 1, 1} << MapRegion{{0, -170}, 1, 1};
    // Longitudes are kept from -180 up to but not including 180, so the meridian has one spelling.
    QTest::newRow("longitude 180 becomes -180") << MapRegion{{0, 180}, 1, 1} << MapRegion{{0, -180}, 1, 1};
}

void MapProjectionTest::degenerateRegionsAreClamped()
{
    QFETCH(MapRegion, region);
    QFETCH(MapRegion, clamped);
    const MapRegion result = MapProjection::clamped(region);
    QCOMPARE(result.center.latitude, clamped.center.latitude);
    QCOMPARE(result.center.longitude, clamped.center.longitude);
    QCOMPARE(result.latitudeDelta, clamped.latitudeDelta);
    QCOMPARE(result.longitudeDelta, clamped.longitudeDelta);
    // Gets the raw region, not the clamped one, so fit() has to cope with such input by itself.
    const MapCamera camera = MapProjection::fit(region, kHd);
    QVERIFY(std::isfinite(camera.centerX) && std::isfinite(camera.centerY));
    // The largest region is the whole world, which fits the 1080 pixel height at a scale of 1080.
    // Smaller spans can only raise the scale.
    QVERIFY(std::isfinite(camera.scale) && camera.scale >= 1080.0 - 1e-6);
}

void MapProjectionTest::pathLegsTakeTheShortWay_data()
{
    QTest::addColumn<QList<GeoCoordinate>>("path");
    QTest::addColumn<double>("cameraLongitude");
    QTest::addColumn<QList<double>>("degreesEastOfFirst");

    // From 178 on to 188.2, the same meridian as -171.8, is 10.2 degrees east; the other way round
    // would be 349.8 degrees west.
    QTest::newRow("eastward across 180") << QList<GeoCoordinate>{{-17.7, 178.0}, {-13.8, -171.8}} << 180.0
                                         << QList<double>{0.0, 10.2};
    QTest::newRow("westward across 180") << QList<GeoCoordinate>{{-13.8, -171.8}, {-17.7, 178.0}} << -175.0
                                         << QList<double>{0.0, -10.2};
    // Each leg is unwrapped against the point before it, not against the camera. From 120 to -120
    // the short way leads to 240, and from there 0 becomes 360, so the path ends one world to the
    // right of its start.
    QTest::newRow("around the globe in short legs")
        << QList<GeoCoordinate>{{0, 0}, {0, 120}, {0, -120}, {0, 0}} << 0.0 << QList<double>{0, 120, 240, 360};
    // NaN, latitude 95 and the infinite longitude are dropped without ending the path, so the leg
    // runs straight from 0 to 20.
    QTest::newRow("invalid points left out")
        << QList<GeoCoordinate>{{0, 0}, {kNaN, 10}, {0, 20}, {95, 30}, {0, kInf}} << 0.0 << QList<double>{0, 20};
    QTest::newRow("plain leg") << QList<GeoCoordinate>{{52.52, 13.405}, {48.1374, 11.5755}} << 12.0
                               << QList<double>{0.0, -1.8295};
}

void MapProjectionTest::pathLegsTakeTheShortWay()
{
    QFETCH(QList<GeoCoordinate>, path);
    QFETCH(double, cameraLongitude);
    QFETCH(QList<double>, degreesEastOfFirst);
    const MapCamera camera = MapProjection::fit(MapRegion{{0, cameraLongitude}, 30, 30}, kHd);
    const QPolygonF pixels = MapProjection::projectPath(path, camera, kHd);
    // Checked before the loop, which uses one index for both lists.
    QCOMPARE(pixels.size(), degreesEastOfFirst.size());
    for (qsizetype i = 0; i < pixels.size(); ++i) {
        // Subtracting the first point removes the camera's position, and dividing by the scale
        // turns pixels back into degrees, so the expected values do not depend on the view.
        const double degrees = (pixels[i].x() - pixels[0].x()) / camera.scale * 360.0;
        QVERIFY2(std::abs(degrees - degreesEastOfFirst[i]) < 1e-6,
                 qPrintable(QString::asprintf("point %d: %.4f", int(i), degrees)));
    }
}

void MapProjectionTest::unwrapsLongitudes_data()
{
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("reference");
    QTest::addColumn<double>("unwrapped");

    QTest::newRow("already near") << 10.0 << 0.0 << 10.0;
    // -170 is 345 degrees from the reference 175, but a turn further, at 190, it is only 15 away.
    QTest::newRow("across 180 eastward") << -170.0 << 175.0 << 190.0;
    QTest::newRow("across 180 westward") << 170.0 << -175.0 << -190.0;
    // More than one turn may have to be removed: 725 - 2 * 360 = 5.
    QTest::newRow("several turns") << 725.0 << 0.0 << 5.0;
}

void MapProjectionTest::unwrapsLongitudes()
{
    QFETCH(double, longitude);
    QFETCH(double, reference);
    QFETCH(double, unwrapped);
    QCOMPARE(MapProjection::unwrapLongitude(longitude, reference), unwrapped);
}

void MapProjectionTest::animationEasesBetweenCameras()
{
    const MapCamera from{0.3, 0.4, 1000.0};
    const MapCamera to{0.5, 0.2, 16000.0};
    const MapCameraAnimation animation(from, to, 0.5);
    QCOMPARE(animation.sample(0.0), from);
    QCOMPARE(animation.sample(0.5), to);
    // Times past the end hold the target instead of running on beyond it.
    QCOMPARE(animation.sample(7.0), to);
    const MapCamera middle = animation.sample(0.25);
    // Half of the 0.5 s has passed, and the easing is at one half there, so the centre is the
    // plain average of both ends.
    QVERIFY(std::abs(middle.centerX - 0.4) < 1e-9 && std::abs(middle.centerY - 0.3) < 1e-9);
    // Zooming in by 16 passes 4 at half time: even steps on a logarithmic scale.
    QVERIFY(std::abs(middle.scale - 4000.0) < 1e-6);
    // Slow at both ends and symmetric.
    const MapCamera early = animation.sampleAt(0.25);
    // sampleAt() takes a share of the whole animation, while sample() takes seconds: sample(0.25)
    // above is the middle of this 0.5 s animation, but sampleAt(0.25) is only a quarter of the way
    // in.
    const MapCamera late = animation.sampleAt(0.75);
    // Steady motion would have covered exactly a quarter of the 0.2 by now and be at 0.35; easing
    // in must be behind that.
    QVERIFY(early.centerX - from.centerX < 0.25 * (to.centerX - from.centerX));
    QVERIFY(std::abs((early.centerX - from.centerX) - (to.centerX - late.centerX)) < 1e-9);
    // The end time itself already counts as finished.
    QVERIFY(animation.isFinished(0.5) && !animation.isFinished(0.49));
    // A duration that is not a number acts like none at all: the first sample is already the
    // target, not a camera full of NaN.
    QCOMPARE(MapCameraAnimation(from, to, kNaN).sample(0.0), to);
}

void MapProjectionTest::animationCrossesTheDateLineTheShortWay()
{
    // The short way runs from 0.98 up to 1.02, which is 0.02 on the next copy of the world. Its
    // middle is 1.0; the long way back would pass 0.5.
    const MapCameraAnimation animation(MapCamera{0.98, 0.5, 5000.0}, MapCamera{0.02, 0.5, 5000.0}, 1.0);
    const MapCamera middle = animation.sample(0.5);
    QVERIFY2(std::abs(middle.centerX - 1.0) < 1e-9, qPrintable(QString::asprintf("%.4f", middle.centerX)));
    // The final centre may lie outside 0..1 after crossing the edge, so it is normalized before it
    // is compared.
    QCOMPARE(MapProjection::normalized(animation.sample(1.0)).centerX, 0.02);
}

TAVRINO_TEST_MAIN(MapProjectionTest)
#include "tst_mapprojection.moc"
