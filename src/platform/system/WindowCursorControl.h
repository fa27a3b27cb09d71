// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/CursorControl.h"

#include <QCursor>
#include <QPointer>
#include <QWindow>

namespace tavrino {

// Hides the cursor over one window with a blank cursor and gives the window back the cursor it
// had. The window may go away at any time; it may also come later or change (setWindow), and a
// hidden cursor moves along with it.
class WindowCursorControl final : public CursorControl
{
public:
    explicit WindowCursorControl(QWindow *window = nullptr);
    // Shows the cursor again if this control hid it.
    ~WindowCursorControl() override;
    WindowCursorControl(const WindowCursorControl &) = delete;
    WindowCursorControl &operator=(const WindowCursorControl &) = delete;

    void hideCursor() override;
    void showCursor() override;
    [[nodiscard]] bool isCursorHidden() const override { return m_hidden; }

    void setWindow(QWindow *window);
    [[nodiscard]] QWindow *window() const { return m_window; }

private:
    void blank();
    void restore();

    QPointer<QWindow> m_window;
    bool m_hidden = false;
    QCursor m_restore;
};

} // namespace tavrino
