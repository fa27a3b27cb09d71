// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavrino {

// How many coroutines of the GUI thread wait for a library worker's answer right now. Only the GUI
// thread counts; a test keeps its event loop turning while the count is not zero.
class AwaitedAnswers
{
public:
    [[nodiscard]] static int count() { return s_count; }

private:
    friend class LibraryWorker;
    static inline int s_count = 0;
};

} // namespace tavrino
