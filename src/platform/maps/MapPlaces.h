// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace tavrino {

// The places a base map may label, largest population first.
class MapPlaces
{
public:
    struct Place
    {
        QPointF world;
        quint32 population = 0;
        QString name;
    };

    // Decodes a converted places file; returns nothing and sets *error when it is not one.
    [[nodiscard]] static std::optional<MapPlaces> decode(QByteArrayView data, QString *error);

    const std::vector<Place> &places() const { return m_places; }

private:
    std::vector<Place> m_places;
};

} // namespace tavrino
