// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/PlayerHarness.h"
#include "player/motion/PanoramaPan.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::test;

namespace {

// Degrees of latitude per kilometre on the 6371 km sphere.
constexpr double degreesPerKm = 180.0 / (M_PI * 6371.0);

// Moves along one meridian only, so the distance between two such points is the difference of
// their arguments: north(50) lies at about 48.4497 degrees, 50 km from north(0).
GeoCoordinate north(double km)
{
    return {48.0 + km * degreesPerKm, 11.0};
}

// Goes through north(), so a test that expects north(km) with the same argument gets the very same
// doubles to compare with.
ItemSpec located(const QString &id, double kmNorth)
{
    const GeoCoordinate place = north(kmNorth);
    return at(photo(id), place.latitude, place.longitude);
}

// Leaves the threshold at its default, which the 50 km steps used by these tests clear by far.
void travelOn(PlaylistSettings &settings)
{
    settings.setTravelInfoEnabled(true);
}

// a, then b and c each 50 km further north.
QList<ItemSpec> northwards()
{
    return {located(u"a"_s, 0), located(u"b"_s, 50), located(u"c"_s, 100)};
}

// a, b 50 km north of it, then c without a location.
QList<ItemSpec> routeThenUnlocated()
{
    // With no location on c, leaving b cannot bring up a second route that would blur what a test
    // sees of the first.
    return {located(u"a"_s, 0), located(u"b"_s, 50), photo(u"c"_s)};
}

// Runs the show past the end of the current slide.
void nextSlide(PlayerHarness &h)
{
    // The 5 s match the default slide duration, and the 10 ms let the change set off by the timer,
    // such as loading the next image, finish. A route slide counts as a slide here, so going from
    // a to b over a route takes two calls.
    h.advanceSeconds(5.0);
    h.advance(10ms);
}

} // namespace

// Plays short playlists on the harness's simulated clock and checks when a map route slide appears
// between two located items, and what ends it. The engine already stands on the new item while the
// route shows, so currentOrder() changes with the route and not when the item's image follows. The
// other half of the state is the travel list and the last known location, which grow on the way
// forward and must be put right when a route is left or undone.
class PlayerRouteTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests and takes the rows for a test from the slot of the
    // same name with _data added, so both names must change together.
    void routeEqualityComparesEndpointsOnly_data();
    void routeEqualityComparesEndpointsOnly();
    void thresholdDecidesTheRoute_data();
    void thresholdDecidesTheRoute();
    void unlocatedItemsKeepTheLastLocation();
    void trailIsTheTravelListWithoutItsLastEntry();
    void engineChangesWaitWhileARouteShows();
    void keyOnAForwardRouteEndsIt_data();
    void keyOnAForwardRouteEndsIt();
    void backwardRouteRunningOutRestoresTheTrail();
    void backwardRouteLeftByAKeyShowsTheEarlierItem_data();
    void backwardRouteLeftByAKeyShowsTheEarlierItem();
    void destinationIsFoundByIdentity_data();
    void destinationIsFoundByIdentity();
    void routeSlideEndsAPausedPan();
    void travelOffShowsNoRoute();
    void storedThresholdThatIsNoNumberReadsAsDefault();
};

void PlayerRouteTest::routeEqualityComparesEndpointsOnly_data()
{
    QTest::addColumn<double>("toLatitude");
    QTest::addColumn<double>("distance");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<bool>("equal");

    QTest::newRow("same endpoints") << 2.0 << 111.0 << false << true;
    // Distance and direction both differ from the first route, yet the two still count as equal
    // because the endpoints match.
    QTest::newRow("other distance and direction") << 2.0 << 5.0 << true << true;
    QTest::newRow("other destination") << 2.5 << 111.0 << false << false;
}

void PlayerRouteTest::routeEqualityComparesEndpointsOnly()
{
    QFETCH(double, toLatitude);
    QFETCH(double, distance);
    QFETCH(bool, backward);
    QFETCH(bool, equal);

    MapRouteData a{{1.0, 1.0}, {2.0, 1.0}, 111.0, {}, false};
    // This route has an earlier point that the first one lacks, so even the row with the same
    // endpoints shows that the trail takes no part in the comparison.
    MapRouteData b{{1.0, 1.0}, {toLatitude, 1.0}, distance, {{0.0, 0.0}}, backward};
    QCOMPARE(a == b, equal);
}

