// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/BackgroundPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tavrino {

void lowerThreadToBackgroundPriority()
{
    // On Linux the nice value belongs to the thread named by its id, not to the whole process.
    const pid_t thread = gettid();
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, id_t(thread));
    if (errno != 0)
        return;
    const int wanted = std::max(current, backgroundNiceValue);
    if (wanted != current)
        setpriority(PRIO_PROCESS, id_t(thread), wanted);
}

} // namespace tavrino
