// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QMetaType>

namespace tavrino::test {

// The fixture clips carry a white square in the top-left corner of their upright picture; where
// it shows tells how a frame was turned.
enum class Corner { topLeft, bottomLeft };

// Whether `image`, the picture of one clip frame cut to its edges, shows the white square in
// `corner` and in no other corner.
[[nodiscard]] bool clipMarkerIn(const QImage &image, Corner corner);

} // namespace tavrino::test

Q_DECLARE_METATYPE(tavrino::test::Corner)