void PlayerRouteTest::thresholdDecidesTheRoute_data()
{
    QTest::addColumn<double>("km");
    QTest::addColumn<bool>("route");

    QTest::newRow("4.9 km") << 4.9 << false;
    // One metre above the threshold, because the distance is computed from coordinates in floating
    // point and a value of exactly 5 could land on either side.
    QTest::newRow("5.0 km") << 5.001 << true;
    QTest::newRow("far") << 300.0 << true;
}

void PlayerRouteTest::thresholdDecidesTheRoute()
{
    QFETCH(double, km);
    QFETCH(bool, route);

    PlayerHarness h;
    SlideshowPlayerViewModel &model = h.playing({located(u"a"_s, 0), located(u"b"_s, km), located(u"c"_s, km + 0.1)},
                                                [](PlaylistSettings &settings) {
                                                    settings.setTravelInfoEnabled(true);
                                                    settings.setTravelInfoThresholdKm(5.0);
                                                });
    TravelRoute &travel = *model.route();
    // The first item has no predecessor to measure from, so it enters the list without a route.
    QCOMPARE(travel.allTravelCoordinates(), QList<GeoCoordinate>{north(0)});

    QSignalSpy routes(&travel, &TravelRoute::mapRouteDataChanged);
    nextSlide(h);
    QCOMPARE(h.currentOrder(), 1);
    QCOMPARE(travel.hasMapRoute(), route);
    // The point of b is recorded whether or not a route shows, and with a route it is there before
    // b's image is.
    QCOMPARE(travel.allTravelCoordinates(), (QList<GeoCoordinate>{north(0), north(km)}));
    QCOMPARE(*travel.lastKnownCoordinate(), north(km));
    if (route) {
        QCOMPARE(routes.size(), 1);
        const MapRouteData &slide = *travel.mapRoute();
        QCOMPARE(slide.from, north(0));
        QCOMPARE(slide.to, north(km));
        QVERIFY(qAbs(slide.distanceKm - km) < 0.001);
        QVERIFY(slide.allPreviousPoints.isEmpty());
        QVERIFY(!slide.isBackwardNavigation);
        // The engine's slide timer must rest while the route's own timer runs, or b's time would
        // be used up behind the map.
        QVERIFY(!model.engine()->hasSlideTimer());
        QVERIFY(model.hasMapRouteTimer());
        // The route slide lasts one slide duration; then b shows, without a second check.
        nextSlide(h);
        QVERIFY(!travel.hasMapRoute());
        QCOMPARE(h.currentOrder(), 1);
        QCOMPARE(travel.skipMapRouteChecksRemaining(), 0);
        // Showing b after its route must not add b's point a second time.
        QCOMPARE(travel.allTravelCoordinates().size(), 2);
    }
    QVERIFY(!model.currentImage().isNull());
    // c lies 100 m further: no route, one more point.
    nextSlide(h);
    QCOMPARE(h.currentOrder(), 2);
    QVERIFY(!travel.hasMapRoute());
    // The threshold decides about the route slide alone; a step too short for one still extends
    // the list.
    QCOMPARE(travel.allTravelCoordinates().size(), 3);
}

void PlayerRouteTest::unlocatedItemsKeepTheLastLocation()
{
    PlayerHarness h;
    SlideshowPlayerViewModel &model = h.playing({located(u"a"_s, 0), photo(u"nowhere"_s), located(u"c"_s, 50)},
                                                travelOn);
    nextSlide(h);
    QCOMPARE(*model.route()->lastKnownCoordinate(), north(0));
    nextSlide(h);
    QVERIFY(model.route()->hasMapRoute());
    // The item without a location is passed over: c is measured against a, the last known place,
    // which gives 50 km and a route.
    QCOMPARE(model.route()->mapRoute()->from, north(0));
    QCOMPARE(model.route()->mapRoute()->to, north(50));
}

