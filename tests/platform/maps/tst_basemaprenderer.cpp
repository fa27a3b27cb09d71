// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/BaseMapRenderer.h"
#include "platform/maps/MapData.h"
#include "platform/maps/MapProjection.h"
#include "support/PixelCounts.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <optional>

// Checks the map data decoders and the renderer that draws from their data, mostly by looking at
// pixels. The drawing tests fit a camera to a region, render with it, and use the same camera to
// project a coordinate to the pixel to inspect. The later tests cover the asynchronous path: an
// answer arrives through the event loop, so they must process events before judging it. The
// declaration below lets an optional coordinate be a test data column, where an empty one means no
// pin.
Q_DECLARE_METATYPE(std::optional<tavrino::GeoCoordinate>)

using namespace tavrino;

namespace {

// Logical size; at a device pixel ratio of 1.0 it is also the size in pixels, so projected points
// can index the image directly.
const QSize kSize(960, 540);

QByteArray resource(const char *name)
{
    QFile file(QStringLiteral(":/tavrino/basemap/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Taking the array by value makes the write detach, so the caller's data stays intact for the next
// row. The position must lie inside the data.
QByteArray withByte(QByteArray data, qsizetype at, char value)
{
    data[at] = value;
    return data;
}

} // namespace

class BaseMapRendererTest : public QObject
{
    Q_OBJECT

private slots:
    void convertedDataDecodes();
    void labelsAreLargestFirstWithGermanNames();
    // Qt Test runs the slot ending in _data first, then calls the slot without that suffix once
    // for each row it added.
    void brokenDataIsRejected_data();
    void brokenDataIsRejected();
    void detailFollowsTheZoom_data();
    void detailFollowsTheZoom();
    void drawsLandAndSeaWhereTheyAre_data();
    void drawsLandAndSeaWhereTheyAre();
    void placeNamesKeepClearOfSpots_data();
    void placeNamesKeepClearOfSpots();
    void cancelledRenderGivesNoImage();
    void cameraShownAgainComesFromTheCache();
    void noAnswerOnceTheRendererIsGone();
};

void BaseMapRendererTest::convertedDataDecodes()
{
    std::size_t previousPoints = 0;
    for (MapDetail detail : {MapDetail::Coarse, MapDetail::Medium, MapDetail::Fine}) {
        const auto geometry = MapData::geometry(detail);
        QVERIFY(!geometry->polygons().empty());
        QVERIFY(!geometry->coastlines().empty());
        QVERIFY(!geometry->borders().empty());
        // Strictly more points each time, so the loop must go from Coarse to Fine. Starting at 0
        // also demands that Coarse has points at all.
        QCOMPARE_GT(geometry->points().size(), previousPoints);
        previousPoints = geometry->points().size();
    }
}

void BaseMapRendererTest::labelsAreLargestFirstWithGermanNames()
{
    const auto &places = MapData::places()->places();
    QVERIFY(places.size() > 1000);
    // The comparison is strict, so places with equal population may follow each other in either
    // order.
    QVERIFY(std::is_sorted(places.begin(), places.end(),
                           [](const auto &a, const auto &b) { return a.population > b.population; }));
    const auto named = [&](const QString &name) {
        return std::any_of(places.begin(), places.end(), [&](const auto &p) { return p.name == name; });
    };
    // München and Wien differ from the English names and so prove the language; Berlin is the same
    // in both.
    QVERIFY(named(QStringLiteral("München")));
    QVERIFY(named(QStringLiteral("Wien")));
    QVERIFY(named(QStringLiteral("Berlin")));
}

void BaseMapRendererTest::brokenDataIsRejected_data()
{
    QTest::addColumn<QByteArray>("data");
    // Chooses the decoder: true for MapGeometry, false for MapPlaces.
    QTest::addColumn<bool>("geometry");

    const QByteArray coarse = resource("basemap-110m.bin");
    const QByteArray labels = resource("labels.bin");
    // Stops before the rows are built if a resource could not be read, since withByte would
    // otherwise index into an empty array.
    QVERIFY(!coarse.isEmpty() && !labels.isEmpty());
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("wrong magic") << withByte(coarse, 0, 'X') << true;
    QTest::newRow("newer version") << withByte(coarse, 4, 2) << true;
    QTest::newRow("labels read as geometry") << labels << true;
    QTest::newRow("geometry read as labels") << coarse << false;
    QTest::newRow("cut in the grid") << coarse.left(20) << true;
    QTest::newRow("cut in the polygons") << coarse.left(coarse.size() / 3) << true;
    // Only the last three bytes are missing, so nearly everything decodes before the data runs
    // out.
    QTest::newRow("cut in the borders") << coarse.left(coarse.size() - 3) << true;
    // All the real data is present here, so the decoder has to notice that it did not use up its
    // input.
    QTest::newRow("trailing bytes") << coarse + QByteArray(1, '\0') << true;
    // Nothing follows the five bytes, so whatever count is read from them has no data to back it.
    QTest::newRow("absurd polygon count") << coarse.left(38) + QByteArray("\xff\xff\xff\xff\x0f", 5) << true;
    QTest::newRow("overlong number") << coarse.left(38) + QByteArray(12, '\xff') << true;
    QTest::newRow("cut label") << labels.left(labels.size() - 2) << false;
    QTest::newRow("absurd label count") << labels.left(6) + QByteArray("\xff\xff\xff\xff\x0f", 5) << false;
}

void BaseMapRendererTest::brokenDataIsRejected()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, geometry);
    QString error;
    const bool decoded = geometry ? MapGeometry::decode(data, &error).has_value()
                                  : MapPlaces::decode(data, &error).has_value();
    QVERIFY(!decoded);
    // A failed decode must also say why, not just return nothing.
    QVERIFY(!error.isEmpty());
}

void BaseMapRendererTest::detailFollowsTheZoom_data()
{
    QTest::addColumn<double>("longitudeSpan");
    QTest::addColumn<MapDetail>("detail");

    // Spans across a full-HD width.
    QTest::newRow("whole world") << 360.0 << MapDetail::Coarse;
    // 90 degrees across 1920 pixels is about 21 pixels per degree. The whole world gives about 5
    // and the next row 64, so the rows fall on different sides of the changes in detail.
    QTest::newRow("a continent") << 90.0 << MapDetail::Medium;
    QTest::newRow("a few countries") << 30.0 << MapDetail::Fine;
    QTest::newRow("a city") << 0.05 << MapDetail::Fine;
}

void BaseMapRendererTest::detailFollowsTheZoom()
{
    QFETCH(double, longitudeSpan);
    QFETCH(MapDetail, detail);
    // The tiny latitude span leaves the width to decide the zoom. Even for the city, 0.05 degrees
    // across 1920 pixels allows 38400 pixels per degree, while 0.01 degrees down 1080 pixels would
    // allow 108000.
    const MapCamera camera = MapProjection::fit(MapRegion{{0, 0}, 0.01, longitudeSpan}, QSizeF(1920, 1080));
    QCOMPARE(BaseMapRenderer::detailFor(camera), detail);
}

void BaseMapRendererTest::drawsLandAndSeaWhereTheyAre_data()
{
    QTest::addColumn<MapRegion>("region");
    QTest::addColumn<GeoCoordinate>("place");
    QTest::addColumn<bool>("land");

    const MapRegion germany{{51.0, 10.0}, 9.0, 9.0};
    QTest::newRow("Thuringia") << germany << GeoCoordinate{50.7, 11.0} << true;
    QTest::newRow("North Sea") << germany << GeoCoordinate{54.6, 6.0} << false;
    QTest::newRow("Baltic Sea") << germany << GeoCoordinate{54.8, 12.0} << false;
    // The same map centred on the 180th meridian shows both sides of the Bering Strait.
    const MapRegion bering{{64.0, 180.0}, 16.0, 40.0};
    QTest::newRow("Chukotka, west of 180") << bering << GeoCoordinate{66.5, 175.0} << true;
    // Longitude -162 is the same as 198, which is 18 degrees east of the centre and within the 20
    // degrees shown on that side. Projection and drawing must both wrap around for this to hit
    // land.
    QTest::newRow("Alaska, east of 180") << bering << GeoCoordinate{65.0, -162.0} << true;
    QTest::newRow("Bering Sea") << bering << GeoCoordinate{60.0, -178.0} << false;
    QTest::newRow("world, Siberia") << MapRegion{{0, 0}, 170, 360} << GeoCoordinate{62.0, 100.0} << true;
    QTest::newRow("world, Pacific") << MapRegion{{0, 0}, 170, 360} << GeoCoordinate{0.0, -140.0} << false;
}

void BaseMapRendererTest::drawsLandAndSeaWhereTheyAre()
{
    QFETCH(MapRegion, region);
    QFETCH(GeoCoordinate, place);
    QFETCH(bool, land);
    const MapCamera camera = MapProjection::fit(region, kSize);
    const QImage image = BaseMapRenderer::renderImage(camera, kSize, 1.0);
    QCOMPARE(image.size(), kSize);
    const QPoint at = MapProjection::project(place, camera, kSize).toPoint();
    // The colour must match exactly, so a test place has to stay away from coastlines, borders and
    // labels, whose pixels would differ.
    QCOMPARE(image.pixelColor(at), land ? BaseMapRenderer::landColor : BaseMapRenderer::seaColor);
}

void BaseMapRendererTest::placeNamesKeepClearOfSpots_data()
{
    QTest::addColumn<std::optional<GeoCoordinate>>("pin");
    QTest::addColumn<bool>("berlinNamed");

    QTest::newRow("no pin") << std::optional<GeoCoordinate>() << true;
    QTest::newRow("pin on Berlin") << std::optional<GeoCoordinate>(GeoCoordinate{52.52, 13.405}) << false;
    // Just beside the city: the pin covers where the name would go.
    QTest::newRow("pin over the name") << std::optional<GeoCoordinate>(GeoCoordinate{52.52, 13.9}) << false;
    // More than two degrees north of Berlin: a pin elsewhere must not cost the city its name.
    QTest::newRow("pin in the Baltic Sea") << std::optional<GeoCoordinate>(GeoCoordinate{54.8, 12.0}) << true;
}

// The route slide's pins sit on cities; their names must not run under the pins.
void BaseMapRendererTest::placeNamesKeepClearOfSpots()
{
    QFETCH(std::optional<GeoCoordinate>, pin);
    QFETCH(bool, berlinNamed);
    const MapCamera camera = MapProjection::fit(MapRegion{{50.3, 12.5}, 7.0, 7.0}, kSize);
    std::vector<MapClearSpot> spots;
    // A spot is placed by world point, not by image pixel as project() would give. Without a pin
    // the list stays empty.
    if (pin)
        spots.push_back({MapProjection::worldPoint(*pin), QSizeF(32, 32)});
    const QImage image = BaseMapRenderer::renderImage(camera, kSize, 1.0, {}, spots);
    const QPoint berlin = MapProjection::project(GeoCoordinate{52.52, 13.405}, camera, kSize).toPoint();
    // The dot and the name right of it.
    const int berlinInk = test::darkPixelsIn(image, QRect(berlin - QPoint(6, 10), QSize(70, 20)));
    // Works in both directions: a named Berlin needs more than 20 dark pixels in the rectangle, a
    // suppressed one may leave at most 20.
    QCOMPARE(berlinInk > 20, berlinNamed);
    // Other places keep their names.
    QVERIFY(test::darkPixelsIn(image, image.rect()) - berlinInk > 100);
}

void BaseMapRendererTest::cancelledRenderGivesNoImage()
{
    CancelSource source;
    // Cancelled before any rendering starts, so the outcome does not depend on timing.
    source.cancel();
    const MapCamera camera = MapProjection::fit(MapRegion{{51.0, 10.0}, 9.0, 9.0}, kSize);
    QVERIFY(BaseMapRenderer::renderImage(camera, kSize, 1.0, source.token()).isNull());

    BaseMapRenderer renderer;
    // The optional tells no answer yet apart from an answer with a null image, which is what a
    // cancelled render must deliver.
    std::optional<QImage> result;
    renderer.render(camera, kSize, 1.0, source.token(), [&](const QImage &image) { result = image; });
    QTRY_VERIFY(result.has_value());
    QVERIFY(result->isNull());
    // The null image of a cancelled render must not be stored, or a later request for this camera
    // would get it.
    QVERIFY(!renderer.cached(camera, kSize, 1.0));
}

void BaseMapRendererTest::cameraShownAgainComesFromTheCache()
{
    BaseMapRenderer renderer;
    const MapCamera camera = MapProjection::fit(MapRegion{{48.0, 11.0}, 3.0, 3.0}, kSize);
    std::optional<QImage> first;
    renderer.render(camera, kSize, 2.0, {}, [&](const QImage &image) { first = image; });
    QTRY_VERIFY(first.has_value());
    // The image holds 1920 by 1080 pixels for the logical 960 by 540.
    QCOMPARE(first->size(), kSize * 2);
    QCOMPARE(first->devicePixelRatio(), 2.0);

    std::optional<QImage> again;
    renderer.render(camera, kSize, 2.0, {}, [&](const QImage &image) { again = image; });
    // From the cache the answer needs only one turn of the event loop, no worker.
    QCoreApplication::processEvents();
    // Checked once without retrying, because waiting here would also let a fresh render pass.
    QVERIFY(again.has_value());
    // Equal cache keys mean both images share the same pixel data, so this is the stored image and
    // not an identical second rendering.
    QCOMPARE(again->cacheKey(), first->cacheKey());
    // The pixel ratio is part of the lookup: an image made for 2.0 must not be handed out for 1.0.
    QVERIFY(!renderer.cached(camera, kSize, 1.0));
}

void BaseMapRendererTest::noAnswerOnceTheRendererIsGone()
{
    // Declared outside the block so that the reference in the callback stays valid even if an
    // answer came late.
    bool answered = false;
    {
        BaseMapRenderer renderer;
        const MapCamera camera = MapProjection::fit(MapRegion{{46.0, 8.0}, 4.0, 4.0}, kSize);
        renderer.render(camera, kSize, 1.0, {}, [&](const QImage &) { answered = true; });
    }
    QThreadPool &pool = BaseMapRenderer::pool();
    // Wait for the workers first, then process events: an answer still queued would otherwise go
    // unnoticed and the test would pass wrongly.
    QVERIFY(pool.waitForDone(10000));
    QCoreApplication::processEvents();
    QVERIFY(!answered);
}

TAVRINO_GUI_TEST_MAIN(BaseMapRendererTest)
#include "tst_basemaprenderer.moc"
