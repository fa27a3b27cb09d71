// SPDX-License-Identifier: GPL-3.0-or-later
#include "MapSlideHarness.h"
#include "app/frame/AppFont.h"
#include "platform/maps/MapItem.h"
#include "platform/maps/MapPin.h"
#include "platform/maps/MapPolyline.h"
#include "player/MapRouteSlide.h"
#include "support/TestEnvironment.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <cmath>

// Tests the route slide at three levels: its static calculations for text, line and region, the
// slide object over fake services, and the QML view. The slide tests share one pattern: a harness
// supplies a fake clock, scheduler and geocoder, a slide is started on them, and the test advances
// the scheduler to the moment it wants to check. The view tests pass the same route data as QML
// properties and look items up by name. The plugin import links the statically built QML module
// into the test.
Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrino;

namespace {

// Latitude comes first, then longitude. The trail pins are QPointF values in the opposite order,
// with the longitude as x.
const GeoCoordinate kBerlin{52.52, 13.405};
const GeoCoordinate kMunich{48.1374, 11.5755};
const GeoCoordinate kHamburg{53.5511, 9.9937};
const GeoCoordinate kCologne{50.9375, 6.9603};

bool near(double a, double b, double tolerance = 1e-9)
{
    return std::abs(a - b) <= tolerance;
}

// Compares size and weight only, so another family still counts as the same style. Both size units
// are checked because QFont reports -1 for the one not set.
bool sameStyle(const QFont &a, const QFont &b)
{
    return a.pointSizeF() == b.pointSizeF() && a.pixelSize() == b.pixelSize() && a.weight() == b.weight();
}

QFont fontOf(const QQuickItem *text)
{
    return text->property("font").value<QFont>();
}

// The previous places must not include the origin, as the slide adds it to the end of the trail
// itself. The default distance serves tests that do not check it.
MapRouteData route(GeoCoordinate from, GeoCoordinate to, QList<GeoCoordinate> previous = {}, double km = 504.3)
{
    MapRouteData data;
    data.from = from;
    data.to = to;
    data.distanceKm = km;
    data.allPreviousPoints = std::move(previous);
    return data;
}

// A route slide over the harness's services, started at the fake clock's time now.
std::unique_ptr<MapRouteSlide> startedSlide(test::MapSlideHarness &harness, const MapRouteData &data,
                                            double slideDuration)
{
    // Services, data and duration are set before start(), which works from them. The slide gets a
    // pointer to the harness's services, so the harness must outlive it; declaring the harness
    // first in a test ensures that.
    auto slide = std::make_unique<MapRouteSlide>();
    slide->setServices(&harness.services);
    slide->setRouteData(data);
    slide->setSlideDuration(slideDuration);
    slide->start();
    return slide;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for its
// namesake, which then runs once per row.
class MapRouteSlideTest : public QObject
{
    Q_OBJECT

private slots:
    void formatsDistance_data();
    void formatsDistance();
    void interpolatesTheRouteLine_data();
    void interpolatesTheRouteLine();
    void routeLineTakesTheShortWayAcrossTheDateLine();
    void framesBothPlaces_data();
    void framesBothPlaces();
    void revealsPinThenLine_data();
    void revealsPinThenLine();
    void trailFollowsThePreviousPlaces();
    void placeNameArrivesOrStaysAbsent();
    void goingAwayWithdrawsTheLookup();
    void viewShowsFirstRouteWithoutTrail();
    void viewShowsTrailAndSwitchesCardFont();
};

void MapRouteSlideTest::formatsDistance_data()
{
    QTest::addColumn<double>("km");
    QTest::addColumn<QString>("text");

    QTest::newRow("metres") << 0.4 << u"400 m"_s;
    QTest::newRow("kilometres, one decimal") << 12.34 << u"12.3 km"_s;
    QTest::newRow("exactly one kilometre") << 1.0 << u"1.0 km"_s;
    // The unit is chosen from the unrounded distance: 0.9996 km is below 1, so it becomes 999.6 m
    // and rounds to 1000 m, not to 1.0 km.
    QTest::newRow("just under a kilometre stays in metres") << 0.9996 << u"1000 m"_s;
    QTest::newRow("nothing") << 0.0 << u"0 m"_s;
}

void MapRouteSlideTest::formatsDistance()
{
    QFETCH(double, km);
    QFETCH(QString, text);
    // The German locale of the test process must not turn the full stop into a comma.
    QCOMPARE(MapRouteSlide::formatDistance(km), text);
}

void MapRouteSlideTest::interpolatesTheRouteLine_data()
{
    QTest::addColumn<double>("progress");
    QTest::addColumn<int>("points");

    // The route is cut into 50 steps, and only completed steps add a point after the origin. The
    // count is the whole part of progress x 50, plus 1: 0.299 gives 14.95, cut to 14, hence 15
    // points.
    QTest::newRow("not started") << 0.0 << 1;
    QTest::newRow("below one step") << 0.019 << 1;
    QTest::newRow("one step") << 0.02 << 2;
    QTest::newRow("truncated, not rounded") << 0.299 << 15;
    QTest::newRow("half") << 0.5 << 26;
    QTest::newRow("complete") << 1.0 << 51;
}

void MapRouteSlideTest::interpolatesTheRouteLine()
{
    QFETCH(double, progress);
    QFETCH(int, points);
    const GeoCoordinate from{10.0, 20.0};
    const GeoCoordinate to{20.0, 0.0};

    const QList<GeoCoordinate> line = MapRouteSlide::interpolatedRoutePoints(from, to, progress);

    QCOMPARE(line.size(), points);
    QCOMPARE(line.first(), from);
    // Points lie at fixed fiftieths of the whole route, whatever the progress, so a growing line
    // keeps its earlier points. Point 14 is at latitude 12.8, longitude 14.4.
    for (int i = 0; i < line.size(); ++i) {
        QVERIFY(near(line[i].latitude, 10.0 + 10.0 * i / 50.0));
        QVERIFY(near(line[i].longitude, 20.0 - 20.0 * i / 50.0));
    }
    if (points == 51)
        QCOMPARE(line.last(), to);
}

void MapRouteSlideTest::routeLineTakesTheShortWayAcrossTheDateLine()
{
    // From 178 to -170.7 is 11.3 degrees eastwards across the 180th meridian, but 348.7 degrees
    // the other way. A line taking the long way would pass through longitude 0 and fail the check
    // in the loop.
    const GeoCoordinate from{-17.7, 178.0};
    const GeoCoordinate to{-14.3, -170.7};

    const QList<GeoCoordinate> line = MapRouteSlide::interpolatedRoutePoints(from, to, 1.0);

    QCOMPARE(line.size(), 51);
    QCOMPARE(line.last(), to);
    for (const GeoCoordinate &point : line) {
        QVERIFY(point.isValid());
        QVERIFY2(std::abs(point.longitude) >= 170.0, qPrintable(QString::number(point.longitude)));
    }
}

void MapRouteSlideTest::framesBothPlaces_data()
{
    QTest::addColumn<GeoCoordinate>("from");
    QTest::addColumn<GeoCoordinate>("to");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("span");

    // The span is one and a half times the larger difference plus 0.01 degrees: 10 x 1.5 + 0.01 =
    // 15.01. The 0.01 keeps the region from shrinking to nothing when both places are the same.
    QTest::newRow("10 by 2 degrees") << GeoCoordinate{40.0, 10.0} << GeoCoordinate{50.0, 12.0} << 45.0 << 11.0 << 15.01;
    QTest::newRow("wider than high") << GeoCoordinate{0.0, -3.0} << GeoCoordinate{1.0, 3.0} << 0.5 << 0.0 << 9.01;
    QTest::newRow("same place") << kBerlin << kBerlin << kBerlin.latitude << kBerlin.longitude << 0.01;
    // The longitudes differ by 4 degrees the short way, so the span is 4 x 1.5 + 0.01 = 6.01. The
    // centre must be -180; +180 would fail although it is the same meridian.
    QTest::newRow("across the 180th meridian")
        << GeoCoordinate{-17.7, 178.0} << GeoCoordinate{-14.3, -178.0} << -16.0 << -180.0 << 6.01;
    // The latitudes are first limited to 85.05 degrees north and south, which makes the difference
    // 170.1 instead of 178 and the span 170.1 x 1.5 + 0.01 = 255.16. The latitude delta is then
    // capped at 170.1, while the longitude delta keeps the full span.
    QTest::newRow("latitudes kept within the map")
        << GeoCoordinate{89.0, 0.0} << GeoCoordinate{-89.0, 0.0} << 0.0 << 0.0 << 255.16;
    QTest::newRow("span kept within the world")
        << GeoCoordinate{0.0, -100.0} << GeoCoordinate{0.0, 79.0} << 0.0 << -10.5 << 268.51;
}

void MapRouteSlideTest::framesBothPlaces()
{
    QFETCH(GeoCoordinate, from);
    QFETCH(GeoCoordinate, to);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, span);

    const MapRegion region = MapRouteSlide::initialRegion(from, to);

    QVERIFY2(near(region.center.latitude, latitude, 1e-6), qPrintable(QString::number(region.center.latitude)));
    QVERIFY2(near(region.center.longitude, longitude, 1e-6), qPrintable(QString::number(region.center.longitude)));
    QVERIFY(near(region.latitudeDelta, std::min(span, 170.1), 1e-6));
    QVERIFY(near(region.longitudeDelta, span, 1e-6));
}

void MapRouteSlideTest::revealsPinThenLine_data()
{
    QTest::addColumn<double>("slideDuration");
    QTest::addColumn<double>("pinAt");
    QTest::addColumn<double>("lineFrom");
    QTest::addColumn<double>("lineFor");

    // From 5 s on the pin and the line start keep fixed times. Shorter slides scale them by
    // duration / 5: at 3 s the factor is 0.6, so 0.7 becomes 0.42 and 1.2 becomes 0.72.
    QTest::newRow("5 s") << 5.0 << 0.7 << 1.2 << 3.0;
    QTest::newRow("8 s") << 8.0 << 0.7 << 1.2 << 4.8;
    QTest::newRow("short slide scales") << 3.0 << 0.42 << 0.72 << 1.8;
    QTest::newRow("1 s") << 1.0 << 0.14 << 0.24 << 0.6;
}

void MapRouteSlideTest::revealsPinThenLine()
{
    QFETCH(double, slideDuration);
    QFETCH(double, pinAt);
    QFETCH(double, lineFrom);
    QFETCH(double, lineFor);
    test::MapSlideHarness harness;
    const auto slide = startedSlide(harness, route(kBerlin, kMunich), slideDuration);
    const Duration start = harness.clock.monotonicNow();
    // Moves the time to `elapsed` seconds after the start and samples the slide there.
    const auto at = [&](double elapsed) {
        // Advances by the difference between the wanted time and the time already passed, so the
        // steps below can be written as times since the start.
        harness.scheduler.advance(seconds(elapsed) - (harness.clock.monotonicNow() - start));
        slide->sample();
    };

    QVERIFY(slide->isAnimating());
    at(pinAt - 0.01);
    QCOMPARE(slide->destinationPinScale(), 0.0);
    QCOMPARE(slide->destinationPinDisplayScale(), 0.0);
    QCOMPARE(slide->animationProgress(), 0.0);
    at(pinAt);
    // This scale jumps from 0 to 1 at once. The display scale is the animated value that follows
    // it, so a moment later it is only required to be above 0.
    QCOMPARE(slide->destinationPinScale(), 1.0);
    at(pinAt + 0.1);
    QVERIFY(slide->destinationPinDisplayScale() > 0.0);
    at(lineFrom - 0.001);
    QCOMPARE(slide->animationProgress(), 0.0);
    QCOMPARE(slide->routePath().size(), 1);
    at(lineFrom + lineFor / 2);
    QVERIFY(near(slide->animationProgress(), 0.5, 1e-3));
    // The route is complete before the slide leaves.
    at(lineFrom + lineFor + 0.001);
    QCOMPARE(slide->animationProgress(), 1.0);
    QCOMPARE(slide->routePath().size(), 51);
    QVERIFY(lineFrom + lineFor < slideDuration);
    harness.scheduler.runUntilIdle();
    QVERIFY(!slide->isAnimating());
    QCOMPARE(slide->destinationPinDisplayScale(), 1.0);
}

void MapRouteSlideTest::trailFollowsThePreviousPlaces()
{
    test::MapSlideHarness harness;
    const auto first = startedSlide(harness, route(kBerlin, kMunich), 5.0);
    const auto later = startedSlide(harness, route(kCologne, kMunich, {kHamburg, kBerlin}), 5.0);

    QVERIFY(!first->hasTrail());
    QVERIFY(first->trailPath().isEmpty());
    QVERIFY(first->trailPins().isEmpty());
    QVERIFY(later->hasTrail());
    // The pins mark the previous places only. The path has one point more, the slide's own origin
    // at its end, which joins the trail to the new route.
    QCOMPARE(
        later->trailPins(),
        (QVariantList{QPointF(kHamburg.longitude, kHamburg.latitude), QPointF(kBerlin.longitude, kBerlin.latitude)}));
    const QVariantList path = later->trailPath();
    QCOMPARE(path.size(), 3);
    QCOMPARE(path.last().toMap().value(u"latitude"_s).toDouble(), kCologne.latitude);
    QCOMPARE(path.last().toMap().value(u"longitude"_s).toDouble(), kCologne.longitude);
}

void MapRouteSlideTest::placeNameArrivesOrStaysAbsent()
{
    test::MapSlideHarness harness;
    harness.geocoder.setLatency(300ms);
    harness.geocoder.setAnswer(kMunich, ReverseGeocoding::Result::found(u"München, Bayern"_s));
    const auto named = startedSlide(harness, route(kBerlin, kMunich), 5.0);
    const auto unnamed = startedSlide(harness, route(kBerlin, kHamburg), 5.0);
    QSignalSpy nameChanged(named.get(), &MapRouteSlide::placeNameChanged);

    // Runs only the work due now. The answer takes 300 ms, so no name may be there yet, and the
    // signal spy cannot have missed it.
    harness.scheduler.runDue();
    QVERIFY(!named->hasPlaceName());
    harness.scheduler.runUntilIdle();

    QCOMPARE(named->placeName(), std::optional<QString>(u"München, Bayern"_s));
    QCOMPARE(nameChanged.size(), 1);
    QVERIFY(!unnamed->hasPlaceName());
    QCOMPARE(harness.geocoder.calls().size(), 2);
    QCOMPARE(harness.geocoder.calls().first().coordinate, kMunich);
}

void MapRouteSlideTest::goingAwayWithdrawsTheLookup()
{
    test::MapSlideHarness harness;
    harness.geocoder.setLatency(300ms);
    harness.geocoder.setDefaultAnswer(ReverseGeocoding::Result::found(u"Irgendwo"_s));
    const auto busy = startedSlide(harness, route(kBerlin, kHamburg), 5.0);
    auto leaving = startedSlide(harness, route(kBerlin, kMunich), 5.0);

    // The slide is destroyed before the scheduler runs, so its lookup must be dropped with it. The
    // default answer fits any coordinate, so a surviving lookup would show in the call count.
    leaving.reset();
    harness.scheduler.runUntilIdle();

    // Only the lookup of the slide still on screen was made.
    QCOMPARE(harness.geocoder.calls().size(), 1);
    QCOMPARE(harness.geocoder.calls().first().coordinate, kHamburg);
    QVERIFY(busy->hasPlaceName());
}

void MapRouteSlideTest::viewShowsFirstRouteWithoutTrail()
{
    test::MapSlideHarness harness;
    harness.geocoder.setLatency(1s);
    harness.geocoder.setDefaultAnswer(ReverseGeocoding::Result::found(u"München, Bayern"_s));
    QVERIFY(harness.load(u"MapRouteSlideView.qml"_s,
                         {{u"routeData"_s, QVariant::fromValue(route(kBerlin, kMunich))}, {u"slideDuration"_s, 5.0}}));

    auto *map = harness.find<MapItem>("routeMap");
    QVERIFY(map);
    QVERIFY(!map->isEnabled());
    QVERIFY(!harness.find("trailLine")->isVisible());
    QVERIFY(harness.findAll<MapPin>("trailPin").isEmpty());
    auto *origin = harness.find<MapPin>("originPin");
    QVERIFY(origin && origin->isVisible());
    QCOMPARE(origin->coordinate(), kBerlin);
    auto *destination = harness.find<MapPin>("destinationPin");
    QCOMPARE(destination->coordinate(), kMunich);
    QCOMPARE(destination->color(), QColor(0xff, 0x3b, 0x30));
    QCOMPARE(destination->scale(), 0.0);
    auto *line = harness.find<MapPolyline>("routeLine");
    QCOMPARE(line->path().size(), 1);
    QCOMPARE(line->color(), QColor(0x00, 0x7a, 0xff));
    QCOMPARE(line->lineWidth(), 5.0);
    QTRY_VERIFY(map->isBaseMapReady());
    harness.saveScreenshot(u"map-route-slide-start"_s);

    // Five seconds cover the whole slide: the line ends at 1.2 + 3.0 = 4.2 s and the name arrives
    // after 1 s.
    harness.advance(5s);
    QTRY_COMPARE(destination->scale(), 1.0);
    QCOMPARE(line->path().size(), 51);
    QCOMPARE(line->path().last(), kMunich);
    QTRY_VERIFY(harness.find("placeNameText")->isVisible());
    QTRY_VERIFY(map->isBaseMapReady());
    harness.saveScreenshot(u"map-route-slide-end"_s);
}

void MapRouteSlideTest::viewShowsTrailAndSwitchesCardFont()
{
    test::MapSlideHarness harness;
    harness.geocoder.setLatency(1s);
    harness.geocoder.setAnswer(kMunich, ReverseGeocoding::Result::found(u"München, Bayern"_s));
    const MapRouteData data = route(kCologne, kMunich, {kHamburg, kBerlin}, 456.0);
    QVERIFY(harness.load(u"MapRouteSlideView.qml"_s,
                         {{u"routeData"_s, QVariant::fromValue(data)}, {u"slideDuration"_s, 5.0}}));

    auto *trail = harness.find<MapPolyline>("trailLine");
    QVERIFY(trail->isVisible());
    QCOMPARE(trail->path(), (QList<GeoCoordinate>{kHamburg, kBerlin, kCologne}));
    QCOMPARE(trail->lineWidth(), 3.0);
    QCOMPARE(harness.findAll<MapPin>("trailPin").size(), 2);
    QCOMPARE(harness.find<MapPin>("originPin")->color(), trail->color());

    auto *name = harness.find("placeNameText");
    auto *distance = harness.find("distanceText");
    QCOMPARE(distance->property("text").toString(), u"456.0 km"_s);
    QVERIFY(!name->isVisible());
    // Until a name arrives the distance stands alone in the bold title font. Afterwards the name
    // takes that font and the distance drops to the callout font.
    QVERIFY(sameStyle(fontOf(distance), AppFont::title3Bold()));

    harness.advance(2s);
    QTRY_VERIFY(name->isVisible());
    QCOMPARE(name->property("text").toString(), u"München, Bayern"_s);
    QVERIFY(sameStyle(fontOf(name), AppFont::title3Bold()));
    QVERIFY(sameStyle(fontOf(distance), AppFont::callout()));
    // The card sits 40 px above the bottom edge.
    auto *card = harness.find("routeCard");
    QCOMPARE(card->mapToItem(harness.view.get(), QPointF(0, card->height())).y(), harness.view->height() - 40);
}

// The .moc include below brings in the meta object code for the Q_OBJECT class declared in this
// source file; without it the test does not link.
TAVRINO_GUI_TEST_MAIN(MapRouteSlideTest)

#include "tst_maprouteslide.moc"
