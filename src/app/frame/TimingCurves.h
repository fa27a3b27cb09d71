// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tavrino {

// The program's timing curves for QML animations, the same the C++ motion uses:
//     easing.type: Easing.BezierSpline
//     easing.bezierCurve: TimingCurves.easeInOut
// as EaseInOutAnimation sets them.
class TimingCurves : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList easeInOut READ easeInOut CONSTANT)

public:
    static TimingCurves *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    static QVariantList easeInOut();

private:
    TimingCurves() = default;
};

} // namespace tavrino
