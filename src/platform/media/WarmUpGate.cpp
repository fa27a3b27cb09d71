// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/WarmUpGate.h"

namespace tavrino {

// Counts nested holds and remembers only whether the latest ask was refused, so many refused asks
// yield a single start.
bool WarmUpGate::ask()
{
    m_asked = m_holds > 0;
    return !m_asked;
}

void WarmUpGate::hold()
{
    ++m_holds;
}

bool WarmUpGate::release(bool warmsUp)
{
    if (m_holds > 0)
        --m_holds;
    if (m_holds > 0 || !warmsUp || !m_asked)
        return false;
    m_asked = false;
    return true;
}

} // namespace tavrino
