// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

struct _XDisplay;

namespace tavrino::bench {

struct MeanColour
{
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
};

// Reads what an X server shows: small squares of its screen, as every window on it draws there,
// each read a round trip to the server. Xlib stays inside this class, so that its macros never
// meet Qt's headers.
class ScreenSampler
{
public:
    // None when the display cannot be opened.
    [[nodiscard]] static std::unique_ptr<ScreenSampler> open(const QString &display);
    ~ScreenSampler();
    ScreenSampler(const ScreenSampler &) = delete;
    ScreenSampler &operator=(const ScreenSampler &) = delete;

    [[nodiscard]] QSize size() const;
    // The mean colour of the `side` x `side` screen pixels whose top-left corner is `at`; none when
    // the square is off the screen or the server does not hand it out.
    [[nodiscard]] std::optional<MeanColour> mean(QPoint at, int side) const;

private:
    explicit ScreenSampler(_XDisplay *display);

    _XDisplay *m_display;
};

} // namespace tavrino::bench
