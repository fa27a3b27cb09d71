// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/PlaceIndex.h"

#include "platform/maps/GeoDistance.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrino {

namespace {

// Reads a packed little-endian table of places and finds the one that best names a coordinate.
// fromFile() and fromData() hand out an index only after validate() has set the section offsets
// and checked the cell table, places and strings; the other methods read at those offsets without
// checks of their own. placeAt() turns the cutoff into a range of one-degree cells, measures the
// places in them and decodes only the winner through placeRecord(). The sections follow the header
// in the order cells, regions, places, strings.
constexpr char magic[4] = {'T', 'V', 'G', 'P'};
constexpr quint32 formatVersion = 1;
constexpr qsizetype headerSize = 32;
constexpr qsizetype placeSize = 20;
constexpr quint32 rows = 180;
constexpr quint32 columns = 360;
constexpr quint32 noRegion = 0xffffffff;
constexpr double coordinateScale = 1e5;
constexpr double kmPerDegree = GeoDistance::earthRadiusKm * std::numbers::pi / 180.0;

// A place covers roughly this radius: grows a little slower than the square root of its
// population, as larger cities are denser (fits Munich ~14 km, a town of 18 000 ~2.5 km, a village
// of 1 000 ~0.8 km). Without it, a point inside a big city but near its edge would be named after
// the small suburb whose centre happens to be closer than the city's centre.
double extentKm(quint32 population)
{
    // The minimum of 1 keeps the extent above zero for a population of 0, because placeAt()
    // divides by it. For 100 000 people this gives 0.05 * 100 = 5 km.
    return 0.05 * std::pow(double(std::max<quint32>(population, 1)), 0.4);
}

quint16 lengthAt(const char *at)
{
    // Where char is signed, the casts keep bytes above 0x7f from turning negative: 0x2c, 0x01
    // gives 44 + 256 = 300.
    return quint16(uchar(at[0]) | uchar(at[1]) << 8);
}

// Rows count from the south pole, columns from 180 degrees west: 4813743, 1157549 lies in row 138,
// column 191, so in cell 138 * 360 + 191 = 49871. The clamps put latitude 90 and longitude 180
// into the last row and column instead of one past them.
int cellIndex(qint32 latitude, qint32 longitude)
{
    const auto row = std::clamp(int(std::floor(latitude / coordinateScale + 90.0)), 0, int(rows) - 1);
    const auto column = std::clamp(int(std::floor(longitude / coordinateScale + 180.0)), 0, int(columns) - 1);
    return row * int(columns) + column;
}

} // namespace

std::shared_ptr<const PlaceIndex> PlaceIndex::fromFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return nullptr;
    }
    return fromData(file.readAll(), error);
}

std::shared_ptr<const PlaceIndex> PlaceIndex::fromData(QByteArray data, QString *error)
{
    // make_shared cannot reach the private constructor, hence the plain new.
    std::shared_ptr<PlaceIndex> index(new PlaceIndex(std::move(data)));
    if (!index->validate(error))
        return nullptr;
    return index;
}

quint32 PlaceIndex::word(qsizetype offset) const
{
    return qFromLittleEndian<quint32>(m_data.constData() + offset);
}

bool PlaceIndex::validate(QString *error)
{
    auto fail = [error](const QString &reason) {
        *error = QStringLiteral("place index is damaged: ") + reason;
        return false;
    };
    // The size test comes first, so that the comparison and the header reads below stay inside the
    // data.
    if (m_data.size() < headerSize || !std::equal(magic, magic + 4, m_data.constData()))
        return fail(QStringLiteral("not a place index"));
    if (word(4) != formatVersion)
        return fail(QStringLiteral("unknown version %1").arg(word(4)));
    m_placeCount = word(8);
    m_regionCount = word(12);
    m_stringBytes = word(16);
    m_rows = word(20);
    m_columns = word(24);
    // The cell arithmetic uses the compiled-in grid, so a file with another grid would be read at
    // the wrong cells.
    if (m_rows != rows || m_columns != columns)
        return fail(QStringLiteral("unexpected grid %1x%2").arg(m_rows).arg(m_columns));

    // One entry more than there are cells: cell c holds the places from entry c up to, but not
    // including, entry c + 1, and the last cell needs an end too. The 64-bit sums cannot wrap,
    // whatever counts the header claims.
    const qint64 cellBytes = (qint64(rows) * columns + 1) * 4;
    m_cellsOffset = headerSize;
    m_regionsOffset = m_cellsOffset + cellBytes;
    m_placesOffset = m_regionsOffset + qint64(m_regionCount) * 4;
    m_stringsOffset = m_placesOffset + qint64(m_placeCount) * placeSize;
    if (m_stringsOffset + qint64(m_stringBytes) != m_data.size())
        return fail(QStringLiteral("size does not match its header"));

    const auto validString = [this](quint32 offset) {
        // The two length bytes must lie inside the string section before lengthAt() may read them.
        if (qint64(offset) + 2 > m_stringBytes)
            return false;
        const quint16 length = lengthAt(m_data.constData() + m_stringsOffset + offset);
        return qint64(offset) + 2 + length <= m_stringBytes;
    };

    // Starting at 0, ending at the place count and never decreasing, the table assigns each place
    // to exactly one cell, so the loop below checks every place once.
    if (word(m_cellsOffset) != 0 || word(m_cellsOffset + cellBytes - 4) != m_placeCount)
        return fail(QStringLiteral("cell table does not cover the places"));
    for (quint32 cell = 0; cell < rows * columns; ++cell) {
        const quint32 first = word(m_cellsOffset + 4 * qsizetype(cell));
        const quint32 end = word(m_cellsOffset + 4 * qsizetype(cell + 1));
        if (end < first || end > m_placeCount)
            return fail(QStringLiteral("cell table out of order"));
        for (quint32 place = first; place < end; ++place) {
            const qsizetype at = m_placesOffset + qsizetype(place) * placeSize;
            const auto latitude = qint32(word(at));
            const auto longitude = qint32(word(at + 4));
            // Widened to 64 bits because the absolute value of the smallest qint32 does not fit
            // into a qint32. The cell must match as well, or placeAt() would miss the place when
            // it searches the cells around a point.
            if (std::abs(qint64(latitude)) > 90 * qint64(coordinateScale)
                || std::abs(qint64(longitude)) > 180 * qint64(coordinateScale)
                || cellIndex(latitude, longitude) != int(cell))
                return fail(QStringLiteral("place %1 has a bad position").arg(place));
            const quint32 region = word(at + 12);
            if (!validString(word(at + 8)) || (region != noRegion && region >= m_regionCount))
                return fail(QStringLiteral("place %1 has a bad name").arg(place));
        }
    }
    for (quint32 region = 0; region < m_regionCount; ++region) {
        if (!validString(word(m_regionsOffset + 4 * qsizetype(region))))
            return fail(QStringLiteral("region %1 has a bad name").arg(region));
    }
    return true;
}

