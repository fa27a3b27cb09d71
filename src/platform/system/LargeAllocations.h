// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavrino {

// Decoded photos and video frames are blocks of megabytes, allocated and freed on many threads
// (decoders, player threads). The C library's allocator raises its threshold for mapping blocks
// of their own each time such a block is freed, and from then on carves them out of per-thread
// arenas that keep the freed memory: a show of large photos then holds several photos' worth per
// thread. Called once at start, before any thread is made, this keeps every block of 4 MiB and
// more in a mapping of its own that goes back to the system when it is freed.
void returnLargeAllocationsToSystem();

} // namespace tavrino
