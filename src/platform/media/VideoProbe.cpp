// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/VideoProbe.h"

#include "platform/ffmpeg/FfmpegPointers.h"
#include "platform/media/FfmpegLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>
#include <coroutine>
#include <memory>

namespace tavrino {

namespace {

// How many packets of the video stream the probe feeds its decoder at most before it asks for
// what the decoder holds back: more than any decoder holds back before its first picture, with
// room for a stream that starts a little before its first key frame.
constexpr int firstPicturePackets = 120;
// The largest picture the probe decodes, in pixels: eight times 4K, so that a size in a hostile
// header cannot make it take unbounded memory.
constexpr int64_t largestPicture = int64_t(8192) * 8192;

int interruptRequested(void *opaque)
{
    return static_cast<const CancelToken *>(opaque)->isCancelled() ? 1 : 0;
}

VideoProbeResult failure(VideoProbeError::Code code, QString detail)
{
    return VideoProbeError{code, std::move(detail)};
}

// av_display_rotation_get answers in counter-clockwise degrees; players and our callers count
// clockwise quarter turns.
int clockwiseRotation(const AVStream *stream)
{
    size_t size = 0;
    const uint8_t *data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return 0;
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t *>(data));
    if (!std::isfinite(counterClockwise))
        return 0;
    const long quarterTurns = std::lround(-counterClockwise / 90.0);
    return int(((quarterTurns % 4) + 4) % 4) * 90;
}

double frameRateOf(const AVStream *stream)
{
    for (const AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate}) {
        if (rate.num > 0 && rate.den > 0)
            return av_q2d(rate);
    }
    return 0.0;
}

double durationOf(const AVFormatContext *context, const AVStream *stream)
{
    double duration = 0.0;
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        duration = double(context->duration) / AV_TIME_BASE;
    else if (stream && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        duration = double(stream->duration) * av_q2d(stream->time_base);
    return std::isfinite(duration) && duration > 0.0 ? duration : 0.0;
}

// An interrupted copy of a file whose index sits at the front still opens; its index then names
// samples beyond the end of the file.
bool indexReachesPastEnd(AVFormatContext *context)
{
    const int64_t fileSize = context->pb ? avio_size(context->pb) : -1;
    if (fileSize <= 0)
        return false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream *stream = context->streams[i];
        const int entries = avformat_index_get_entries_count(stream);
        if (entries <= 0)
            continue;
        const AVIndexEntry *last = avformat_index_get_entry(stream, entries - 1);
        if (last && last->pos >= 0 && last->pos + last->size > fileSize)
            return true;
    }
    return false;
}

// Whether the start of the video stream decodes to a picture. A file whose index names samples
// past its end, or samples that are not what the track says, still opens and names its video
// stream, but no frame of it can be shown. Reads the stream from the start and stops at its
// first picture; the other streams are skipped unread.
bool firstPictureDecodes(AVFormatContext *context, int streamIndex, const AVCodec *decoder)
{
    for (unsigned i = 0; i < context->nb_streams; ++i)
        context->streams[i]->discard = int(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    CodecContextPointer codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), context->streams[streamIndex]->codecpar) < 0)
        return false;
    // One picture is wanted: frame threads would only hold it back and multiply the memory.
    codec->thread_count = 1;
    codec->max_pixels = largestPicture;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return false;
    const PacketPointer packet(av_packet_alloc());
    const FramePointer frame(av_frame_alloc());
    if (!packet || !frame)
        return false;
    int fed = 0;
    bool draining = false;
    while (true) {
        if (!draining) {
            if (fed == firstPicturePackets || av_read_frame(context, packet.get()) < 0) {
                // Whatever ends the reading, the pictures the decoder still holds count.
                draining = true;
                avcodec_send_packet(codec.get(), nullptr);
            } else {
                if (packet->stream_index == streamIndex) {
                    // Samples before the start of an edit list are decoded only as references
                    // and their pictures dropped; any picture proves the stream here.
                    packet->flags &= ~AV_PKT_FLAG_DISCARD;
                    avcodec_send_packet(codec.get(), packet.get());
                    ++fed;
                }
                av_packet_unref(packet.get());
            }
        }
        while (avcodec_receive_frame(codec.get(), frame.get()) >= 0) {
            const bool whole = !(frame->flags & AV_FRAME_FLAG_CORRUPT);
            av_frame_unref(frame.get());
            if (whole)
                return true;
        }
        if (draining)
            return false;
    }
}

// The first of worker, deadline and cancellation to finish decides the result.
struct ProbeRace
{
    std::optional<VideoProbeResult> result;
    std::coroutine_handle<> waiter;

    void finish(VideoProbeResult outcome)
    {
        if (result)
            return;
        result = std::move(outcome);
        if (const std::coroutine_handle<> handle = std::exchange(waiter, {}))
            handle.resume();
    }
};

