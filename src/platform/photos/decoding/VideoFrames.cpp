// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/VideoFrames.h"

#include "platform/ffmpeg/FfmpegPointers.h"
#include "platform/media/FfmpegLog.h"
#include "platform/photos/decoding/ImageSizing.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTransform>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <memory>

// Opens a video with FFmpeg, decodes its best video stream from the start and returns one still
// image. Each usable frame is scaled to the delivered size, turned upright and measured for
// brightness; the first one that is bright enough, or that lies past the search window, is taken.
// If none qualifies, the first frame that could be converted serves instead. Failures come back as
// a PhotoError inside the DecodedImage.
Q_LOGGING_CATEGORY(lcVideoFrames, "VideoFrames", QtWarningMsg)

namespace tavrino {

namespace {

// How far into the clip a better frame than a black fade-in is looked for.
constexpr double searchWindowSeconds = 2.0;
// Bounds the work when timestamps are missing or frames come densely. At 30 frames per second the
// two-second window closes first; at 60 this count does, after 1.5 seconds.
constexpr int maximumFramesSearched = 90;
// Mean brightness (0 to 255) below which a frame counts as black.
constexpr int blackThreshold = 24;

struct ScaleDeleter
{
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};

PhotoError unreadableVideo()
{
    return {PhotoError::unreadable, QStringLiteral("Das Video ist beschädigt oder hat kein unterstütztes Format.")};
}

// Samples a grid instead of every pixel: 1920 by 1080 gives steps of 60 and 33, so 32 by 33
// samples. Pixels are read as QRgb, so the image must have 32 bits per pixel, as convertFrame()
// makes it.
int meanBrightness(const QImage &image)
{
    const int stepX = std::max(1, image.width() / 32);
    const int stepY = std::max(1, image.height() / 32);
    qint64 sum = 0;
    qint64 count = 0;
    for (int y = 0; y < image.height(); y += stepY) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += stepX) {
            sum += qGray(line[x]);
            ++count;
        }
    }
    return count ? int(sum / count) : 0;
}

// Scales and converts to RGB in one pass. The target size already includes the pixel aspect but
// not the rotation, which the caller applies afterwards. A null image means failure.
QImage convertFrame(const AVFrame *frame, QSize stored, QSize scaledStored)
{
    std::unique_ptr<SwsContext, ScaleDeleter> scaler(
        sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), scaledStored.width(),
                       scaledStored.height(), AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler || stored.isEmpty())
        return {};
    QImage image(scaledStored, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // RGB32 is a packed format, so just the first plane is used. The stride comes from the image,
    // since QImage may pad its lines.
    uint8_t *destination[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, destination, strides) <= 0)
        return {};
    return image;
}

} // namespace

int VideoFrames::quarterTurnsForDisplayMatrix(const qint32 *matrix)
{
    if (!matrix)
        return 0;
    // av_display_rotation_get() is counter-clockwise; the picture must be turned the other way.
    const double degrees = -av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
    // A matrix that cannot be inverted into an angle yields NaN, which must not reach lround().
    if (!std::isfinite(degrees))
        return 0;
    // The remainder keeps the sign, so negative turns are lifted into 0 to 3: an angle of 90 from
    // FFmpeg becomes -90, then -1, then 3.
    const int turns = int(std::lround(degrees / 90.0)) % 4;
    return turns < 0 ? turns + 4 : turns;
}

