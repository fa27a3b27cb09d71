// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frame/TimingCurves.h"

#include "platform/system/EaseInOut.h"

namespace tavrino {

// Gives QML the shared ease-in-out spline as a flat list of numbers; the engine owns the instance
// made here.
TimingCurves *TimingCurves::create(QQmlEngine *, QJSEngine *)
{
    return new TimingCurves;
}

QVariantList TimingCurves::easeInOut()
{
    QVariantList points;
    for (const qreal value : easeInOutBezierSpline())
        points << value;
    return points;
}

} // namespace tavrino
