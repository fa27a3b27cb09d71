// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/MediaItem.h"
#include "player/GeoDistanceService.h"
#include "support/FakePhotoLibrary.h"
#include "support/FakeScheduler.h"
#include "support/TestEnvironment.h"

#include <QUuid>

#include <memory>

#include <QtTest>
#include <cmath>
#include <limits>
#include <numbers>

using namespace tavrino;

// The macro specialises a template at global scope, so these lines stand outside the namespaces
// and spell the types out in full.
Q_DECLARE_METATYPE(tavrino::GeoCoordinate)
Q_DECLARE_METATYPE(tavrino::MapRegion)
Q_DECLARE_METATYPE(std::optional<tavrino::GeoCoordinate>)

namespace {

// Every ordered comparison with NaN is false, so a check passes or rejects it depending on how it
// is phrased. The tables use it as a coordinate, a minimum and a factor.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
// Length of one degree along a great circle on a sphere of radius 6371 km, about 111.195 km. The
// expected distances rest on the same radius.
constexpr double kmPerDegree = 6371.0 * std::numbers::pi / 180.0;

// Points `km` kilometres north of the equator on the prime meridian.
GeoCoordinate northKm(double km)
{
    // Along a meridian the difference in latitude is the whole arc, so northKm(a) and northKm(b)
    // lie |a - b| km apart, up to rounding. For example, 3 km become about 0.02698 degrees.
    return {km / kmPerDegree, 0.0};
}

const GeoCoordinate munich{48.1372, 11.5754};
// 0.009 degrees come to about 1.0008 km, so a 5 km minimum drops this point after munich and a
// minimum of 0 keeps it.
const GeoCoordinate munichNorth{48.1462, 11.5754}; // 1 km north
const GeoCoordinate berlin{52.52, 13.405};
// Naming the zone fixes the instant whatever the machine's local zone is: 18:30 in summer time is
// 16:30 UTC.
const QDateTime taken(QDate(2024, 7, 14), QTime(18, 30), QTimeZone("Europe/Berlin"));

// A library with located, unlocated and undated photos; "gone.jpg" is not in it.
struct Library
{
    Library()
    {
        add(QStringLiteral("munich.jpg"), taken, munich);
        add(QStringLiteral("munich-north.jpg"), taken, munichNorth);
        add(QStringLiteral("berlin.jpg"), taken.addDays(1), berlin);
        // This photo has a date but no place, and the next a place but no date, so each lookup is
        // tested without the other value.
        add(QStringLiteral("indoors.jpg"), taken, std::nullopt);
        add(QStringLiteral("undated.jpg"), std::nullopt, munich);
    }

    void add(const QString &identifier, std::optional<QDateTime> date, std::optional<GeoCoordinate> location)
    {
        PhotoAsset asset;
        asset.localIdentifier = identifier;
        asset.mediaType = MediaType::image;
        asset.creationDate = std::move(date);
        asset.location = location;
        photos.addAsset(asset);
    }

    // Members are built in this order, and each of the next two takes the one before it by
    // reference or as its argument, so the order must stay.
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    FakePhotoLibrary photos{scheduler};
};

// Each call makes a new UUID, so two items can share one asset identifier, as munich.jpg does in
// the track test.
std::unique_ptr<MediaItem> item(const QString &identifier, qint64 order = 0)
{
    return std::make_unique<MediaItem>(QUuid::createUuid(), identifier, MediaKind::photo, order);
}

} // namespace

// Slots with a _data partner run once per row of its table. The service is called without an
// instance, so no state passes from one slot to the next.
class GeoDistanceTest : public QObject
{
    Q_OBJECT

private slots:
    void measuresGreatCircleDistances_data();
    void measuresGreatCircleDistances();
    void invalidCoordinatesHaveNoDistance_data();
    void invalidCoordinatesHaveNoDistance();
    void thinsTrackToMinimumDistance_data();
    void thinsTrackToMinimumDistance();
    void regionFitsThePoints_data();
    void regionFitsThePoints();
    void looksUpAnItemsDateAndPlace_data();
    void looksUpAnItemsDateAndPlace();
    void collectsAThinnedTrackOfItems();
};

