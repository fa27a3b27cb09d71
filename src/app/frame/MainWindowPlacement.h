// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include <optional>

class QQuickWindow;

namespace tavrino {

// Where a main window opens: with the size and at the place the main window last had, kept in
// the settings across runs. A place that no screen shows any more gives way to the middle of the
// first screen, and a size larger than the screen shrinks to fit it.
class MainWindowPlacement
{
public:
    // Gives `window` the remembered size, and the remembered place when `withPosition` (the
    // first main window; later ones open where the windowing system puts them); from then on
    // remembers the window's size and place whenever they change while it is neither maximised
    // nor full screen.
    static void place(QQuickWindow &window, bool withPosition);

    // The size and place of a window last seen at `saved`, on screens with the `screens` areas
    // (the first is the primary screen); none when nothing was saved.
    [[nodiscard]] static std::optional<QRect> restored(const QRect &saved, const QList<QRect> &screens,
                                                       const QSize &minimum);
};

} // namespace tavrino
