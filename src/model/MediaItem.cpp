// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/MediaItem.h"

#include "model/Playlist.h"

namespace tavrino {

namespace {

// Ties a playlist entry to the store: the entity description lists the stored attributes and one
// inverse relation, and the accessors reach the values through PersistentModel. The owner is
// addressed by this position in entity.inverses, so the number and that list must change together.
constexpr int playlistInverse = 0;

} // namespace

const EntityDescription &MediaItem::entityDescription()
{
    static const EntityDescription description = [] {
        using Type = EntityDescription::Type;
        EntityDescription entity;
        entity.name = QStringLiteral("MediaItem");
        // Kept in the order of the Attribute enum, whose values the accessors pass as the
        // attribute's position.
        entity.attributes = {
            {QStringLiteral("id"), Type::Uuid, {}, false},
            {QStringLiteral("localIdentifier"), Type::Text, QString(QLatin1String("")), false},
            {QStringLiteral("kindRawValue"), Type::Text, QStringLiteral("photo"), false},
            {QStringLiteral("order"), Type::Integer, qint64(0), false},
        };
        entity.inverses = {{QStringLiteral("playlist"), QStringLiteral("Playlist"), Playlist::ItemsStorage}};
        entity.createForRow = [] { return new MediaItem(RowTag()); };
        return entity;
    }();
    return description;
}

MediaItem::MediaItem(RowTag tag) : PersistentModel(entityDescription(), tag) {}

MediaItem::MediaItem(const QUuid &id, const QString &localIdentifier, MediaKind kind, qint64 order)
    : PersistentModel(entityDescription())
{
    setId(id);
    setLocalIdentifier(localIdentifier);
    setKindRawValue(toRawValue(kind));
    setOrder(order);
}

Playlist *MediaItem::playlist() const
{
    // The unchecked cast relies on the inverse naming Playlist as its owner entity.
    return static_cast<Playlist *>(owner(playlistInverse));
}

void MediaItem::setPlaylist(Playlist *playlist)
{
    setOwner(playlistInverse, playlist);
}

MediaKind MediaItem::kind() const
{
    // The fallback leaves the stored text as it is.
    return mediaKindFromRawValue(kindRawValue()).value_or(MediaKind::photo);
}

} // namespace tavrino