void GeoDistanceTest::measuresGreatCircleDistances_data()
{
    QTest::addColumn<GeoCoordinate>("from");
    QTest::addColumn<GeoCoordinate>("to");
    QTest::addColumn<double>("expectedKm");
    QTest::addColumn<double>("tolerance");
    // Tolerance 0 demands exactly zero here, which is why the test compares with <= and not <.
    QTest::newRow("same point") << GeoCoordinate{48.1372, 11.5754} << GeoCoordinate{48.1372, 11.5754} << 0.0 << 0.0;
    // Half the circumference: pi times 6371 is 20015.0868 km.
    QTest::newRow("half the equator") << GeoCoordinate{0, 0} << GeoCoordinate{0, 180} << 20015.0868 << 1e-4;
    QTest::newRow("Berlin to Paris") << GeoCoordinate{52.52, 13.405} << GeoCoordinate{48.8566, 2.3522} << 877.46
                                     << 0.005;
    // The antipode negates the latitude and shifts the longitude by 180 degrees: 13.405 - 180 =
    // -166.595.
    QTest::newRow("antipodes") << GeoCoordinate{52.52, 13.405} << GeoCoordinate{-52.52, -166.595} << 20015.09 << 0.005;
    // Without clamping, rounding makes the haversine term exceed 1 here and the distance NaN.
    QTest::newRow("antipodes near the poles")
        << GeoCoordinate{-87.5, -179.3} << GeoCoordinate{87.5, 0.7} << 20015.09 << 0.005;
    QTest::newRow("pole to pole") << GeoCoordinate{90, 0} << GeoCoordinate{-90, 0} << 20015.09 << 0.005;
    // The longitudes differ by 359 as numbers but by one degree on the globe, hence the 111.195 km
    // of a single degree.
    QTest::newRow("across the 180th meridian")
        << GeoCoordinate{0, 179.5} << GeoCoordinate{0, -179.5} << 111.195 << 0.001;
}

void GeoDistanceTest::measuresGreatCircleDistances()
{
    QFETCH(GeoCoordinate, from);
    QFETCH(GeoCoordinate, to);
    QFETCH(double, expectedKm);
    QFETCH(double, tolerance);
    // Runs each pair in both directions, since the distance must not depend on which point comes
    // first.
    for (const auto &[a, b] : {std::pair{from, to}, std::pair{to, from}}) {
        const std::optional<double> km = GeoDistanceService::distanceKm(a.latitude, a.longitude, b.latitude,
                                                                        b.longitude);
        // Ends the test on an empty result, before the next line dereferences it.
        QVERIFY(km);
        QVERIFY2(std::abs(*km - expectedKm) <= tolerance, qPrintable(QString::number(*km, 'f', 6)));
    }
}

void GeoDistanceTest::invalidCoordinatesHaveNoDistance_data()
{
    QTest::addColumn<GeoCoordinate>("invalid");
    QTest::newRow("NaN latitude") << GeoCoordinate{notANumber, 0};
    QTest::newRow("NaN longitude") << GeoCoordinate{0, notANumber};
    QTest::newRow("infinite") << GeoCoordinate{std::numeric_limits<double>::infinity(), 0};
    // Just past the limit; the poles themselves are valid and have a distance in the table above.
    QTest::newRow("latitude beyond the pole") << GeoCoordinate{90.0001, 0};
    QTest::newRow("longitude beyond 180") << GeoCoordinate{0, -180.5};
}

