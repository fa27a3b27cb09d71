// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/LargeAllocations.h"

#include <malloc.h>

namespace tavrino {

void returnLargeAllocationsToSystem()
{
    // Setting the threshold also switches off its automatic raising.
    constexpr int largeBlock = 4 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, largeBlock);
}

} // namespace tavrino