DecodedImage VideoFrames::firstGoodFrame(const QString &filePath, QSize target, ContentMode mode)
{
    if (!QFile::exists(filePath))
        return PhotoError{PhotoError::notFound, QStringLiteral("Die Datei wurde nicht gefunden.")};

    FfmpegLog::install();
    AVFormatContext *rawFormat = nullptr;
    if (avformat_open_input(&rawFormat, QFile::encodeName(filePath).constData(), nullptr, nullptr) < 0)
        return unreadableVideo();
    // Ownership starts here, after success: avformat_open_input() frees the context itself when it
    // fails.
    FormatContextPointer format(rawFormat);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return unreadableVideo();
    const AVCodec *decoder = nullptr;
    const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || !decoder)
        return unreadableVideo();
    AVStream *stream = format->streams[streamIndex];

    CodecContextPointer codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0
        || avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return unreadableVideo();

    const int quarterTurns = quarterTurnsForDisplayMatrix(
        reinterpret_cast<const qint32 *>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)));

    PacketPointer packet(av_packet_alloc());
    FramePointer frame(av_frame_alloc());
    const double timeBase = av_q2d(stream->time_base);
    // Streams need not start at zero, so the search window is measured from this timestamp.
    const int64_t startPts = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;

    QImage fallback;
    QImage chosen;
    int framesSeen = 0;
    bool draining = false;
    while (chosen.isNull() && framesSeen < maximumFramesSearched) {
        if (!draining) {
            const int read = av_read_frame(format.get(), packet.get());
            // Reading has ended, by end of file or error. The null packet makes the decoder hand
            // out the frames it still holds back.
            if (read < 0) {
                draining = true;
                avcodec_send_packet(codec.get(), nullptr);
            } else if (packet->stream_index != streamIndex) {
                av_packet_unref(packet.get());
                continue;
            } else {
                const int sent = avcodec_send_packet(codec.get(), packet.get());
                av_packet_unref(packet.get());
                if (sent < 0 && sent != AVERROR(EAGAIN))
                    continue;
            }
        }
        int received = 0;
        while (chosen.isNull() && (received = avcodec_receive_frame(codec.get(), frame.get())) >= 0) {
            // Corrupt and unconvertible frames count too, so a damaged file cannot keep the search
            // going through the whole clip.
            ++framesSeen;
            if (frame->flags & AV_FRAME_FLAG_CORRUPT || frame->width <= 0 || frame->height <= 0) {
                av_frame_unref(frame.get());
                continue;
            }
            QSize stored(frame->width, frame->height);
            const AVRational aspect = frame->sample_aspect_ratio;
            // Non-square pixels are widened to their display shape: 720 by 576 with an aspect of
            // 64:45 becomes 1024 by 576. An aspect with a zero means unknown and is ignored.
            if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den)
                stored.setWidth(std::max(1, int(std::lround(stored.width() * av_q2d(aspect)))));
            const bool swapped = quarterTurns % 2 == 1;
            const QSize display = swapped ? stored.transposed() : stored;
            const QSize delivered = ImageSizing::deliveredSize(display, target, mode);
            // Scaling comes before turning, so a size meant for the upright picture is swapped
            // back. If 270 by 480 is wanted from a sideways clip, the frame is scaled to 480 by
            // 270 and then rotated.
            QImage image = convertFrame(frame.get(), stored, swapped ? delivered.transposed() : delivered);
            // Read before the unref, which resets the frame's fields.
            const int64_t pts = frame->best_effort_timestamp;
            av_frame_unref(frame.get());
            if (image.isNull())
                continue;
            if (quarterTurns != 0)
                image = image.transformed(QTransform().rotate(90.0 * quarterTurns));
            // With a time base of 1/90000 and a start of 9000, timestamp 198000 lies 2.1 seconds
            // in and is past the window. A frame without a timestamp is never past it.
            const bool pastWindow = pts != AV_NOPTS_VALUE && (pts - startPts) * timeBase > searchWindowSeconds;
            if (fallback.isNull())
                fallback = image;
            if (meanBrightness(image) >= blackThreshold || pastWindow)
                chosen = image;
        }
        // Other negative results, such as EAGAIN when the decoder wants more input, go round the
        // loop again.
        if (draining && received == AVERROR_EOF)
            break;
    }
    // Reached with a dark fallback when the clip ended, or the frame limit was hit, inside the
    // window.
    if (chosen.isNull())
        chosen = fallback;
    if (chosen.isNull()) {
        qCDebug(lcVideoFrames) << "no decodable frame in" << filePath;
        return unreadableVideo();
    }
    return chosen;
}

} // namespace tavrino