void GeoDistanceTest::invalidCoordinatesHaveNoDistance()
{
    QFETCH(GeoCoordinate, invalid);
    // The invalid point is paired with a valid one, first as start and then as destination, so a
    // check on only one end would fail.
    QCOMPARE(GeoDistanceService::distanceKm(invalid.latitude, invalid.longitude, 0, 0), std::nullopt);
    QCOMPARE(GeoDistanceService::distanceKm(0, 0, invalid.latitude, invalid.longitude), std::nullopt);
}

void GeoDistanceTest::thinsTrackToMinimumDistance_data()
{
    QTest::addColumn<QList<GeoCoordinate>>("track");
    QTest::addColumn<double>("minimumKm");
    QTest::addColumn<QList<GeoCoordinate>>("expected");
    const QList<GeoCoordinate> everyThreeKm{northKm(0), northKm(3), northKm(6), northKm(9)};
    // 3 km is too near to 0 and is dropped, 6 is kept, and 9 is again only 3 km from the last kept
    // point.
    QTest::newRow("every 3 km, at least 5 km") << everyThreeKm << 5.0 << QList<GeoCoordinate>{northKm(0), northKm(6)};
    QTest::newRow("minimum 0 keeps all") << everyThreeKm << 0.0 << everyThreeKm;
    // The tiny allowance absorbs rounding: points converted to degrees and back may measure a hair
    // under 3 km.
    QTest::newRow("exactly the minimum stays") << everyThreeKm << 3.0 - 1e-9 << everyThreeKm;
    QTest::newRow("empty") << QList<GeoCoordinate>{} << 5.0 << QList<GeoCoordinate>{};
    // 4 is dropped and 8 kept. 2 then stays because it is 6 km from 8, although only 2 km from the
    // start.
    QTest::newRow("measured from the last kept point")
        << QList<GeoCoordinate>{northKm(0), northKm(4), northKm(8), northKm(2)} << 5.0
        << QList<GeoCoordinate>{northKm(0), northKm(8), northKm(2)};
    QTest::newRow("a return visit counts again") << QList<GeoCoordinate>{northKm(0), northKm(10), northKm(0)} << 5.0
                                                 << QList<GeoCoordinate>{northKm(0), northKm(10), northKm(0)};
    // The leading NaN point must not become the reference, or every later distance would be
    // missing; 6 is measured from 0, past the invalid point between them.
    QTest::newRow("invalid points are left out, also first")
        << QList<GeoCoordinate>{{notANumber, 0}, northKm(0), {0, 200}, northKm(6)} << 5.0
        << QList<GeoCoordinate>{northKm(0), northKm(6)};
    // The first valid point needs no comparison; after it, no distance counts as reaching a NaN
    // minimum.
    QTest::newRow("a minimum that is not a number keeps only the first")
        << everyThreeKm << notANumber << QList<GeoCoordinate>{northKm(0)};
}

void GeoDistanceTest::thinsTrackToMinimumDistance()
{
    QFETCH(QList<GeoCoordinate>, track);
    QFETCH(double, minimumKm);
    QFETCH(QList<GeoCoordinate>, expected);
    QCOMPARE(GeoDistanceService::thinByDistance(track, minimumKm), expected);
}

