// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/maps/PlaceIndex.h"
#include "platform/maps/ReverseGeocoding.h"

#include <QFuture>

#include <memory>

namespace tavrino {

// Reverse geocoding without a network: the GeoNames places compiled into the application. The
// index is read in the thread pool the first time it is needed (or when load() is called early);
// lookups then take well under a millisecond on the calling thread.
class OfflineGeocoder final : public ReverseGeocoding
{
public:
    // Farther than this from every place of at least 1 000 inhabitants (open sea, deserts, high
    // mountains), a name would describe somewhere else rather than where the photo was taken.
    // In settled land such places lie a few kilometres apart, so 30 km still names remote valleys
    // and coasts after their nearest town.
    static constexpr double cutoffKm = 30.0;

    struct Loaded
    {
        std::shared_ptr<const PlaceIndex> index;
        QString error;
    };

    explicit OfflineGeocoder(QString indexPath = defaultIndexPath());

    static QString defaultIndexPath();
    // The application's geocoder over the compiled-in index.
    static OfflineGeocoder &shared();

    // Starts reading the index in the thread pool unless that has begun already. A failed read is
    // not retried: the data is part of the program. Call it, like placeName, on the GUI thread.
    QFuture<Loaded> load();

    QCoro::Task<Result> placeName(GeoCoordinate coordinate) override;

    // For a loaded index: the answer without suspending.
    static Result lookup(const Loaded &loaded, GeoCoordinate coordinate);

private:
    QString m_indexPath;
    QFuture<Loaded> m_loading;
};

} // namespace tavrino
