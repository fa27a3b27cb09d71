// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/OfflineGeocoder.h"

#include <QLoggingCategory>
#include <QtConcurrent>

#include <qcorofuture.h>

namespace tavrino {

namespace {
// Answers reverse geocoding requests from a place index that is read on a worker thread at the
// first valid request. placeName() waits for that shared load and hands its outcome to lookup(),
// which turns it into a result.
Q_LOGGING_CATEGORY(lcGeocoder, "OfflineGeocoder")
}

OfflineGeocoder::OfflineGeocoder(QString indexPath) : m_indexPath(std::move(indexPath)) {}

QString OfflineGeocoder::defaultIndexPath()
{
    return QStringLiteral(":/tavrino/maps/places.bin");
}

OfflineGeocoder &OfflineGeocoder::shared()
{
    static OfflineGeocoder geocoder;
    return geocoder;
}

QFuture<OfflineGeocoder::Loaded> OfflineGeocoder::load()
{
    // A failed load is kept as well, so later requests get the same error without another read.
    // The task has its own copy of the path and needs nothing else of this object.
    if (!m_loading.isValid()) {
        m_loading = QtConcurrent::run([path = m_indexPath] {
            Loaded loaded;
            loaded.index = PlaceIndex::fromFile(path, &loaded.error);
            if (!loaded.index)
                qCWarning(lcGeocoder).noquote() << loaded.error;
            return loaded;
        });
    }
    return m_loading;
}

QCoro::Task<ReverseGeocoding::Result> OfflineGeocoder::placeName(GeoCoordinate coordinate)
{
    if (!coordinate.isValid())
        co_return Result::notFound();
    // Only the future is used after the wait, so the geocoder may go away meanwhile.
    QFuture<Loaded> loading = load();
    if (!loading.isFinished())
        co_await loading;
    co_return lookup(loading.result(), coordinate);
}

ReverseGeocoding::Result OfflineGeocoder::lookup(const Loaded &loaded, GeoCoordinate coordinate)
{
    if (!loaded.index)
        return Result::failed(loaded.error);
    const std::optional<PlaceIndex::Place> place = loaded.index->placeAt(coordinate, cutoffKm);
    // No place and an empty name both end as not found; only a missing index counts as a failure.
    const QString name = place ? formatPlaceName(place->name, place->region) : QString();
    return name.isEmpty() ? Result::notFound() : Result::found(name);
}

} // namespace tavrino
