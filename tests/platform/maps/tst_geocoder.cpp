// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/OfflineGeocoder.h"
#include "platform/maps/PlaceIndex.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>

using namespace tavrino;
using Status = ReverseGeocoding::Result::Status;

namespace {

// One input row for buildIndex, which turns it into a record of five 32-bit values: latitude,
// longitude, name offset, region index and population.
struct TestPlace
{
    QString name;
    QString region; // empty: none
    double latitude;
    double longitude;
    quint32 population;
};

// Writes the lowest byte first on every platform, so 1 becomes 01 00 00 00.
void append32(QByteArray &bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

// The converter's file layout, written for a handful of places.
QByteArray buildIndex(QList<TestPlace> places)
{
    // Cells are one degree square, counted from the south pole and from 180 west. 48.1372, 11.5754
    // gives row 138 and column 191, so cell 138 * 360 + 191 = 49871. Clamping keeps latitude 90
    // and longitude 180 in the last row and column.
    auto cellOf = [](const TestPlace &p) {
        const int row = std::clamp(int(std::floor(p.latitude + 90)), 0, 179);
        const int column = std::clamp(int(std::floor(p.longitude + 180)), 0, 359);
        return row * 360 + column;
    };
    // The places of a cell must be stored side by side, because the cell table only holds where
    // each run starts. The stable sort keeps the given order within a cell.
    std::stable_sort(places.begin(), places.end(), [&](const auto &a, const auto &b) { return cellOf(a) < cellOf(b); });
    QByteArray strings;
    // Appends a 16-bit byte length and the UTF-8 text, and returns the offset of the length within
    // the string block. Equal texts are not merged: Bayern is stored once per place that uses it.
    auto intern = [&strings](const QString &text) {
        const quint32 offset = quint32(strings.size());
        const QByteArray utf8 = text.toUtf8();
        char length[2];
        qToLittleEndian(quint16(utf8.size()), length);
        strings.append(length, 2).append(utf8);
        return offset;
    };
    QList<quint32> regions;
    QByteArray records;
    // One entry more than there are cells, so the places of cell c run from cells[c] up to, but
    // not including, cells[c + 1], even for the last cell.
    QList<quint32> cells(360 * 180 + 1, 0);
    for (const TestPlace &place : places) {
        // Marks a place without a region; other values are positions in the region table.
        quint32 region = 0xffffffff;
        if (!place.region.isEmpty()) {
            region = quint32(regions.size());
            regions << intern(place.region);
        }
        // Degrees are stored as whole hundred-thousandths, so 48.1372 becomes 4813720. Going
        // through qint32 keeps the bit pattern of negative values such as -1680000.
        append32(records, quint32(qint32(std::lround(place.latitude * 1e5))));
        append32(records, quint32(qint32(std::lround(place.longitude * 1e5))));
        append32(records, intern(place.name));
        append32(records, region);
        append32(records, place.population);
        // Counted one entry further on, so that the running sum below turns the counts into start
        // positions.
        ++cells[cellOf(place) + 1];
    }
    for (qsizetype i = 1; i < cells.size(); ++i)
        cells[i] += cells[i - 1];
    QByteArray bytes("TVGP");
    // Seven values after the four magic bytes make a header of 32 bytes: version, the counts of
    // places and regions, the string size, rows, columns and a zero. The damage tests rely on
    // these offsets.
    for (quint32 value : {1u, quint32(places.size()), quint32(regions.size()), quint32(strings.size()), 180u, 360u, 0u})
        append32(bytes, value);
    for (quint32 value : cells)
        append32(bytes, value);
    for (quint32 value : regions)
        append32(bytes, value);
    return bytes + records + strings;
}

// Großstadt and Vorort share a cell and compete for points between them. Ohne Region stands alone
// to measure the distance limit, and Ostfidschi lies just west of the 180th meridian.
const QList<TestPlace> &sampleWorld()
{
    static const QList<TestPlace> places = {
        {QStringLiteral("Großstadt"), QStringLiteral("Bayern"), 48.1372, 11.5754, 1'260'000},
        {QStringLiteral("Vorort"), QStringLiteral("Bayern"), 48.2500, 11.4500, 18'000},
        {QStringLiteral("Ohne Region"), {}, 10.0, 10.0, 5'000},
        {QStringLiteral("Ostfidschi"), QStringLiteral("Nord"), -16.80, 179.95, 3'000},
    };
    return places;
}

// Parameters, not lambda captures: the coroutine frame keeps them after the caller's temporaries
// are gone.
QCoro::Task<> collect(OfflineGeocoder &geocoder, GeoCoordinate coordinate,
                      std::shared_ptr<ReverseGeocoding::Result> result, std::shared_ptr<bool> done)
{
    *result = co_await geocoder.placeName(coordinate);
    *done = true;
}

// Turns the coroutine into a plain call: starts it, then runs the event loop until it has set the
// flag.
ReverseGeocoding::Result lookUp(OfflineGeocoder &geocoder, GeoCoordinate coordinate)
{
    // Shared with the coroutine, which may still write its result after a timeout has let this
    // function return.
    auto result = std::make_shared<ReverseGeocoding::Result>();
    auto done = std::make_shared<bool>(false);
    collect(geocoder, coordinate, result, done);
    // On failure the macro executes a plain return, which only compiles in a function returning
    // void, hence the lambda. After a timeout the test is marked as failed and a default result is
    // returned.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(*done, 10000); }();
    return *result;
}

// The file is flushed and closed on return, before anyone opens the path. The directory must
// outlive the use of the file, as it deletes its contents when destroyed.
QString writeIndex(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("places.bin"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test index");
    return path;
}

} // namespace

class GeocoderTest : public QObject
{
    Q_OBJECT

private slots:
    void namesRealPlacesInGerman_data();
    void namesRealPlacesInGerman();
    void findsNothingFarFromPlacesOrForInvalidInput_data();
    void findsNothingFarFromPlacesOrForInvalidInput();
    void choosesThePlaceThePointLiesIn_data();
    void choosesThePlaceThePointLiesIn();
    void damagedIndexFailsWithoutCrashing_data();
    void damagedIndexFailsWithoutCrashing();
    void formatsCityAndRegion_data();
    void formatsCityAndRegion();

private:
    // Constructed without a path, unlike the geocoders on written test files, and kept for the
    // whole run because Qt Test calls the slots on one object.
    OfflineGeocoder m_real;
};

void GeocoderTest::namesRealPlacesInGerman_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Munich, Marienplatz") << 48.1372 << 11.5754 << QStringLiteral("München, Bayern");
    QTest::newRow("Hamburg, Rathaus") << 53.5511 << 9.9937 << QStringLiteral("Hamburg, Hamburg");
    QTest::newRow("Vienna, Stephansplatz") << 48.2085 << 16.3731 << QStringLiteral("Wien, Wien");
    QTest::newRow("Zurich, Bahnhofstrasse") << 47.3717 << 8.5390 << QStringLiteral("Zürich, Kanton Zürich");
    QTest::newRow("Berlin, Alexanderplatz") << 52.5219 << 13.4132 << QStringLiteral("Berlin, Berlin");
    // Inside Munich but nearer to the centre of the neighbouring town Karlsfeld.
    QTest::newRow("Munich, Moosach") << 48.1800 << 11.5200 << QStringLiteral("München, Bayern");
    QTest::newRow("Garching, a town of its own")
        << 48.2490 << 11.6510 << QStringLiteral("Garching bei München, Bayern");
    QTest::newRow("Venice") << 45.4342 << 12.3388 << QStringLiteral("Venedig, Venetien");
}

void GeocoderTest::namesRealPlacesInGerman()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(QString, expected);
    const ReverseGeocoding::Result result = lookUp(m_real, {latitude, longitude});
    QCOMPARE(result.status, Status::found);
    QCOMPARE(result.name, expected);
}

void GeocoderTest::findsNothingFarFromPlacesOrForInvalidInput_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("mid-Atlantic") << 45.0 << -30.0;
    // The poles and longitude 180 are valid input but sit on the edge of a one-degree grid: 90 +
    // 90 is 180, one past the last row.
    QTest::newRow("north pole") << 90.0 << 0.0;
    QTest::newRow("south pole") << -90.0 << 180.0;
    QTest::newRow("latitude out of range") << 91.0 << 11.0;
    QTest::newRow("longitude out of range") << 48.0 << 181.0;
    // Comparisons with NaN are false, so a check that only asks whether a value is too small or
    // too large would let it through.
    QTest::newRow("not a number") << nan << 11.0;
    QTest::newRow("infinite") << 48.0 << std::numeric_limits<double>::infinity();
}

void GeocoderTest::findsNothingFarFromPlacesOrForInvalidInput()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QCOMPARE(lookUp(m_real, {latitude, longitude}), ReverseGeocoding::Result::notFound());
}

void GeocoderTest::choosesThePlaceThePointLiesIn_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QString>("expected");
    QTest::newRow("city centre") << 48.1372 << 11.5754 << QStringLiteral("Großstadt, Bayern");
    QTest::newRow("suburb centre") << 48.2500 << 11.4500 << QStringLiteral("Vorort, Bayern");
    // About 6.7 km from Vorort and 9 km from Großstadt, yet the city is expected: distance alone
    // does not decide.
    QTest::newRow("city edge, nearer the suburb's centre") << 48.2000 << 11.5000 << QStringLiteral("Großstadt, Bayern");
    QTest::newRow("countryside goes to the nearest") << 48.3500 << 11.2000 << QStringLiteral("Vorort, Bayern");
    // One degree of latitude is about 111.195 km, so this and the next row bracket the distance
    // limit between 29 and 31 km.
    QTest::newRow("29 km out") << 10.0 + 29.0 / 111.195 << 10.0 << QStringLiteral("Ohne Region");
    QTest::newRow("31 km out") << 10.0 + 31.0 / 111.195 << 10.0 << QString();
    // Only 0.1 degrees from Ostfidschi, about 11 km, but in column 0 while the place is in column
    // 359, so the search has to wrap around.
    QTest::newRow("across the 180th meridian") << -16.80 << -179.95 << QStringLiteral("Ostfidschi, Nord");
}