void GeoDistanceTest::regionFitsThePoints_data()
{
    QTest::addColumn<QList<GeoCoordinate>>("points");
    // Multiplies the extent of the points to leave a margin around them; the centre does not
    // depend on it.
    QTest::addColumn<double>("factor");
    QTest::addColumn<std::optional<MapRegion>>("expected");
    using Points = QList<GeoCoordinate>;
    QTest::newRow("no points") << Points{} << 1.5 << std::optional<MapRegion>();
    QTest::newRow("only invalid points") << Points{{notANumber, 1}, {95, 1}} << 1.5 << std::optional<MapRegion>();
    // A single point has no extent to scale and gets a fixed span of 0.05 degrees, wider than the
    // 0.01 minimum for several points.
    QTest::newRow("one point") << Points{{48.1, 11.5}} << 1.5 << std::optional(MapRegion{{48.1, 11.5}, 0.05, 0.05});
    // 0.002 * 1.5 = 0.003 degrees, which is raised to the minimum span of 0.01. The longitude
    // extent of zero is raised the same way.
    QTest::newRow("two points 0.002 degrees apart")
        << Points{{48.000, 11.5}, {48.002, 11.5}} << 1.5 << std::optional(MapRegion{{48.001, 11.5}, 0.01, 0.01});
    QTest::newRow("Berlin and Munich") << Points{{52.52, 13.405}, {48.1372, 11.5754}} << 1.5
                                       << std::optional(MapRegion{{50.3286, 12.4902}, 1.5 * 4.3828, 1.5 * 1.8296});
    // From 179 east to -179 is 2 degrees, times 1.5 gives 3. Plain bounds would be 358 degrees
    // wide and centred on the wrong side of the globe.
    QTest::newRow("across the 180th meridian takes the short way")
        << Points{{-16.0, 179.0}, {-18.0, -179.0}} << 1.5 << std::optional(MapRegion{{-17.0, -180.0}, 3.0, 3.0});
    // Going east, the points run from 170 through 178 to 185 (-175), so the width is 15 and the
    // centre 177.5.
    QTest::newRow("three points around the 180th meridian")
        << Points{{0, 170}, {0, -175}, {0, 178}} << 1.0 << std::optional(MapRegion{{0, 177.5}, 0.01, 15.0});
    // All four gaps between neighbours are 90 degrees, including the one across the 180th
    // meridian. Crossing would gain nothing, so the bounds stay -135 to 135, 270 wide.
    QTest::newRow("without need to cross, plain bounds")
        << Points{{0, -135}, {0, -45}, {0, 45}, {0, 135}} << 1.0 << std::optional(MapRegion{{0, 0}, 0.01, 270.0});
    // 89 is cut to 85.05, which leaves a span of 85.05 - 80 = 5.05 and a centre of 82.525.
    QTest::newRow("polar latitudes are clamped")
        << Points{{89.0, 0}, {80.0, 0}} << 1.0 << std::optional(MapRegion{{82.525, 0}, 5.05, 0.01});
    // Scaled by 3, the 160 degrees of latitude would be 480 and the 180 of longitude 540; they are
    // limited to 170.1, twice 85.05, and 360.
    QTest::newRow("spans are clamped") << Points{{-80.0, -170}, {80.0, 10}} << 3.0
                                       << std::optional(MapRegion{{0, -80}, 170.1, 360.0});
    // Only one valid point remains, so the single-point span applies: points are counted after the
    // invalid ones are removed.
    QTest::newRow("invalid points are left out")
        << Points{{notANumber, 0}, {48.1, 11.5}, {0, 181}} << 1.5 << std::optional(MapRegion{{48.1, 11.5}, 0.05, 0.05});
    QTest::newRow("a factor that is not a number gives the minimum span")
        << Points{{48, 11}, {49, 12}} << notANumber << std::optional(MapRegion{{48.5, 11.5}, 0.01, 0.01});
}

void GeoDistanceTest::regionFitsThePoints()
{
    QFETCH(QList<GeoCoordinate>, points);
    QFETCH(double, factor);
    QFETCH(std::optional<MapRegion>, expected);
    const std::optional<MapRegion> region = GeoDistanceService::region(points, factor);
    // Once presence matches, a missing region means that none was expected, and past the return
    // below both optionals can be dereferenced.
    QCOMPARE(region.has_value(), expected.has_value());
    if (!region)
        return;
    // The tolerance is in degrees, about 11 m of latitude. A NaN in the result compares false and
    // so fails the test.
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-4; };
    const auto text = [](const MapRegion &r) {
        return QString::asprintf("centre %.6f, %.6f span %.6f x %.6f", r.center.latitude, r.center.longitude,
                                 r.latitudeDelta, r.longitudeDelta);
    };
    // -180 and 180 are the same meridian.
    const double longitudeGap = std::fmod(std::abs(region->center.longitude - expected->center.longitude), 360.0);
    // The remainder lies between 0 and 360, so a centre a hair off the 180th meridian can show up
    // as a gap close to 360 as well as close to 0.
    QVERIFY2(near(region->center.latitude, expected->center.latitude)
                 && (near(longitudeGap, 0) || near(longitudeGap, 360))
                 && near(region->latitudeDelta, expected->latitudeDelta)
                 && near(region->longitudeDelta, expected->longitudeDelta),
             qPrintable(text(*region) + QStringLiteral(" instead of ") + text(*expected)));
}

