// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QUuid>

namespace tavrino {

// A random (version 4) UUID for the identity of a stored object. QUuid::createUuid() reads the
// system's random source for each one, a couple of microseconds apiece on some processors; an
// addition of ten thousand items would spend most of its time on the GUI thread there. These
// come from the securely seeded shared generator instead, which is as unlikely to repeat.
[[nodiscard]] QUuid randomUuid();

} // namespace tavrino