void PlayerRouteTest::trailIsTheTravelListWithoutItsLastEntry()
{
    PlayerHarness h;
    SlideshowPlayerViewModel &model = h.playing(northwards(), travelOn);
    nextSlide(h);
    // On the route from a to b, a is the starting point itself, so nothing is left for the trail.
    QVERIFY(model.route()->mapRoute()->allPreviousPoints.isEmpty());
    nextSlide(h);
    nextSlide(h);
    QCOMPARE(h.currentOrder(), 2);
    QCOMPARE(model.route()->mapRoute()->from, north(50));
    // Three calls lead over the route to b and b itself to the route to c. The list was a, b
    // before c joined it; b is the route's start, and a remains as the trail.
    QCOMPARE(model.route()->mapRoute()->allPreviousPoints, QList<GeoCoordinate>{north(0)});
}

void PlayerRouteTest::engineChangesWaitWhileARouteShows()
{
    PlayerHarness h;
    SlideshowPlayerViewModel &model = h.playing(routeThenUnlocated(), travelOn);
    nextSlide(h);
    QVERIFY(model.route()->hasMapRoute());
    const QUuid mapLayer = model.transitionId();
    // Jumps on the engine directly and not through the model, whose next() and previous() would
    // end the route.
    model.engine()->jump(2);
    h.advance(10ms);
    QVERIFY(model.route()->hasMapRoute());
    QCOMPARE(model.transitionId(), mapLayer);
    // The new item must not even begin to load behind the map.
    QCOMPARE(model.loadsInFlight(), 0);
}

void PlayerRouteTest::keyOnAForwardRouteEndsIt_data()
{
    QTest::addColumn<bool>("useNext");
    QTest::addColumn<int>("order");

    // Next shows the route's destination; previous goes back to where the route began, and
    // without a route of its own.
    QTest::newRow("next") << true << 1;
    QTest::newRow("previous") << false << 0;
}

void PlayerRouteTest::keyOnAForwardRouteEndsIt()
{
    QFETCH(bool, useNext);
    QFETCH(int, order);

    PlayerHarness h;
    SlideshowPlayerViewModel &model = h.playing(routeThenUnlocated(), travelOn);
    // Cuts the trail to the item the key leads to: order 1 keeps a and b, order 0 keeps a alone.
    const QList<GeoCoordinate> trail = QList<GeoCoordinate>{north(0), north(50)}.first(order + 1);
    nextSlide(h);
    QVERIFY(model.route()->hasMapRoute());
    QCOMPARE(model.route()->allTravelCoordinates().size(), 2);
    useNext ? model.next() : model.previous();
    // Checked before the clock moves: the key press itself ends the route, stops its timer and
    // corrects the trail, without waiting for the image to load.
    QVERIFY(!model.route()->hasMapRoute());
    QVERIFY(!model.hasMapRouteTimer());
    QCOMPARE(model.route()->allTravelCoordinates(), trail);
    QCOMPARE(*model.route()->lastKnownCoordinate(), trail.last());
    h.advance(10ms);
    QCOMPARE(h.currentOrder(), order);
    // Going back from b to a also spans 50 km, so a fresh check at this point would have put up
    // another route.
    QVERIFY(!model.route()->hasMapRoute());
    QVERIFY(!model.currentImage().isNull());
    QCOMPARE(model.route()->skipMapRouteChecksRemaining(), 0);
    QCOMPARE(model.route()->allTravelCoordinates(), trail);
}

