// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frame/MainWindowPlacement.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>

#include <algorithm>

namespace tavrino {

namespace {

// Restores a main window's size and place from the settings and writes them back as the window
// changes. The work starts in place(), which gathers the usable screen areas, lets restored() fit
// the saved rectangle to them, applies the result and only then connects the handlers that save.
// The calculation in restored() uses nothing but its arguments.
const QString geometryKey = QStringLiteral("mainWindow/geometry");

// How much of a window's top edge a screen must show for the window to be grabbed and moved.
constexpr int reachableWidth = 100;
constexpr int reachableHeight = 40;

bool showsTopEdge(const QRect &screen, const QRect &window)
{
    // A window of 1000 by 700 has a strip of 1000 by 40 tested: its full height and at least 100
    // of its width must be on this one screen. Smaller windows need only their own size.
    const QRect topEdge(window.left(), window.top(), window.width(), std::min(reachableHeight, window.height()));
    const QRect shown = screen.intersected(topEdge);
    return shown.width() >= std::min(reachableWidth, window.width()) && shown.height() == topEdge.height();
}

} // namespace

void MainWindowPlacement::place(QQuickWindow &window, bool withPosition)
{
    QList<QRect> screens;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screens.append(primary->availableGeometry());
    for (const QScreen *screen : QGuiApplication::screens()) {
        // The primary screen is already first in the list, where restored() looks for its
        // fallback, and must not be added twice.
        if (screen != QGuiApplication::primaryScreen())
            screens.append(screen->availableGeometry());
    }
    if (const std::optional<QRect> placement = restored(QSettings().value(geometryKey).toRect(), screens,
                                                        window.minimumSize())) {
        window.resize(placement->size());
        if (withPosition)
            window.setPosition(placement->topLeft());
    }
    // The window is also the context object of the connections, so they end with it and the
    // captured reference is not used afterwards.
    const auto remember = [&window] {
        if (window.isVisible() && window.windowStates() == Qt::WindowNoState)
            QSettings().setValue(geometryKey, window.geometry());
    };
    for (const auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        QObject::connect(&window, changed, &window, remember);
}

std::optional<QRect> MainWindowPlacement::restored(const QRect &saved, const QList<QRect> &screens,
                                                   const QSize &minimum)
{
    if (!saved.isValid() || screens.isEmpty())
        return std::nullopt;
    const auto holder = std::ranges::find_if(screens, [&](const QRect &screen) { return showsTopEdge(screen, saved); });
    const QRect screen = holder != screens.end() ? *holder : screens.first();
    // The minimum is applied last and wins, even over a smaller screen. A saved 3000 by 2000 on a
    // 1920 by 1080 screen becomes 1920 by 1080.
    const QSize size = saved.size().boundedTo(screen.size()).expandedTo(minimum);
    if (holder == screens.end()) {
        return QRect(screen.topLeft()
                         + QPoint((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2),
                     size);
    }
    // An unchanged size keeps its place even if part of the window is off the screen. Otherwise
    // the position is clamped: a width of 1200 saved at 900 on a 1920 wide screen moves to 720.
    // The inner maximum keeps the clamp limits in order when the window is larger than the screen.
    if (size == saved.size())
        return saved;
    // A window that had to change its size stays whole on its screen.
    const QPoint position(
        std::clamp(saved.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())),
        std::clamp(saved.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
    return QRect(position, size);
}

} // namespace tavrino
