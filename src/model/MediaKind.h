// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tavrino {

// The kind of medium an item refers to. Stored as its raw text, the case name; reading is
// case-sensitive and any other text is no kind (an item then reads as a photo).
enum class MediaKind { photo, livePhoto, panorama, video };

QString toRawValue(MediaKind value);
[[nodiscard]] std::optional<MediaKind> mediaKindFromRawValue(QStringView raw);
// Every case, in declaration order.
QList<MediaKind> allMediaKinds();

} // namespace tavrino
