// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/geo/GeoCoordinate.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace tavrino {

// The GeoNames places of the reverse geocoder, as converted by tools/geodata/build-places.js:
// places bucketed by 1-degree cells so that a lookup reads only the cells around the point.
// Immutable once read, so one index can be shared between threads.
class PlaceIndex
{
public:
    struct Place
    {
        QString name;
        QString region;
        GeoCoordinate coordinate;
        quint32 population = 0;
        double distanceKm = 0.0;
    };

    // Checks the whole file up front, so lookups never read outside it. Null with `error` set
    // when the data is missing, truncated or inconsistent.
    static std::shared_ptr<const PlaceIndex> fromData(QByteArray data, QString *error);
    static std::shared_ptr<const PlaceIndex> fromFile(const QString &path, QString *error);

    // The place the coordinate most likely belongs to, among places at most `cutoffKm` away.
    std::optional<Place> placeAt(GeoCoordinate coordinate, double cutoffKm) const;

    int placeCount() const { return int(m_placeCount); }

private:
    explicit PlaceIndex(QByteArray data) : m_data(std::move(data)) {}

    [[nodiscard]] bool validate(QString *error);
    QString stringAt(quint32 offset) const;
    quint32 word(qsizetype offset) const;
    Place placeRecord(quint32 index) const;

    QByteArray m_data;
    quint32 m_placeCount = 0;
    quint32 m_regionCount = 0;
    quint32 m_stringBytes = 0;
    quint32 m_rows = 0;
    quint32 m_columns = 0;
    qsizetype m_cellsOffset = 0;
    qsizetype m_regionsOffset = 0;
    qsizetype m_placesOffset = 0;
    qsizetype m_stringsOffset = 0;
};

} // namespace tavrino
