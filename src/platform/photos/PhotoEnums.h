// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFlags>

// The raw values follow the Photos framework's, so tables written against it carry over.
namespace tavrino {

enum class MediaType : int {
    unknown = 0,
    image = 1,
    video = 2,
};

enum class MediaSubtype : unsigned {
    none = 0,
    photoPanorama = 1,
    photoLive = 8,
};
Q_DECLARE_FLAGS(MediaSubtypes, MediaSubtype)

enum class ResourceType : int {
    photo = 1,
    video = 2,
    fullSizePhoto = 5,
    fullSizeVideo = 6,
    pairedVideo = 9,
};

enum class AuthorizationStatus : int {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorized = 3,
    limited = 4,
};

// ready: the index answers for the whole library; indexing: the first scan of this root has not
// finished, so answers may be incomplete; unavailable: no root, or the root cannot be listed.
enum class LibraryState : int {
    ready,
    indexing,
    unavailable,
};

enum class CollectionKind : int {
    album,
    folder,
    smartAlbum,
};

// Which order collectionAssets() returns: the collection's own order (natural file-name order
// for albums, creation date for smart albums) or creation date ascending, ties by identifier.
enum class AssetSort : int {
    collectionOrder,
    creationDate,
};

enum class ContentMode : int {
    aspectFit = 0,
    aspectFill = 1,
};

enum class ImageDeliveryMode : int {
    opportunistic = 0,
    highQualityFormat = 1,
    fastFormat = 2,
};

enum class ImageResizeMode : int {
    none = 0,
    fast = 1,
    exact = 2,
};

enum class VideoDeliveryMode : int {
    automatic = 0,
    highQualityFormat = 1,
    mediumQualityFormat = 2,
    fastFormat = 3,
};

enum class VideoVersion : int {
    current = 0,
    original = 1,
};

} // namespace tavrino

Q_DECLARE_OPERATORS_FOR_FLAGS(tavrino::MediaSubtypes)