class ProbeRaceAwaiter
{
public:
    explicit ProbeRaceAwaiter(std::shared_ptr<ProbeRace> race) : m_race(std::move(race)) {}

    bool await_ready() const { return m_race->result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { m_race->waiter = handle; }
    VideoProbeResult await_resume() const { return *m_race->result; }

private:
    std::shared_ptr<ProbeRace> m_race;
};

} // namespace

QThreadPool &VideoProbe::sharedPool()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setObjectName(QStringLiteral("VideoProbe"));
        created->setMaxThreadCount(2);
        return created;
    }();
    return *pool;
}

VideoProbeResult VideoProbe::probeNow(const QString &filePath, const CancelToken &token)
{
    FfmpegLog::install();
    const QFileInfo file(filePath);
    if (!file.isFile() || !file.isReadable())
        return failure(VideoProbeError::Code::unreadable, filePath + QStringLiteral(": not a readable file"));
    if (token.isCancelled())
        return failure(VideoProbeError::Code::cancelled, {});

    AVFormatContext *raw = avformat_alloc_context();
    if (!raw)
        return failure(VideoProbeError::Code::notMedia, QStringLiteral("out of memory"));
    raw->interrupt_callback.callback = interruptRequested;
    raw->interrupt_callback.opaque = const_cast<CancelToken *>(&token);
    // On failure avformat_open_input frees the context itself.
    if (const int opened = avformat_open_input(&raw, QFile::encodeName(filePath).constData(), nullptr, nullptr);
        opened < 0) {
        if (token.isCancelled())
            return failure(VideoProbeError::Code::cancelled, {});
        return failure(VideoProbeError::Code::notMedia, filePath + QStringLiteral(": ") + FfmpegLog::errorText(opened));
    }
    FormatContextPointer context(raw);
    if (const int found = avformat_find_stream_info(context.get(), nullptr); found < 0) {
        if (token.isCancelled())
            return failure(VideoProbeError::Code::cancelled, {});
        return failure(VideoProbeError::Code::notMedia, filePath + QStringLiteral(": ") + FfmpegLog::errorText(found));
    }
    if (token.isCancelled())
        return failure(VideoProbeError::Code::cancelled, {});
    if (indexReachesPastEnd(context.get()))
        return failure(VideoProbeError::Code::truncated,
                       filePath + QStringLiteral(": file ends before its last sample"));

    VideoInfo info;
    const int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVStream *stream = index >= 0 ? context->streams[index] : nullptr;
    const AVCodec *decoder = stream ? avcodec_find_decoder(stream->codecpar->codec_id) : nullptr;
    // Cover art in audio files is stored as a one-frame video stream; it is no video.
    if (stream && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && stream->codecpar->width > 0
        && stream->codecpar->height > 0 && decoder) {
        if (!firstPictureDecodes(context.get(), index, decoder)) {
            if (token.isCancelled())
                return failure(VideoProbeError::Code::cancelled, {});
            return failure(VideoProbeError::Code::damaged,
                           filePath + QStringLiteral(": the start of the video stream gives no picture"));
        }
        info.hasVideo = true;
        info.codedSize = QSize(stream->codecpar->width, stream->codecpar->height);
        info.rotation = clockwiseRotation(stream);
        info.frameRate = frameRateOf(stream);
    }
    info.duration = durationOf(context.get(), info.hasVideo ? stream : nullptr);
    return info;
}

QCoro::Task<VideoProbeResult> VideoProbe::probe(QString filePath, Duration deadline, CancelToken token) const
{
    auto race = std::make_shared<ProbeRace>();
    // Stops the worker's reads once the race is decided against it.
    std::stop_source stop;
    const CancelToken workerToken(stop.get_token());
    QObject *context = QCoreApplication::instance();

    ScheduledTimer timer = m_scheduler.singleShot(deadline, context, [race, stop]() mutable {
        stop.request_stop();
        race->finish(failure(VideoProbeError::Code::timedOut, QStringLiteral("no answer before the deadline")));
    });
    Scheduler *scheduler = &m_scheduler;
    const CancelToken::Registration cancelled = token.onCancel([race, stop, scheduler, context]() mutable {
        stop.request_stop();
        scheduler->singleShot(Duration::zero(), context,
                              [race] { race->finish(failure(VideoProbeError::Code::cancelled, {})); });
    });
    QtConcurrent::run(m_pool ? m_pool : &sharedPool(), [filePath, workerToken] {
        return probeNow(filePath, workerToken);
    }).then(context, [race](VideoProbeResult result) { race->finish(std::move(result)); });

    VideoProbeResult result = co_await ProbeRaceAwaiter(race);
    timer.cancel();
    co_return result;
}

} // namespace tavrino
