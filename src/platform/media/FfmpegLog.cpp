// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/FfmpegLog.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>

namespace tavrino {

// Sends FFmpeg's log messages to a Qt logging category and turns its error codes into text. The
// category starts at info level, so forward() drops everything until debug output is enabled for
// it.
Q_LOGGING_CATEGORY(lcFfmpeg, "FFmpeg", QtInfoMsg)

namespace {

void forward(void *context, int level, const char *format, va_list arguments)
{
    // FFmpeg applies its log level only in its default callback, so a replacement has to compare
    // it itself.
    if (level > av_log_get_level() || !lcFfmpeg().isDebugEnabled())
        return;
    char line[1024];
    int printPrefix = 1;
    va_list copy;
    // Formatting consumes the argument list, so it works on a copy and leaves the caller's intact.
    va_copy(copy, arguments);
    av_log_format_line2(context, level, format, copy, line, int(sizeof line), &printPrefix);
    va_end(copy);
    qCDebug(lcFfmpeg).noquote() << QString::fromUtf8(line).trimmed();
}

} // namespace

void FfmpegLog::install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(forward);
    });
}

QString FfmpegLog::errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace tavrino
