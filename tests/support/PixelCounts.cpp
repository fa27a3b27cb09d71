// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PixelCounts.h"

#include <QColor>

namespace tavrino::test {

// Visits each pixel of `area` that lies inside the image, so pixelColor() gets no outside
// coordinate; without overlap the result is 0. (89, 89, 89) counts, (90, 0, 0) does not.
int darkPixelsIn(const QImage &image, const QRect &area)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() < 90 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
        }
    }
    return count;
}

} // namespace tavrino::test
