// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/MapData.h"

#include <QFile>
#include <QLoggingCategory>

#include <mutex>

namespace tavrino {

namespace {

// Decodes each embedded map file on first request and hands out the same immutable object from
// then on. Both accessors go through load, which turns a failed decode into a logged error and an
// empty object, so callers get a non-null pointer.
Q_LOGGING_CATEGORY(lcMap, "MapData")

QByteArray readResource(const QString &name)
{
    QFile file(QStringLiteral(":/tavrino/basemap/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcMap).noquote() << "Cannot open map data" << name << ":" << file.errorString();
        // For geometry, empty data then fails the header check, so load logs a second error.
        return {};
    }
    return file.readAll();
}

template <typename T>
std::shared_ptr<const T> load(const QString &name)
{
    QString error;
    std::optional<T> decoded = T::decode(readResource(name), &error);
    if (!decoded) {
        qCCritical(lcMap).noquote() << "Broken map data" << name << ":" << error;
        return std::make_shared<const T>();
    }
    return std::make_shared<const T>(std::move(*decoded));
}

} // namespace

std::shared_ptr<const MapGeometry> MapData::geometry(MapDetail detail)
{
    static std::once_flag flags[3];
    static std::shared_ptr<const MapGeometry> loaded[3];
    // Indexed by the value of MapDetail, so the order must match the enum.
    static const QString names[3] = {QStringLiteral("basemap-110m.bin"), QStringLiteral("basemap-50m.bin"),
                                     QStringLiteral("basemap-10m.bin")};
    const int i = int(detail);
    // Concurrent callers wait here until the slot is filled, so the read below needs no lock.
    std::call_once(flags[i], [i] { loaded[i] = load<MapGeometry>(names[i]); });
    return loaded[i];
}

std::shared_ptr<const MapPlaces> MapData::places()
{
    static std::once_flag flag;
    static std::shared_ptr<const MapPlaces> loaded;
    std::call_once(flag, [] { loaded = load<MapPlaces>(QStringLiteral("labels.bin")); });
    return loaded;
}

} // namespace tavrino
