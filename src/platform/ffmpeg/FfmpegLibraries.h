// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavrino {

// FFmpeg's libraries, opened on the first call into one of them instead of at the program's
// start. Most starts show photos only, and FFmpeg with the codec libraries it pulls in is the
// largest part of what the dynamic loader would otherwise map and relocate before main(). The
// FFmpeg functions this program calls are defined beside it and forward to the library's own.
class FfmpegLibraries
{
public:
    enum class Library { avutil, avcodec, avformat, swscale };

    // The library's function of that name. A library or function that cannot be found ends the
    // program with a message, as it would have ended at start when linked.
    [[nodiscard]] static void *function(Library library, const char *name);
};

} // namespace tavrino
