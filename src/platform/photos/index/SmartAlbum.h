// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tavrino {

// The smart albums, in the order the library lists them.
enum class SmartAlbum {
    favorites,
    videos,
    livePhotos,
    panoramas,
    recentlyAdded,
    screenshots,
    selfies,
};

struct SmartAlbumInfo
{
    SmartAlbum album;
    QString key; // the part after "smart:"
    QString title;
};

class SmartAlbums
{
public:
    static const QList<SmartAlbumInfo> &all();
    static QString identifier(SmartAlbum album);
    [[nodiscard]] static std::optional<SmartAlbum> fromIdentifier(const QString &collectionIdentifier);
    static QString title(SmartAlbum album);

    // How far back "Zuletzt hinzugefügt" reaches.
    static constexpr int recentDays = 30;
};

} // namespace tavrino