// At b after the route from a, going back shows a backward route. Left to run out, it returns to
// b: the trail and the last location are what they were at b, and the item after b gets its
// own route check.
void PlayerRouteTest::backwardRouteRunningOutRestoresTheTrail()
{
    PlayerHarness h;
    SlideshowPlayerViewModel &model = h.playing(northwards(), travelOn);
    TravelRoute &travel = *model.route();
    nextSlide(h);
    nextSlide(h);
    QCOMPARE(h.currentOrder(), 1);
    QVERIFY(!travel.hasMapRoute());
    // A copy, since the backward route changes the model's own list before it is restored.
    const QList<GeoCoordinate> atB = travel.allTravelCoordinates();

    model.previous();
    h.advance(10ms);
    QVERIFY(travel.hasMapRoute());
    QVERIFY(travel.mapRoute()->isBackwardNavigation);
    QCOMPARE(travel.mapRoute()->from, north(50));
    QCOMPARE(travel.mapRoute()->to, north(0));
    // Two items are kept for the two ways out: a for a key press, b for the timer running out.
    QCOMPARE(travel.pendingMapDestinationItem(), h.item(0));
    QCOMPARE(travel.pendingMapAutoDismissItem(), h.item(1));
    QCOMPARE(h.currentOrder(), 0);

    nextSlide(h);
    QVERIFY(!travel.hasMapRoute());
    QCOMPARE(h.currentOrder(), 1);
    QCOMPARE(travel.allTravelCoordinates(), atB);
    QCOMPARE(*travel.lastKnownCoordinate(), north(50));
    QCOMPARE(travel.skipMapRouteChecksRemaining(), 0);

    // c is far from b: its route comes.
    nextSlide(h);
    QCOMPARE(h.currentOrder(), 2);
    QVERIFY(travel.hasMapRoute());
    QCOMPARE(travel.mapRoute()->from, north(50));
    QCOMPARE(travel.mapRoute()->to, north(100));
}

void PlayerRouteTest::backwardRouteLeftByAKeyShowsTheEarlierItem_data()
{
    QTest::addColumn<bool>("useNext");

    QTest::newRow("next") << true;
    QTest::newRow("previous") << false;
}

void PlayerRouteTest::backwardRouteLeftByAKeyShowsTheEarlierItem()
{
    QFETCH(bool, useNext);

    PlayerHarness h;
    SlideshowPlayerViewModel &model = h.playing(northwards(), travelOn);
    nextSlide(h);
    nextSlide(h);
    model.previous();
    h.advance(10ms);
    QVERIFY(model.route()->hasMapRoute());
    // Either key accepts the earlier item, so both rows end on a with b's point taken off the
    // list. Letting the timer run out would lead back to b instead.
    useNext ? model.next() : model.previous();
    h.advance(10ms);
    QVERIFY(!model.route()->hasMapRoute());
    QCOMPARE(h.currentOrder(), 0);
    QCOMPARE(model.route()->skipMapRouteChecksRemaining(), 0);
    QCOMPARE(model.route()->allTravelCoordinates(), QList<GeoCoordinate>{north(0)});
    QCOMPARE(*model.route()->lastKnownCoordinate(), north(0));
}

void PlayerRouteTest::destinationIsFoundByIdentity_data()
{
    QTest::addColumn<bool>("shuffle");

    QTest::newRow("in order") << false;
    // The harness's random source draws 0 every time: the shuffled order is 1, 2, 3, 0.
    QTest::newRow("shuffled") << true;
}

// The same asset twice: a backward route returns to the item the user left, not to the first
// item with its identifier, and in shuffle mode the shuffle position follows the jump.
void PlayerRouteTest::destinationIsFoundByIdentity()
{
    QFETCH(bool, shuffle);

    PlayerHarness h;
    // The show starts at index 2, on d. Its neighbour at index 3 shares identifier and place with
    // index 0, so a search by identifier would find the wrong one first.
    SlideshowPlayerViewModel &model = h.playing(
        {located(u"s"_s, 0), photo(u"filler"_s), located(u"d"_s, 50), located(u"s"_s, 0)},
        [shuffle](PlaylistSettings &settings) {
            settings.setTravelInfoEnabled(true);
            settings.setShuffleEnabled(shuffle);
        },
        2);
    // Held as a pointer because the identifier cannot tell this item from the one at index 0.
    MediaItem *twin = h.item(3);
    SlideshowPlaybackEngine &engine = *model.engine();
    model.next();
    h.advance(10ms);
    QVERIFY(model.route()->hasMapRoute());
    model.next();
    h.advance(10ms);
    QCOMPARE(engine.currentItem(), twin);

    model.previous();
    h.advance(10ms);
    QCOMPARE(h.currentOrder(), 2);
    QVERIFY(model.route()->hasMapRoute());
    QCOMPARE(model.route()->pendingMapAutoDismissItem(), twin);
    // The backward route to d runs out and the engine jumps back to index 3.
    nextSlide(h);
    QCOMPARE(engine.currentItem(), twin);
    QCOMPARE(engine.currentIndex(), 3);
    // In the order 1, 2, 3, 0 the item at index 3 has position 2. The first item with the same
    // identifier, at index 0, would have given position 3.
    if (shuffle)
        QCOMPARE(engine.shufflePosition(), 2);
    QVERIFY(!model.currentImage().isNull());
}

