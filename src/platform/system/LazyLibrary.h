// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <mutex>

namespace tavrino {

// A shared library opened on the first call into it instead of at the program's start, for
// libraries that bring heavy dependencies along and that many starts never use. The program
// defines the library's functions it calls beside it, each forwarding to the real one.
class LazyLibrary
{
public:
    explicit LazyLibrary(const char *fileName) : m_fileName(fileName) {}
    LazyLibrary(const LazyLibrary &) = delete;
    LazyLibrary &operator=(const LazyLibrary &) = delete;

    // The library's function of that name, the library opened on the first call. A library or
    // function that cannot be found ends the program with a message, as it would have ended at
    // start when linked.
    [[nodiscard]] void *function(const char *name);

private:
    const char *m_fileName;
    void *m_handle = nullptr;
    std::once_flag m_opened;
};

} // namespace tavrino
