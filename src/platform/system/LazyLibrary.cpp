// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/LazyLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace tavrino {

// Opens the library under a once flag, so threads racing on the first call share one dlopen; the
// symbol is looked up afresh on each call.
void *LazyLibrary::function(const char *name)
{
    std::call_once(m_opened, [this] { m_handle = dlopen(m_fileName, RTLD_NOW | RTLD_LOCAL); });
    void *found = m_handle ? dlsym(m_handle, name) : nullptr;
    if (!found) {
        const char *error = dlerror();
        std::fprintf(stderr, "Tavrino: %s has no %s: %s\n", m_fileName, name, error ? error : "not found");
        std::abort();
    }
    return found;
}

} // namespace tavrino
