// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>

namespace tavrino {

class PlayerWindows;

// A show started at launch comes before the library window: that window would sit hidden behind
// the full-screen player, yet making and drawing it held up the show's first photo. This opens it
// once the first show ends, unless one is open by then or the application is quitting (quitting
// closes every window, the player's too).
class LibraryWindowAfterShow : public QObject
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<bool()> libraryWindowOpen;
        std::function<void()> openLibraryWindow;
    };

    LibraryWindowAfterShow(PlayerWindows &players, Actions actions, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showEnded();

    Actions m_actions;
    bool m_quitting = false;
};

} // namespace tavrino
