// SPDX-License-Identifier: GPL-3.0-or-later
#include "MapSlideHarness.h"
#include "platform/maps/MapItem.h"
#include "platform/maps/MapPin.h"
#include "platform/maps/MapProjection.h"
#include "player/TravelTitleFrame.h"
#include "support/TestEnvironment.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <cmath>

// The harness loads TravelTitleFrameView.qml, and that needs the statically linked QML module in
// this executable too.
Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrino;

namespace {

// The first place has the highest latitude and longitude, the second the lowest latitude and the
// third the lowest longitude. The region around all three therefore depends on every one of them,
// which the camera test uses.
const QList<GeoCoordinate> kTour{{52.52, 13.405}, {48.1374, 11.5755}, {50.9375, 6.9603}};

QList<GeoCoordinate> places(int count)
{
    QList<GeoCoordinate> result;
    for (int i = 0; i < count; ++i)
        result << GeoCoordinate{45.0 + i * 0.5, 5.0 + i};
    return result;
}

// Longitude is x and latitude is y, the reverse of the order in GeoCoordinate. Swapping them here
// would put the pins in the wrong place and fail the view test.
QVariantList points(const QList<GeoCoordinate> &coordinates)
{
    QVariantList result;
    for (const GeoCoordinate &point : coordinates)
        result << QPointF(point.longitude, point.latitude);
    return result;
}

// Counts scales of exactly 1.0, so it relies on pinScales() switching a pin straight to its final
// value; one on the way there would not be counted.
int shownPins(const TravelTitleFrame &frame)
{
    return int(frame.pinScales().count(1.0));
}

} // namespace

// Most tests drive a TravelTitleFrame on its own, with the harness's services in place of real
// time: set services, coordinates and slide duration, call start(), then advance the scheduler and
// compare. The last one loads the QML view and checks that its pins and card follow the same
// schedule.
class TravelTitleFrameTest : public QObject
{
    Q_OBJECT

private slots:
    void pinsPopInOneAfterAnother_data();
    void pinsPopInOneAfterAnother();
    void nothingToShowWithoutPlaces();
    void cameraWidensToEveryPinShown();
    void labelsTheCard_data();
    void labelsTheCard();
    void viewShowsPinsUnderTheCard();
};

void TravelTitleFrameTest::pinsPopInOneAfterAnother_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("slideDuration");
    QTest::addColumn<double>("interval");

    // The slide is shared out evenly among the pins: 5 s / 3 is about 1.67 s.
    QTest::newRow("three places at 5 s") << 3 << 5.0 << 5.0 / 3.0;
    // An even share would be 5 / 20 = 0.25 s, so the lower limit of 0.33 s applies and the last
    // pin comes at 19 x 0.33 = 6.27 s, after the slide duration.
    QTest::newRow("twenty places: at least 0.33 s apart") << 20 << 5.0 << 0.33;
    // The interval is not used here, since the loop over later pins does not run.
    QTest::newRow("one place") << 1 << 5.0 << 0.0;
}

void TravelTitleFrameTest::pinsPopInOneAfterAnother()
{
    QFETCH(int, count);
    QFETCH(double, slideDuration);
    QFETCH(double, interval);
    test::MapSlideHarness harness;
    TravelTitleFrame frame;
    frame.setServices(&harness.services);
    frame.setCoordinates(places(count));
    frame.setSlideDuration(slideDuration);

    frame.start();

    QCOMPARE(frame.pinScales().size(), count);
    // The first pin is there as soon as start() returns, without the scheduler having moved.
    QCOMPARE(shownPins(frame), 1);
    QCOMPARE(frame.pinScales().first(), 1.0);
    QVERIFY(frame.isAnimating());
    const Duration start = harness.clock.monotonicNow();
    for (int pin = 1; pin < count; ++pin) {
        const Duration due = seconds(pin * interval);
        // Goes to 1 ms before the pin is due, measured from the start so that rounding does not
        // add up. For pin 2 of three, due at 3.333 s, the clock stands at 1.667 s and moves on by
        // about 1.666 s.
        harness.scheduler.advance(due - 1ms - (harness.clock.monotonicNow() - start));
        QCOMPARE(shownPins(frame), pin);
        // This last millisecond has to bring exactly one more pin, which pins down the moment from
        // both sides.
        harness.scheduler.advance(1ms);
        QCOMPARE(shownPins(frame), pin + 1);
        QCOMPARE(frame.pinScales()[pin], 1.0);
    }
    harness.scheduler.runUntilIdle();
    QCOMPARE(shownPins(frame), count);
    QVERIFY(!frame.isAnimating());
    // The display scales are a list apart from pinScales(); they too have to end at exactly 1.0.
    QCOMPARE(frame.pinDisplayScales(), QList<double>(count, 1.0));
}

void TravelTitleFrameTest::nothingToShowWithoutPlaces()
{
    test::MapSlideHarness harness;
    TravelTitleFrame frame;
    frame.setServices(&harness.services);
    frame.setSlideDuration(5.0);

    frame.start();

    QVERIFY(frame.pinScales().isEmpty());
    QVERIFY(!frame.isAnimating());
    // With no coordinates set, start() must not leave a timer behind that would fire later for
    // nothing.
    QCOMPARE(harness.scheduler.pendingCount(), 0);
}

