// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavrino {

// When a warm-up may begin: at once when asked, unless something holds it back; then on the
// release of the last hold, if that release lets it begin, or else on the next ask.
class WarmUpGate
{
public:
    // True when the warm-up begins now.
    [[nodiscard]] bool ask();
    void hold();
    // Each hold is released once. True when a warm-up asked for meanwhile begins now: the last
    // hold goes and the release `warmsUp`.
    [[nodiscard]] bool release(bool warmsUp);

private:
    int m_holds = 0;
    bool m_asked = false;
};

} // namespace tavrino
