// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/geo/GeoCoordinate.h"

#include <QString>

#include <qcorotask.h>

namespace tavrino {

// Turns a coordinate into a short place name ("City, Region"). Implementations answer on the
// thread that asked.
class ReverseGeocoding
{
public:
    // Only a failure (not "nothing here") should make callers back off.
    struct [[nodiscard]] Result
    {
        enum class Status { found, notFound, failed };

        Status status = Status::notFound;
        QString name;
        QString error;

        static Result found(QString placeName) { return {Status::found, std::move(placeName), {}}; }
        static Result notFound() { return {}; }
        static Result failed(QString message) { return {Status::failed, {}, std::move(message)}; }

        friend bool operator==(const Result &, const Result &) = default;
    };

    virtual ~ReverseGeocoding() = default;

    virtual QCoro::Task<Result> placeName(GeoCoordinate coordinate) = 0;

    // The city and the region that exist and are not blank, joined by ", "; empty when neither is.
    static QString formatPlaceName(const QString &city, const QString &region);
};

} // namespace tavrino
