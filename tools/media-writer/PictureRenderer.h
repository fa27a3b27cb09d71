// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>

namespace tavrino::media {

// Draws a picture that tells fixtures apart at thumbnail size: a gradient in colours derived from
// the label, a few shapes placed by it, a white square in the top-left corner (so a wrongly
// applied orientation shows) and the label as text. The same label always gives the same pixels.
// Text needs a QGuiApplication; without one the label is drawn only as its bar pattern.
class PictureRenderer
{
public:
    static QImage render(QSize size, const QString &label);

    // The stored pixels for a picture shown upright under the EXIF `orientation` (1-8).
    static QImage storedForOrientation(const QImage &upright, int orientation);
    // Size of the stored pixels for an upright size under the orientation.
    static QSize storedSize(QSize upright, int orientation);
};

} // namespace tavrino::media