// The stored length counts UTF-8 bytes, not characters. The offset must be one that validate() has
// accepted.
QString PlaceIndex::stringAt(quint32 offset) const
{
    const char *at = m_data.constData() + m_stringsOffset + offset;
    return QString::fromUtf8(at + 2, lengthAt(at));
}

PlaceIndex::Place PlaceIndex::placeRecord(quint32 index) const
{
    const qsizetype at = m_placesOffset + qsizetype(index) * placeSize;
    Place place;
    // The cast to qint32 brings back the sign of southern and western values before scaling;
    // 4813743 becomes 48.13743.
    place.coordinate = {qint32(word(at)) / coordinateScale, qint32(word(at + 4)) / coordinateScale};
    place.name = stringAt(word(at + 8));
    const quint32 region = word(at + 12);
    if (region != noRegion)
        place.region = stringAt(word(m_regionsOffset + 4 * qsizetype(region)));
    place.population = word(at + 16);
    return place;
}

std::optional<PlaceIndex::Place> PlaceIndex::placeAt(GeoCoordinate coordinate, double cutoffKm) const
{
    // Written as a negated comparison so that a NaN cutoff is turned away along with negative
    // ones.
    if (!coordinate.isValid() || !(cutoffKm >= 0.0))
        return std::nullopt;
    const double spanLatitude = cutoffKm / kmPerDegree;
    const int firstRow = std::clamp(int(std::floor(coordinate.latitude - spanLatitude + 90.0)), 0, int(rows) - 1);
    const int lastRow = std::clamp(int(std::floor(coordinate.latitude + spanLatitude + 90.0)), 0, int(rows) - 1);
    // Columns narrow towards the poles; near them every column is within reach.
    const double widest = std::cos(std::min(90.0, std::abs(coordinate.latitude) + spanLatitude) * std::numbers::pi
                                   / 180.0);
    int firstColumn = 0;
    int lastColumn = int(columns) - 1;
    // The first test avoids dividing by almost zero at a pole; a span of 180 degrees or more
    // reaches every column anyway. At latitude 60 a 30 km cutoff spans about 0.27 degrees of
    // latitude and 0.54 of longitude.
    if (widest > 1e-9 && spanLatitude / widest < 180.0) {
        const double spanLongitude = spanLatitude / widest;
        // Not clamped, unlike the rows: at longitude -179.9 with a span of 0.3 this is -1, which
        // the loop folds to column 359.
        firstColumn = int(std::floor(coordinate.longitude - spanLongitude + 180.0));
        // At most one full turn, so that no cell is visited twice.
        lastColumn = std::min(firstColumn + int(columns) - 1,
                              int(std::floor(coordinate.longitude + spanLongitude + 180.0)));
    }

    struct Candidate
    {
        quint32 index;
        double distance;
        double score;
    };
    std::optional<Candidate> nearest;
    std::optional<Candidate> inside;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            // Wraps across the 180th meridian.
            const int cell = row * int(columns) + (column % int(columns) + int(columns)) % int(columns);
            const quint32 end = word(m_cellsOffset + 4 * qsizetype(cell + 1));
            for (quint32 place = word(m_cellsOffset + 4 * qsizetype(cell)); place < end; ++place) {
                const qsizetype at = m_placesOffset + qsizetype(place) * placeSize;
                const GeoCoordinate position{qint32(word(at)) / coordinateScale,
                                             qint32(word(at + 4)) / coordinateScale};
                // A pair without a distance counts as beyond the cutoff and is skipped.
                const double distance = GeoDistance::kilometres(coordinate, position).value_or(cutoffKm + 1.0);
                if (distance > cutoffKm)
                    continue;
                // 0 is the centre and 1 the edge of the extent. Six km from a city of a million
                // (extent about 12.6 km) scores 0.48 and beats a town of 18 000 two km away, which
                // scores about 0.8.
                const double score = distance / extentKm(word(at + 16));
                if (!nearest || distance < nearest->distance)
                    nearest = Candidate{place, distance, score};
                if (score <= 1.0 && (!inside || score < inside->score))
                    inside = Candidate{place, distance, score};
            }
        }
    }
    // A point inside some place's extent belongs to the place it is deepest inside; elsewhere
    // (countryside between towns) the nearest place names it.
    const std::optional<Candidate> chosen = inside ? inside : nearest;
    if (!chosen)
        return std::nullopt;
    Place result = placeRecord(chosen->index);
    result.distanceKm = chosen->distance;
    return result;
}

} // namespace tavrino
