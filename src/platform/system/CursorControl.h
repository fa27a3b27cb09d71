// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavrino {

// Hides and shows the mouse cursor over the player. Balanced: hide while hidden and show while
// shown do nothing, so one show always brings back a cursor however often it was hidden.
class CursorControl
{
public:
    virtual ~CursorControl() = default;

    virtual void hideCursor() = 0;
    virtual void showCursor() = 0;
    [[nodiscard]] virtual bool isCursorHidden() const = 0;
};

} // namespace tavrino
