// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/MapPlaces.h"

#include "platform/maps/MapDataReader.h"
#include "platform/maps/MapProjection.h"

#include <cmath>

// File layout: "TVMP", version byte, kind byte 2, place count, then per place the latitude and
// longitude in units of 1e-5 degrees (signed varints), the population and the name (length and
// UTF-8 bytes), ordered by population, largest first.

namespace tavrino {

std::optional<MapPlaces> MapPlaces::decode(QByteArrayView data, QString *error)
{
    const auto failed = [error](const char *what) -> std::optional<MapPlaces> {
        if (error)
            *error = QString::fromLatin1(what);
        return std::nullopt;
    };
    MapDataReader reader(data);
    if (!reader.readHeader(MapDataReader::Kind::Places))
        return failed("not a map places file of this version");
    MapPlaces result;
    result.m_places.resize(reader.readCount(4));
    for (Place &place : result.m_places) {
        const double latitude = double(reader.readVarSInt()) * 1e-5;
        const double longitude = double(reader.readVarSInt()) * 1e-5;
        place.population = reader.readVarUInt();
        place.name = reader.readString();
        if (!reader.ok() || std::abs(latitude) > 90.0 || std::abs(longitude) > 180.0)
            return failed("broken place");
        place.world = MapProjection::worldPoint({latitude, longitude});
    }
    if (!reader.ok() || !reader.atEnd())
        return failed("broken places file");
    return result;
}

} // namespace tavrino
