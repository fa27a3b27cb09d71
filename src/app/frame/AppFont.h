// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tavrino {

// The shared text styles of the library screens, each made once from the system font so that
// they follow the desktop's font size: headline, body, caption, semibold title 3, medium caption,
// and for the player bold title 3, medium title 2, title 2, title and callout.
class AppFont : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QFont headline READ headline CONSTANT)
    Q_PROPERTY(QFont body READ body CONSTANT)
    Q_PROPERTY(QFont caption READ caption CONSTANT)
    Q_PROPERTY(QFont title3Semibold READ title3Semibold CONSTANT)
    Q_PROPERTY(QFont captionMedium READ captionMedium CONSTANT)
    Q_PROPERTY(QFont title3Bold READ title3Bold CONSTANT)
    Q_PROPERTY(QFont title2Medium READ title2Medium CONSTANT)
    Q_PROPERTY(QFont title READ title CONSTANT)
    Q_PROPERTY(QFont title2 READ title2 CONSTANT)
    Q_PROPERTY(QFont callout READ callout CONSTANT)

public:
    static AppFont *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    static QFont headline();
    static QFont body();
    static QFont caption();
    static QFont title3Semibold();
    static QFont captionMedium();
    static QFont title3Bold();
    static QFont title2Medium();
    static QFont title();
    static QFont title2();
    static QFont callout();

private:
    AppFont() = default;
};

} // namespace tavrino
