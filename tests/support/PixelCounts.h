// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>

namespace tavrino::test {

// Pixels within `area` darker than 90 in red, green and blue: the ink of a map's place names
// (dark grey text and dots), which no land, sea, border or pin colour comes near.
[[nodiscard]] int darkPixelsIn(const QImage &image, const QRect &area);

} // namespace tavrino::test
