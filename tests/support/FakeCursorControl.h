// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/CursorControl.h"

namespace tavrino::test {

// Counts every hide and show call and keeps the state the real control would have, so a test
// can tell both what its subject asked for and what the user would see.
class FakeCursorControl final : public CursorControl
{
public:
    void hideCursor() override
    {
        ++hideCalls;
        m_hidden = true;
    }
    void showCursor() override
    {
        ++showCalls;
        m_hidden = false;
    }
    [[nodiscard]] bool isCursorHidden() const override { return m_hidden; }

    int hideCalls = 0;
    int showCalls = 0;

private:
    bool m_hidden = false;
};

} // namespace tavrino::test
