// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QEasingCurve>
#include <QList>

namespace tavrino {

// The one ease-in-out timing curve of the program, the cubic Bézier (0.42, 0, 0.58, 1): media
// transitions, fades of the title frame, controls, place capsule and Live Photo clip, camera
// moves and drawn route lines all follow it.
[[nodiscard]] const QEasingCurve &easeInOutCurve();

// The same curve as QML's Easing.BezierSpline takes it: both control points and the end point.
[[nodiscard]] QList<qreal> easeInOutBezierSpline();

} // namespace tavrino
