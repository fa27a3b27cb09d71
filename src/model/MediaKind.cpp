// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/MediaKind.h"

namespace tavrino {

// Translates kinds to their stored text and back. The two directions spell the names separately
// and must agree, or a written kind would not be recognised when read; a new kind needs an entry
// in both and in the list.
QString toRawValue(MediaKind value)
{
    switch (value) {
    case MediaKind::photo:
        return QStringLiteral("photo");
    case MediaKind::livePhoto:
        return QStringLiteral("livePhoto");
    case MediaKind::panorama:
        return QStringLiteral("panorama");
    case MediaKind::video:
        return QStringLiteral("video");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<MediaKind> mediaKindFromRawValue(QStringView raw)
{
    if (raw == u"photo")
        return MediaKind::photo;
    if (raw == u"livePhoto")
        return MediaKind::livePhoto;
    if (raw == u"panorama")
        return MediaKind::panorama;
    if (raw == u"video")
        return MediaKind::video;
    return std::nullopt;
}

QList<MediaKind> allMediaKinds()
{
    return {MediaKind::photo, MediaKind::livePhoto, MediaKind::panorama, MediaKind::video};
}

} // namespace tavrino
