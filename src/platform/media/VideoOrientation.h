// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>
#include <QSizeF>

namespace tavrino {

// The player backend already shows a clip upright by its track rotation. Some clips carry a
// rotation that disagrees with the orientation the library shows for the item; for those a
// further quarter turn, applied as VideoOutput.orientation, makes the picture portrait exactly
// when the item's reference size is.
class VideoOrientation
{
public:
    // Clockwise degrees for VideoOutput.orientation: 0 or 270. `shown` is the frame size as
    // the backend shows it; a reference without a positive width and height asks for nothing.
    static int extraTurn(QSize shown, QSizeF reference);
};

} // namespace tavrino
