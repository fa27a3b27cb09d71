// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Tavrino

// A number animation on the program's one ease-in-out curve, the one the C++ motion follows too.
NumberAnimation {
    easing.type: Easing.BezierSpline
    easing.bezierCurve: TimingCurves.easeInOut
}
