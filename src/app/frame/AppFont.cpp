// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frame/AppFont.h"

#include <QGuiApplication>

namespace tavrino {

namespace {

// Sizes relative to the desktop's body font, in the proportions of the usual text styles
// (body 13, headline 13 bold, caption 10, callout 12, title 3 15, title 2 17, title 22).
QFont scaled(double factor, QFont::Weight weight)
{
    // Works on a copy, so the application's own font keeps its size and weight.
    QFont font = QGuiApplication::font();
    // A font given in pixels reports a point size of -1, so its pixel size is scaled instead. The
    // lower bound of 1 keeps that size valid: 13 pixels times 10/13 gives 10.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * factor)));
    font.setWeight(weight);
    return font;
}

} // namespace

// The constructor is private, so the QML engine gets its singleton object here and takes ownership
// of it.
AppFont *AppFont::create(QQmlEngine *, QJSEngine *)
{
    return new AppFont;
}

QFont AppFont::headline()
{
    // The static is filled on the first call, so the application object must exist by then. Later
    // calls return the same font, as the CONSTANT property promises.
    static const QFont font = scaled(1.0, QFont::Bold);
    return font;
}

QFont AppFont::body()
{
    static const QFont font = scaled(1.0, QFont::Normal);
    return font;
}

QFont AppFont::caption()
{
    // With a 13 point system font this gives 10 points.
    static const QFont font = scaled(10.0 / 13.0, QFont::Normal);
    return font;
}

QFont AppFont::title3Semibold()
{
    static const QFont font = scaled(15.0 / 13.0, QFont::DemiBold);
    return font;
}

QFont AppFont::captionMedium()
{
    static const QFont font = scaled(10.0 / 13.0, QFont::Medium);
    return font;
}

QFont AppFont::title3Bold()
{
    static const QFont font = scaled(15.0 / 13.0, QFont::Bold);
    return font;
}

QFont AppFont::title2Medium()
{
    static const QFont font = scaled(17.0 / 13.0, QFont::Medium);
    return font;
}

QFont AppFont::title()
{
    static const QFont font = scaled(22.0 / 13.0, QFont::Normal);
    return font;
}

QFont AppFont::title2()
{
    static const QFont font = scaled(17.0 / 13.0, QFont::Normal);
    return font;
}

QFont AppFont::callout()
{
    static const QFont font = scaled(12.0 / 13.0, QFont::Normal);
    return font;
}

} // namespace tavrino
