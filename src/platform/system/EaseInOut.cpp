// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/EaseInOut.h"

#include <QPointF>

namespace tavrino {

namespace {

// The three points feed both the QEasingCurve and the flat x, y list, so the two forms stay the
// same curve.
const QPointF firstControl(0.42, 0.0);
const QPointF secondControl(0.58, 1.0);
const QPointF end(1.0, 1.0);

} // namespace

const QEasingCurve &easeInOutCurve()
{
    // Built once, on the first call; later calls return the same object.
    static const QEasingCurve curve = [] {
        QEasingCurve easing(QEasingCurve::BezierSpline);
        easing.addCubicBezierSegment(firstControl, secondControl, end);
        return easing;
    }();
    return curve;
}

QList<qreal> easeInOutBezierSpline()
{
    return {firstControl.x(), firstControl.y(), secondControl.x(), secondControl.y(), end.x(), end.y()};
}

} // namespace tavrino
