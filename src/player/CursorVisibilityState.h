// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

namespace tavrino {

// Whether this player window has hidden the mouse cursor without showing it again.
struct CursorVisibilityState
{
    Q_GADGET
    Q_PROPERTY(bool isHidden MEMBER isHidden CONSTANT)

public:
    bool isHidden = false;

    friend bool operator==(const CursorVisibilityState &, const CursorVisibilityState &) = default;
};

} // namespace tavrino