void GeocoderTest::choosesThePlaceThePointLiesIn()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    OfflineGeocoder geocoder(writeIndex(dir, buildIndex(sampleWorld())));
    const ReverseGeocoding::Result result = lookUp(geocoder, {latitude, longitude});
    // An empty expected name stands for notFound, and the name of the result must then be empty
    // too.
    QCOMPARE(result.status, expected.isEmpty() ? Status::notFound : Status::found);
    QCOMPARE(result.name, expected);
}

void GeocoderTest::damagedIndexFailsWithoutCrashing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = buildIndex(sampleWorld());
    // Overwrites four bytes in a fresh copy, so each row has just one damaged value.
    auto patched = [&good](qsizetype offset, quint32 value) {
        QByteArray bytes = good;
        qToLittleEndian(value, bytes.data() + offset);
        return bytes;
    };
    const qsizetype cells = 32;
    const qsizetype regions = cells + (360 * 180 + 1) * 4;
    // Three region entries: two for Bayern and one for Nord, as buildIndex adds one per place that
    // has a region.
    const qsizetype places = regions + 4 * 3;
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not an index") << QByteArray("PK\x03\x04 some zip file with enough bytes to pass the header");
    QTest::newRow("newer version") << patched(4, 2);
    QTest::newRow("truncated") << good.left(good.size() - 3);
    QTest::newRow("trailing bytes") << good + "x";
    // With records of 20 bytes this count comes to exactly five times 2^32, so a size computed in
    // 32 bits would wrap to 0 and seem to fit.
    QTest::newRow("place count beyond the data") << patched(8, 0x40000000);
    // The first place is in cell 26639, so entry 1000 is 0 in the good index. With 3 there, the
    // next entry drops back to 0, although 3 itself is within the place count.
    QTest::newRow("cells out of order") << patched(cells + 4 * 1000, 3);
    QTest::newRow("name beyond the strings") << patched(places + 8, 0x7fffffff);
    QTest::newRow("region index out of range") << patched(places + 12, 7);
    // Sorting puts Ostfidschi first, so this changes its latitude to -40 degrees. That is a valid
    // value, but it belongs in row 50 while the record is filed under row 73.
    QTest::newRow("place outside its cell") << patched(places, quint32(qint32(-4'000'000)));
    QTest::newRow("latitude out of range") << patched(places, quint32(qint32(95'000'000)));
}