void GeoDistanceTest::looksUpAnItemsDateAndPlace_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<std::optional<QDateTime>>("expectedDate");
    QTest::addColumn<std::optional<GeoCoordinate>>("expectedPlace");
    QTest::newRow("dated and located") << QStringLiteral("munich.jpg") << std::optional(taken) << std::optional(munich);
    QTest::newRow("without location") << QStringLiteral("indoors.jpg") << std::optional(taken)
                                      << std::optional<GeoCoordinate>();
    QTest::newRow("without date") << QStringLiteral("undated.jpg") << std::optional<QDateTime>()
                                  << std::optional(munich);
    QTest::newRow("asset gone from the library")
        << QStringLiteral("gone.jpg") << std::optional<QDateTime>() << std::optional<GeoCoordinate>();
}

void GeoDistanceTest::looksUpAnItemsDateAndPlace()
{
    QFETCH(QString, identifier);
    QFETCH(std::optional<QDateTime>, expectedDate);
    QFETCH(std::optional<GeoCoordinate>, expectedPlace);
    Library library;
    const auto entry = item(identifier);
    QCOMPARE(GeoDistanceService::creationDate(library.photos, *entry), expectedDate);
    QCOMPARE(GeoDistanceService::coordinate(library.photos, *entry), expectedPlace);
}

void GeoDistanceTest::collectsAThinnedTrackOfItems()
{
    Library library;
    const QStringList playlist{QStringLiteral("munich.jpg"),  QStringLiteral("gone.jpg"),
                               QStringLiteral("indoors.jpg"), QStringLiteral("munich-north.jpg"),
                               QStringLiteral("berlin.jpg"),  QStringLiteral("munich.jpg")};
    // Owns the items while the list below holds plain pointers. Growth of the vector moves the
    // unique_ptrs, not the items, so those pointers stay valid.
    std::vector<std::unique_ptr<MediaItem>> owned;
    QList<MediaItem *> items;
    for (const QString &identifier : playlist) {
        owned.push_back(item(identifier, qint64(owned.size())));
        items << owned.back().get();
    }
    // Puts a null between gone.jpg and indoors.jpg; the track has to pass over it like an item
    // without a place.
    items.insert(2, nullptr);
    // Starts the count at zero, so the final check sees only the queries of the two calls below.
    library.photos.resetCallCounts();
    // The missing, null and unlocated entries give no point, and munich-north is only 1 km from
    // munich. Berlin is hundreds of kilometres away, so it stays, and so does the return to
    // munich. The parentheses keep the commas of the list from splitting the macro's arguments.
    QCOMPARE(GeoDistanceService::coordinates(library.photos, items, 5.0),
             (QList<GeoCoordinate>{munich, berlin, munich}));
    // With no minimum, munich-north comes back, but entries without a coordinate are still left
    // out.
    QCOMPARE(GeoDistanceService::coordinates(library.photos, items, 0.0),
             (QList<GeoCoordinate>{munich, munichNorth, berlin, munich}));
    // One query per call, however long the playlist.
    QCOMPARE(library.photos.callCount(FakePhotoLibrary::Call::fetchAssets), 2);
}

TAVRINO_TEST_MAIN(GeoDistanceTest)
#include "tst_geodistance.moc"
