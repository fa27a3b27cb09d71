// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ClipMarker.h"

#include <QColor>
#include <QPoint>

#include <algorithm>

namespace tavrino::test {

bool clipMarkerIn(const QImage &image, Corner corner)
{
    if (image.isNull())
        return false;
    // Samples slightly inside the edges: a 480 x 240 picture gives 240 / 24 = 10 pixels. Below 24
    // pixels the inset is 0, the corner pixel itself.
    const int inset = std::min(image.width(), image.height()) / 24;
    const auto white = [&](QPoint p) {
        const QColor c = image.pixelColor(p);
        return c.red() > 200 && c.green() > 200 && c.blue() > 200;
    };
    const QPoint topLeft(inset, inset);
    const QPoint bottomLeft(inset, image.height() - 1 - inset);
    const QPoint topRight(image.width() - 1 - inset, inset);
    const QPoint bottomRight(image.width() - 1 - inset, image.height() - 1 - inset);
    int whiteCorners = 0;
    for (const QPoint p : {topLeft, bottomLeft, topRight, bottomRight})
        whiteCorners += white(p) ? 1 : 0;
    // The count over all four corners turns down a picture that is white everywhere.
    return white(corner == Corner::topLeft ? topLeft : bottomLeft) && whiteCorners == 1;
}

} // namespace tavrino::test
