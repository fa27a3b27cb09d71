// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>
#include <QString>

namespace tavrino {

Q_DECLARE_LOGGING_CATEGORY(lcFfmpeg)

// FFmpeg's own messages, which by default go to stderr, a line for every broken packet: only its
// errors are kept, and they go to the "FFmpeg" category at debug level. The file's outcome is
// logged once by whoever read it.
class FfmpegLog
{
public:
    // Process-wide; safe to call from any thread, as often as wanted.
    static void install();
    // av_strerror's text for an FFmpeg error code.
    static QString errorText(int code);
};

} // namespace tavrino
