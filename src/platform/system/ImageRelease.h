// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace tavrino {

// Drops a reference to a picture on a worker thread instead of the calling one. A decoded photo
// holds tens of megabytes in a mapping of its own (see LargeAllocations); freeing it hands every
// page back to the system, which takes a millisecond or more, and a GUI thread that drops a few
// at once misses frames. Where another reference is left, the worker only counts it down. Small
// pictures are dropped here: moving them costs more than freeing them.
void releaseImageOffThread(QImage image);

// The size from which a picture is dropped on the worker.
inline constexpr qsizetype offThreadReleaseBytes = 1024 * 1024;

} // namespace tavrino
