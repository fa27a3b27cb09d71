// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScreenSampler.h"

#include <QRect>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>

namespace tavrino::bench {

namespace {

// Xlib's default handler ends the process on any protocol error; a refused read is a missing
// sample here, not a reason to leave the servers and programs of a benchmark behind.
int ignoreError(Display *, XErrorEvent *)
{
    return 0;
}

// One colour channel of a pixel, scaled to 0-255 whatever the mask's width.
double channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0.0;
    const unsigned long value = (pixel & mask) >> std::countr_zero(mask);
    return double(value) * 255.0 / double(mask >> std::countr_zero(mask));
}

} // namespace

std::unique_ptr<ScreenSampler> ScreenSampler::open(const QString &display)
{
    XSetErrorHandler(ignoreError);
    Display *opened = XOpenDisplay(display.toLocal8Bit().constData());
    if (!opened)
        return nullptr;
    return std::unique_ptr<ScreenSampler>(new ScreenSampler(opened));
}

ScreenSampler::ScreenSampler(Display *display) : m_display(display) {}

ScreenSampler::~ScreenSampler()
{
    XCloseDisplay(m_display);
}

QSize ScreenSampler::size() const
{
    const int screen = DefaultScreen(m_display);
    return {DisplayWidth(m_display, screen), DisplayHeight(m_display, screen)};
}

std::optional<MeanColour> ScreenSampler::mean(QPoint at, int side) const
{
    if (side < 1 || !QRect(QPoint(0, 0), size()).contains(QRect(at, QSize(side, side))))
        return std::nullopt;
    XImage *image = XGetImage(m_display, DefaultRootWindow(m_display), at.x(), at.y(), unsigned(side), unsigned(side),
                              AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    MeanColour sum;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            sum.red += channel(pixel, image->red_mask);
            sum.green += channel(pixel, image->green_mask);
            sum.blue += channel(pixel, image->blue_mask);
        }
    }
    XDestroyImage(image);
    const double count = double(side) * side;
    return MeanColour{sum.red / count, sum.green / count, sum.blue / count};
}

} // namespace tavrino::bench