// The pan belongs to the panorama on screen: once a route slide replaces it, a resume does not
// start it again, and only the route's own timer moves on.
void PlayerRouteTest::routeSlideEndsAPausedPan()
{
    PlayerHarness h;
    SlideshowPlayerViewModel &model = h.playing(
        {ItemSpec{u"pano"_s, MediaKind::panorama, north(0), {}, true}, located(u"b"_s, 50), photo(u"c"_s)}, travelOn);
    // Three seconds are well inside the pan, so the pause catches it in motion.
    h.advanceSeconds(3.0);
    QVERIFY(model.panorama()->panoramaAnimating());
    model.pause();
    QVERIFY(model.panorama()->panoramaPaused());
    // Moving on while paused replaces the panorama with the route to b, 50 km away, and leaves a
    // paused pan that the resume could pick up.
    model.next();
    h.advance(10ms);
    QVERIFY(model.route()->hasMapRoute());
    model.resume();
    h.advance(10ms);
    QVERIFY(!model.panorama()->panoramaAnimating());
    QVERIFY(!model.panorama()->panoramaPaused());
    QVERIFY(!model.engine()->hasSlideTimer());
    nextSlide(h);
    QCOMPARE(h.currentOrder(), 1);
    QVERIFY(!model.route()->hasMapRoute());
    QVERIFY(!model.currentImage().isNull());
    // Just short of b's own 5 s. A timer left over from the panorama would have moved the show on
    // to c by now.
    h.advanceSeconds(4.9);
    QCOMPARE(h.currentOrder(), 1);
}

void PlayerRouteTest::travelOffShowsNoRoute()
{
    PlayerHarness h;
    SlideshowPlayerViewModel &model = h.playing({located(u"a"_s, 0), located(u"b"_s, 500), located(u"c"_s, 1000)});
    nextSlide(h);
    nextSlide(h);
    // Two calls are enough to reach c, because no route slides lie between the items despite the
    // 500 km steps.
    QCOMPARE(h.currentOrder(), 2);
    QVERIFY(!model.route()->hasMapRoute());
    // With travel info off, not even the points are collected.
    QVERIFY(model.route()->allTravelCoordinates().isEmpty());
    QVERIFY(!model.route()->lastKnownCoordinate());
}

void PlayerRouteTest::storedThresholdThatIsNoNumberReadsAsDefault()
{
    PlayerHarness h;
    SlideshowPlayerViewModel &model = h.playing(
        {located(u"a"_s, 0), located(u"b"_s, 4.9), located(u"c"_s, 10.0)}, [](PlaylistSettings &settings) {
            settings.setTravelInfoEnabled(true);
            // Comparisons with NaN are false, so without a fallback the outcome would depend on
            // which way round the threshold test is written.
            settings.setTravelInfoThresholdKm(std::numeric_limits<double>::quiet_NaN());
        });
    // The distances lie on both sides of the default 5 km: 4.9 km from a to b gives no route, and
    // the 5.1 km from b to c give one.
    nextSlide(h);
    QVERIFY(!model.route()->hasMapRoute());
    nextSlide(h);
    QVERIFY(model.route()->hasMapRoute());
    // The default is applied on reading only; the stored setting keeps its value. NaN is not equal
    // to itself, hence isnan() instead of a comparison.
    QVERIFY(std::isnan(h.settings().travelInfoThresholdKm()));
}

TAVRINO_GUI_TEST_MAIN(PlayerRouteTest)
#include "tst_slideshowplayerviewmodel_route.moc"
