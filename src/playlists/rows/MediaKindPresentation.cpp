// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlists/rows/MediaKindPresentation.h"

using namespace Qt::StringLiterals;

namespace tavrino {

// Maps a media kind to its display name, placeholder symbol and corner badge; photos and panoramas
// leave the badge empty.
MediaKindPresentation MediaKindPresentation::of(MediaKind kind)
{
    switch (kind) {
    case MediaKind::photo:
        return {u"Foto"_s, u"photo"_s, {}};
    case MediaKind::livePhoto:
        return {u"Live Photo"_s, u"livephoto"_s, u"livephoto"_s};
    case MediaKind::panorama:
        return {u"Panoramafoto"_s, u"pano"_s, {}};
    case MediaKind::video:
        return {u"Video"_s, u"video"_s, u"play.fill"_s};
    }
    // The switch has no default, so only a value outside these kinds could arrive here.
    Q_UNREACHABLE();
    return {};
}

} // namespace tavrino
