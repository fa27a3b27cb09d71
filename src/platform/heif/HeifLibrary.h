// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavrino {

// libheif, opened on the first call into it instead of at the program's start. It brings the
// HEVC and AV1 codec libraries along, whose loading and initialisation the dynamic loader would
// otherwise do before main() on every start, also on the many that never meet a HEIC photo. The
// libheif functions this program calls are defined beside it and forward to the library's own.
class HeifLibrary
{
public:
    // The library's function of that name. A library or function that cannot be found ends the
    // program with a message, as it would have ended at start when linked.
    [[nodiscard]] static void *function(const char *name);
};

} // namespace tavrino
