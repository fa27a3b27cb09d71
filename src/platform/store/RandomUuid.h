// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QUuid>

namespace tavrino {

// A random (version 4) UUID for the identity of a stored object. QUuid::createUuid() asks the
// processor's or the system's random source for each one, a couple of microseconds apiece on
// some machines, so that an addition of ten thousand items spent most of its GUI-thread time
// there. These come from Qt's securely seeded shared generator instead: 122 random bits that
// repeat no more readily, for a small fraction of the cost.
[[nodiscard]] QUuid randomUuid();

} // namespace tavrino