void TravelTitleFrameTest::cameraWidensToEveryPinShown()
{
    test::MapSlideHarness harness;
    QQuickWindow window;
    window.resize(1280, 720);
    // The map belongs to the window's content item and is deleted with the window. The frame is
    // declared after the window and so is destroyed first, while its map still exists.
    auto *map = new MapItem(window.contentItem());
    map->setSize(QSizeF(1280, 720));
    TravelTitleFrame frame;
    frame.setServices(&harness.services);
    frame.setCoordinates(kTour);
    frame.setSlideDuration(5.0);
    frame.setMap(map);

    // The first pin alone: 0.05 degrees around it.
    const MapRegion first = *frame.regionFor(1);
    QVERIFY(std::abs(first.center.latitude - kTour.first().latitude) < 1e-9);
    QVERIFY(std::abs(first.center.longitude - kTour.first().longitude) < 1e-9);
    // A single place spans nothing, so the region falls back to a smallest size instead of a delta
    // of 0.
    QCOMPARE(first.latitudeDelta, 0.05);
    QCOMPARE(first.longitudeDelta, 0.05);
    frame.start();
    QVERIFY(map->isAnimating());
    // A camera move of 0.5 s ends on the first frame after it.
    harness.scheduler.advance(520ms);
    QVERIFY(!map->isAnimating());
    // The map holds the region in clamped form, so the expected one has to go through the same
    // clamping before the two are compared.
    QCOMPARE(map->region(), MapProjection::clamped(*frame.regionFor(1)));

    // Advances by the remaining 1.147 s or so to 1.667 s, when the second pin appears and the
    // camera sets off again.
    harness.scheduler.advance(seconds(5.0 / 3.0) - 520ms);
    QVERIFY(map->isAnimating());
    harness.scheduler.advance(520ms);
    QVERIFY(!map->isAnimating());
    QCOMPARE(map->region(), MapProjection::clamped(*frame.regionFor(2)));
    harness.scheduler.runUntilIdle();
    const MapRegion all = *frame.regionFor(3);
    QCOMPARE(map->region(), MapProjection::clamped(all));
    // The span of the places plus half as much again: 4.3826 degrees of latitude become 6.5739,
    // and 6.4447 of longitude become 9.66705.
    QVERIFY(std::abs(all.latitudeDelta - 1.5 * (52.52 - 48.1374)) < 1e-9);
    QVERIFY(std::abs(all.longitudeDelta - 1.5 * (13.405 - 6.9603)) < 1e-9);
}

void TravelTitleFrameTest::labelsTheCard_data()
{
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("label");

    QTest::newRow("with subtitle") << u"1. – 14. Mai 2024"_s << 3
                                   << u"Reise-Titelframe, Toskana, 1. – 14. Mai 2024, 3 Orte auf der Karte"_s;
    // An absent subtitle takes its comma with it, so no empty part is left in the label.
    QTest::newRow("without subtitle") << QString() << 3 << u"Reise-Titelframe, Toskana, 3 Orte auf der Karte"_s;
    QTest::newRow("one place, no singular") << QString() << 1 << u"Reise-Titelframe, Toskana, 1 Orte auf der Karte"_s;
}

void TravelTitleFrameTest::labelsTheCard()
{
    QFETCH(QString, subtitle);
    QFETCH(int, count);
    QFETCH(QString, label);
    // No services and no start(): the label follows from title, subtitle and number of coordinates
    // alone.
    TravelTitleFrame frame;
    frame.setTitle(u"Toskana"_s);
    frame.setSubtitle(subtitle);
    frame.setCoordinates(places(count));

    QCOMPARE(frame.accessibleLabel(), label);
}

void TravelTitleFrameTest::viewShowsPinsUnderTheCard()
{
    test::MapSlideHarness harness;
    QVERIFY(harness.load(u"TravelTitleFrameView.qml"_s,
                         {{u"title"_s, u"Deutschlandreise"_s},
                          {u"subtitle"_s, u"3. – 17. August 2024"_s},
                          {u"coordinates"_s, points(kTour)},
                          {u"slideDuration"_s, 5.0}}));

    auto *map = harness.find<MapItem>("titleMap");
    // The map is only a backdrop here and must not react to input.
    QVERIFY(map && !map->isEnabled());
    const QList<MapPin *> pins = harness.findAll<MapPin>("titlePin");
    QCOMPARE(pins.size(), 3);
    QList<GeoCoordinate> shownAt;
    for (MapPin *pin : pins)
        shownAt << pin->coordinate();
    // Compares the order as well as the places, so that pins[0] and pins[1] below really are the
    // first and second to appear.
    QCOMPARE(shownAt, kTour);
    QCOMPARE(pins[1]->scale(), 0.0);
    QCOMPARE(harness.find("titleText")->property("text").toString(), u"Deutschlandreise"_s);
    QVERIFY(harness.find("subtitleText")->isVisible());
    QCOMPARE(harness.find<QObject>("travelTitleFrame")->property("accessibleLabel").toString(),
             u"Reise-Titelframe, Deutschlandreise, 3. – 17. August 2024, 3 Orte auf der Karte"_s);

    // Long enough for the first pin to grow, but well before the second is due at 1.667 s, so that
    // one has to stay at 0.
    harness.advance(300ms);
    QTRY_VERIFY(pins[0]->scale() > 0.5);
    QCOMPARE(pins[1]->scale(), 0.0);
    harness.scheduler.runUntilIdle();
    QCoreApplication::processEvents();
    for (MapPin *pin : pins)
        QTRY_COMPARE(pin->scale(), 1.0);
    QTRY_VERIFY(map->isBaseMapReady());
    // The card stays clear of the top edge and inside the window.
    auto *card = harness.find("titleCard");
    // The 48 is the distance from the top of the card's parent.
    QCOMPARE(card->y(), 48.0);
    QVERIFY(card->width() < harness.view->width());
    harness.saveScreenshot(u"travel-title-frame"_s);
}

TAVRINO_GUI_TEST_MAIN(TravelTitleFrameTest)

#include "tst_traveltitleframe.moc"
