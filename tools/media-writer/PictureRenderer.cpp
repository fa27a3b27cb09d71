// SPDX-License-Identifier: GPL-3.0-or-later
#include "media-writer/PictureRenderer.h"

#include <QCryptographicHash>
#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>

namespace tavrino::media {

namespace {

// A seed that stays the same across runs and Qt versions (qHash is salted per process).
QByteArray seedBytes(const QString &label)
{
    return QCryptographicHash::hash(label.toUtf8(), QCryptographicHash::Sha256);
}

// The hash has 32 bytes and higher indexes wrap: the last four bars in render() ask for 32-35 and
// get bytes 0-3. The cast keeps results in 0-255 where char is signed.
int byteAt(const QByteArray &seed, int index)
{
    return static_cast<unsigned char>(seed.at(index % seed.size()));
}

// False both without an application object and with a plain QCoreApplication.
bool canDrawText()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

QImage PictureRenderer::render(QSize size, const QString &label)
{
    QImage image(size, QImage::Format_RGB32);
    // An empty size or a failed allocation gives a null image, which is returned before a painter
    // is opened on it.
    if (image.isNull())
        return image;
    const QByteArray seed = seedBytes(label);
    // Scales a byte to 0-359, for example 128 to 180.
    const int hue = byteAt(seed, 0) * 359 / 255;
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal unit = std::min(w, h);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, w, h);
    background.setColorAt(0, QColor::fromHsv(hue, 170, 230));
    background.setColorAt(1, QColor::fromHsv((hue + 140) % 360, 200, 90));
    painter.fillRect(image.rect(), background);

    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        // The hues lie 60, 150 and 240 degrees from the base, and the alpha of 200 lets the
        // gradient show through.
        const QColor colour = QColor::fromHsv((hue + 60 + 90 * i) % 360, 150 + byteAt(seed, 4 + i) % 100, 240, 200);
        painter.setBrush(colour);
        // Centres stay within 20-80% of the width and 25-75% of the height; the radius is 8-20% of
        // the shorter side.
        const qreal cx = w * (0.2 + 0.6 * byteAt(seed, 8 + i) / 255.0);
        const qreal cy = h * (0.25 + 0.5 * byteAt(seed, 12 + i) / 255.0);
        const qreal r = unit * (0.08 + 0.12 * byteAt(seed, 16 + i) / 255.0);
        switch (i) {
        case 0:
            painter.drawEllipse(QPointF(cx, cy), r, r);
            break;
        case 1:
            painter.drawRect(QRectF(cx - r, cy - r * 0.7, 2 * r, 1.4 * r));
            break;
        default: {
            const QPointF triangle[] = {{cx, cy - r}, {cx + r, cy + r}, {cx - r, cy + r}};
            painter.drawPolygon(triangle, 3);
        }
        }
    }

    // Sixteen bars end one bar width from the right edge: at 640 pixels each is 10 wide, covering
    // 470 to 630. An odd seed byte gives a dark bar.
    const qreal bar = std::max<qreal>(1, w / 64);
    for (int i = 0; i < 16; ++i) {
        painter.setBrush(byteAt(seed, 20 + i) % 2 ? QColor(20, 20, 20) : QColor(235, 235, 235));
        painter.drawRect(QRectF(w - (16 - i) * bar - bar, h - h / 12 - bar, bar, h / 12));
    }

    // Drawn after the shapes and bars so that they cannot cover the corner mark.
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(0, 0, unit / 6, unit / 6));

    if (canDrawText() && !label.isEmpty()) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(std::max(8, int(unit / 9)));
        font.setBold(true);
        painter.setFont(font);
        // A path can be measured before drawing, and gets an outline that keeps it readable on any
        // background.
        QPainterPath text;
        text.addText(0, 0, font, label);
        const QRectF bounds = text.boundingRect();
        // Shrinks but never enlarges: a 400 wide label on a 320 wide picture gets 288 / 400 =
        // 0.72. The inner maximum avoids dividing by zero.
        const qreal scale = std::min<qreal>(1, w * 0.9 / std::max<qreal>(1, bounds.width()));
        // Points pass through these steps in reverse: the label's centre moves to the origin, is
        // scaled there, then lands in the middle of the picture.
        painter.translate(w / 2, h / 2);
        painter.scale(scale, scale);
        painter.translate(-bounds.center());
        painter.setPen(QPen(QColor(0, 0, 0, 180), std::max<qreal>(1, unit / 120)));
        painter.setBrush(Qt::white);
        painter.drawPath(text);
    }
    return image;
}

// Applies the inverse of what a viewer does. For 6 the viewer turns clockwise by 90, so the pixels
// are stored turned by 270 and the white corner lies at the bottom left. Values outside 2-8 return
// the picture unchanged.
QImage PictureRenderer::storedForOrientation(const QImage &upright, int orientation)
{
    // Orientations 2-5 and 7 undo themselves; 6 and 8 undo each other.
    const QTransform quarter = QTransform().rotate(90);
    switch (orientation) {
    case 2:
        return upright.mirrored(true, false);
    case 3:
        return upright.transformed(QTransform().rotate(180));
    case 4:
        return upright.mirrored(false, true);
    case 5:
        return upright.transformed(quarter).mirrored(true, false);
    case 6:
        return upright.transformed(QTransform().rotate(270));
    case 7:
        return upright.transformed(quarter).mirrored(false, true);
    case 8:
        return upright.transformed(quarter);
    default:
        return upright;
    }
}

// Must agree with storedForOrientation(): 5-8 include a quarter turn, so 400x300 becomes 300x400.
QSize PictureRenderer::storedSize(QSize upright, int orientation)
{
    return orientation >= 5 && orientation <= 8 ? upright.transposed() : upright;
}

} // namespace tavrino::media
