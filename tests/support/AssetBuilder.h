// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoAsset.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavrino::test {

// Asset values for the fake library in one line:
//     library.addAsset(AssetBuilder(u"a.jpg"_s).created(when).favorite());
class AssetBuilder
{
public:
    explicit AssetBuilder(const QString &identifier)
    {
        m_asset.localIdentifier = identifier;
        m_asset.mediaType = MediaType::image;
    }

    // The setters return the builder itself, so calls chain; when two touch the same field, the
    // later one wins.
    AssetBuilder &created(const QDateTime &date)
    {
        m_asset.creationDate = date;
        return *this;
    }
    AssetBuilder &undated()
    {
        m_asset.creationDate.reset();
        return *this;
    }
    // Sets type and duration together. A later mediaType() changes the type alone and leaves these
    // seconds in place.
    AssetBuilder &video(double seconds = 5.0)
    {
        m_asset.mediaType = MediaType::video;
        m_asset.duration = seconds;
        return *this;
    }
    AssetBuilder &mediaType(MediaType type)
    {
        m_asset.mediaType = type;
        return *this;
    }
    AssetBuilder &subtypes(MediaSubtypes subtypes)
    {
        m_asset.mediaSubtypes = subtypes;
        return *this;
    }
    AssetBuilder &favorite(bool favorite = true)
    {
        m_asset.isFavorite = favorite;
        return *this;
    }
    AssetBuilder &located(double latitude, double longitude)
    {
        m_asset.location = GeoCoordinate{latitude, longitude};
        return *this;
    }
    // Leaves the media type as it is, so an image can carry a duration too.
    AssetBuilder &duration(double seconds)
    {
        m_asset.duration = seconds;
        return *this;
    }

    // Not explicit, so a finished chain can go straight into a call that takes a PhotoAsset. It
    // hands out a copy, which leaves the builder free to make further assets.
    operator PhotoAsset() const { return m_asset; }

private:
    PhotoAsset m_asset;
};

} // namespace tavrino::test
