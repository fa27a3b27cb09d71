// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/index/SmartAlbum.h"

namespace tavrino {

// Holds the one table of smart albums and translates between the enum, the prefixed collection
// identifier and the title. The table is built on the first call and handed out by reference from
// then on. The other three functions scan it from the top, so an enum value without a row here
// gets an empty identifier and title.
const QList<SmartAlbumInfo> &SmartAlbums::all()
{
    static const QList<SmartAlbumInfo> albums{
        {SmartAlbum::favorites, QStringLiteral("favorites"), QStringLiteral("Favoriten")},
        {SmartAlbum::videos, QStringLiteral("videos"), QStringLiteral("Videos")},
        {SmartAlbum::livePhotos, QStringLiteral("livePhotos"), QStringLiteral("Live Photos")},
        {SmartAlbum::panoramas, QStringLiteral("panoramas"), QStringLiteral("Panoramen")},
        {SmartAlbum::recentlyAdded, QStringLiteral("recentlyAdded"), QStringLiteral("Zuletzt hinzugefügt")},
        {SmartAlbum::screenshots, QStringLiteral("screenshots"), QStringLiteral("Bildschirmfotos")},
        {SmartAlbum::selfies, QStringLiteral("selfies"), QStringLiteral("Selfies")},
    };
    return albums;
}

QString SmartAlbums::identifier(SmartAlbum album)
{
    for (const SmartAlbumInfo &info : all()) {
        if (info.album == album)
            return QStringLiteral("smart:") + info.key;
    }
    return {};
}

// Compares the whole text and respects case: "smart:videos" gives videos, while "videos" and
// "smart:Videos" give nullopt.
std::optional<SmartAlbum> SmartAlbums::fromIdentifier(const QString &collectionIdentifier)
{
    for (const SmartAlbumInfo &info : all()) {
        if (collectionIdentifier == QStringLiteral("smart:") + info.key)
            return info.album;
    }
    return std::nullopt;
}

QString SmartAlbums::title(SmartAlbum album)
{
    for (const SmartAlbumInfo &info : all()) {
        if (info.album == album)
            return info.title;
    }
    return {};
}

} // namespace tavrino
