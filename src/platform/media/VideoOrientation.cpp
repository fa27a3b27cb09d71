// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/VideoOrientation.h"

#include <cmath>

namespace tavrino {

namespace {

bool isPortrait(double width, double height)
{
    return std::abs(height) > std::abs(width);
}

} // namespace

int VideoOrientation::extraTurn(QSize shown, QSizeF reference)
{
    if (shown.width() <= 0 || shown.height() <= 0)
        return 0;
    if (!(reference.width() > 0.0) || !(reference.height() > 0.0))
        return 0;
    const bool wantPortrait = isPortrait(reference.width(), reference.height());
    if (isPortrait(shown.width(), shown.height()) == wantPortrait)
        return 0;
    // Either quarter turn swaps the sides; the counter-clockwise one is taken. A square picture
    // stays as it is, since no turn makes it portrait.
    const QSize turned = shown.transposed();
    return isPortrait(turned.width(), turned.height()) == wantPortrait ? 270 : 0;
}

} // namespace tavrino
