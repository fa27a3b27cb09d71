// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/WindowCursorControl.h"

namespace tavrino {

// Tracks the wish to hide apart from the window, so hiding works without one and blanks the next
// window set.
WindowCursorControl::WindowCursorControl(QWindow *window) : m_window(window) {}

WindowCursorControl::~WindowCursorControl()
{
    showCursor();
}

void WindowCursorControl::hideCursor()
{
    // A second blank() would save the blank cursor as the one to restore.
    if (m_hidden)
        return;
    m_hidden = true;
    blank();
}

void WindowCursorControl::showCursor()
{
    if (!m_hidden)
        return;
    m_hidden = false;
    restore();
}

void WindowCursorControl::setWindow(QWindow *window)
{
    if (window == m_window)
        return;
    // Must come before the switch, since m_restore still holds the old window's cursor.
    if (m_hidden)
        restore();
    m_window = window;
    if (m_hidden)
        blank();
}

void WindowCursorControl::blank()
{
    if (!m_window)
        return;
    m_restore = m_window->cursor();
    m_window->setCursor(Qt::BlankCursor);
}

void WindowCursorControl::restore()
{
    if (m_window)
        m_window->setCursor(m_restore);
}

} // namespace tavrino
