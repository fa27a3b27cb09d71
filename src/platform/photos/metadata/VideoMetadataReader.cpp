// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/metadata/VideoMetadataReader.h"

#include "platform/ffmpeg/FfmpegPointers.h"
#include "platform/media/FfmpegLog.h"
#include "platform/photos/metadata/CreationDateParser.h"

#include <QRegularExpression>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <chrono>
#include <cmath>

namespace tavrino {

namespace {

// Reads a video's metadata from its container through libavformat, without decoding frames for
// output. read() opens the file under one time limit, probes the streams further only when the
// header leaves the size or duration open, and then derives display size, duration, date and
// location. The limit reaches libavformat as a callback that polls a Deadline on read()'s stack,
// so opening and probing share the same ten seconds. For date and location, QuickTime's own tags
// come before the generic ones, and a value that cannot be parsed is left unset.
constexpr auto openDeadline = std::chrono::seconds(10);

// Handed to libavformat as a raw pointer, so it must outlive the format context; read() declares
// it first for that reason. The steady clock keeps the limit unaffected by changes to the system
// time.
struct Deadline
{
    std::chrono::steady_clock::time_point until;
};

// libavformat calls this during blocking work; a nonzero result makes it give up with an error,
// which read() turns into a skip reason.
int interruptWhenLate(void *opaque)
{
    const auto *deadline = static_cast<const Deadline *>(opaque);
    return std::chrono::steady_clock::now() > deadline->until ? 1 : 0;
}

QString tag(const AVDictionary *metadata, const char *key)
{
    // Flags of 0 match the whole key, ignoring case. A missing tag gives an empty string, which
    // callers use to try the next source.
    const AVDictionaryEntry *entry = av_dict_get(metadata, key, nullptr, 0);
    return entry ? QString::fromUtf8(entry->value) : QString();
}

// Containers store "no date" as their epoch.
bool isZeroDate(const QDateTime &date)
{
    static const QDateTime unixEpoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    static const QDateTime quickTimeEpoch(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC);
    // QDateTime compares instants, so an epoch written with another offset, such as
    // 1970-01-01T01:00:00+01:00, is caught too.
    return date == unixEpoch || date == quickTimeEpoch;
}

int rotationOf(const AVStream *stream)
{
    const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (matrix) {
        // The result is NaN for a matrix that cannot be inverted; the "rotate" tag is then tried.
        // The direction of the angle does not matter to read(), which swaps the sides for -90 as
        // for 90.
        const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
        if (std::isfinite(degrees))
            return int(std::lround(degrees));
    }
    bool ok = false;
    const int tagged = tag(stream->metadata, "rotate").toInt(&ok);
    return ok ? tagged : 0;
}

} // namespace

std::optional<GeoCoordinate> VideoMetadataReader::parseIso6709(const QString &text)
{
    // Both signs are mandatory because they are what separates latitude from longitude. An
    // altitude and a CRS suffix may follow, but they are matched without being captured:
    // "+52.5200+013.4050+034.000/" yields 52.52 and 13.405.
    static const QRegularExpression pattern(
        QStringLiteral("^([+-]\\d+(?:\\.\\d+)?)([+-]\\d+(?:\\.\\d+)?)(?:[+-]\\d+(?:\\.\\d+)?)?(?:CRS[^/]*)?/?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // Only the decimal-degree form (±DD.DDDD±DDD.DDDD) is written by cameras and phones.
    const QString latitudeText = match.captured(1);
    const QString longitudeText = match.captured(2);
    const auto integerDigits = [](const QString &number) {
        // The 1 taken off is the sign: "+013.4050" has its dot at index 4, so 3 digits. "+5230"
        // has no dot and counts 4, which rejects the degrees-and-minutes form instead of reading
        // it as 5230 degrees.
        const qsizetype dot = number.indexOf(QLatin1Char('.'));
        return (dot < 0 ? number.size() : dot) - 1;
    };
    if (integerDigits(latitudeText) > 2 || integerDigits(longitudeText) > 3)
        return std::nullopt;
    const GeoCoordinate coordinate{latitudeText.toDouble(), longitudeText.toDouble()};
    if (!coordinate.isValid())
        return std::nullopt;
    return coordinate;
}

MediaReading VideoMetadataReader::read(const QByteArray &path, const QString &format)
{
    FfmpegLog::install();
    Deadline deadline{std::chrono::steady_clock::now() + openDeadline};
    AVFormatContext *raw = avformat_alloc_context();
    if (!raw)
        return MediaReading::skipped(QStringLiteral("out of memory"));
    // The callback has to be in place before avformat_open_input, which can already block; that is
    // why the context is allocated by hand.
    raw->interrupt_callback.callback = interruptWhenLate;
    raw->interrupt_callback.opaque = &deadline;
    // On failure avformat_open_input frees the context it was given, so ownership passes to the
    // smart pointer only after success.
    if (const int opened = avformat_open_input(&raw, path.constData(), nullptr, nullptr); opened < 0)
        return MediaReading::skipped(QStringLiteral("unreadable video: ") + FfmpegLog::errorText(opened));
    FormatContextPointer context(raw);

    auto videoStream = [&]() -> const AVStream * {
        const int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        return index >= 0 ? context->streams[index] : nullptr;
    };
    const AVStream *stream = videoStream();
    // avformat_find_stream_info reads packets and can be slow, so it runs only when the header did
    // not supply a stream, its width or the duration.
    if (!stream || stream->codecpar->width <= 0 || context->duration == AV_NOPTS_VALUE) {
        if (const int found = avformat_find_stream_info(context.get(), nullptr); found < 0)
            return MediaReading::skipped(QStringLiteral("video without readable streams: ")
                                         + FfmpegLog::errorText(found));
        // Probing can add streams and fill in their parameters, so the choice is made again.
        stream = videoStream();
    }
    // An attached picture is cover art, which libavformat presents as a video stream; an audio
    // file with a cover must not count as a video.
    if (!stream || stream->codecpar->width <= 0 || stream->codecpar->height <= 0
        || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        return MediaReading::skipped(QStringLiteral("no video stream"));
    }

    MediaMetadata metadata;
    metadata.mediaType = MediaType::video;
    metadata.format = format;
    metadata.pixelWidth = stream->codecpar->width;
    metadata.pixelHeight = stream->codecpar->height;
    // C++ keeps the sign in a remainder, so -90 is shifted to 270 first. A 1920x1080 stream with
    // that rotation is then reported as 1080x1920, the size it is shown at.
    const int rotation = ((rotationOf(stream) % 360) + 360) % 360;
    if (rotation == 90 || rotation == 270)
        std::swap(metadata.pixelWidth, metadata.pixelHeight);

    // The container's duration counts in AV_TIME_BASE units, so 12500000 is 12.5 s; a stream's
    // counts in its own time base, so 375000 at 1/30000 is also 12.5 s. If neither is positive the
    // duration stays 0.
    double duration = 0.0;
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        duration = double(context->duration) / AV_TIME_BASE;
    else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        duration = double(stream->duration) * av_q2d(stream->time_base);
    metadata.duration = std::isfinite(duration) && duration > 0.0 ? duration : 0.0;

    // Preferred because it can carry the local offset of the recording, which the UTC
    // creation_time loses.
    metadata.creationDate = CreationDateParser::fromIso8601(tag(context->metadata, "com.apple.quicktime.creationdate"));
    if (!metadata.creationDate) {
        QString containerDate = tag(context->metadata, "creation_time");
        if (containerDate.isEmpty())
            containerDate = tag(stream->metadata, "creation_time");
        // The container's creation_time is UTC even when it carries no zone.
        static const QRegularExpression zoneSuffix(QStringLiteral("(Z|[+-]\\d{2}:?\\d{2})$"));
        // Without the added Z, a value such as 2023-05-01T10:00:00 would reach the parser with
        // nothing to mark it as UTC.
        if (!containerDate.isEmpty() && !zoneSuffix.match(containerDate.trimmed()).hasMatch())
            containerDate = containerDate.trimmed() + QLatin1Char('Z');
        auto date = CreationDateParser::fromIso8601(containerDate);
        if (date && !isZeroDate(*date))
            metadata.creationDate = date;
    }

    QString location = tag(context->metadata, "com.apple.quicktime.location.ISO6709");
    if (location.isEmpty())
        location = tag(context->metadata, "location");
    // With neither tag present the text is empty, fails the pattern and leaves the location unset.
    metadata.location = parseIso6709(location);
    return {metadata, {}};
}

} // namespace tavrino