void GeocoderTest::damagedIndexFailsWithoutCrashing()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    OfflineGeocoder geocoder(writeIndex(dir, bytes));
    // Must be set before the lookup that logs the warning. Qt Test also fails the test if the
    // message never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("place index is damaged")));
    // The centre of Großstadt, which the intact index finds, so a failure here comes from the
    // damage.
    const ReverseGeocoding::Result result = lookUp(geocoder, {48.1372, 11.5754});
    QCOMPARE(result.status, Status::failed);
    QVERIFY(!result.error.isEmpty());
    // The failure stays: a second question fails too, without reading the file again.
    QCOMPARE(lookUp(geocoder, {48.1372, 11.5754}).status, Status::failed);
}

void GeocoderTest::formatsCityAndRegion_data()
{
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("expected");
    QTest::newRow("both") << QStringLiteral("München") << QStringLiteral("Bayern") << QStringLiteral("München, Bayern");
    QTest::newRow("region only") << QString() << QStringLiteral("Bayern") << QStringLiteral("Bayern");
    // An empty string that is not null, unlike the QString() above; both must count as no city and
    // leave no stray comma.
    QTest::newRow("empty city") << QStringLiteral("") << QStringLiteral("Bayern") << QStringLiteral("Bayern");
    QTest::newRow("city only") << QStringLiteral("München") << QString() << QStringLiteral("München");
    QTest::newRow("blank both") << QStringLiteral(" ") << QString() << QString();
}

void GeocoderTest::formatsCityAndRegion()
{
    QFETCH(QString, city);
    QFETCH(QString, region);
    QFETCH(QString, expected);
    QCOMPARE(ReverseGeocoding::formatPlaceName(city, region), expected);
}

TAVRINO_TEST_MAIN(GeocoderTest)
#include "tst_geocoder.moc"
