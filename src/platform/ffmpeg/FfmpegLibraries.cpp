// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ffmpeg/FfmpegLibraries.h"

#include "platform/system/LazyLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
#include <libswscale/swscale.h>
}

#include <cstddef>

namespace tavrino {

namespace {

// The major versions the program was built against, as their packages name the libraries.
const char *fileName(FfmpegLibraries::Library library)
{
    // AV_STRINGIFY expands the version macro before quoting it, and adjacent literals are joined,
    // so a major version of 60 gives "libavutil.so.60".
    switch (library) {
    case FfmpegLibraries::Library::avutil:
        return "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
    case FfmpegLibraries::Library::avcodec:
        return "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
    case FfmpegLibraries::Library::avformat:
        return "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
    case FfmpegLibraries::Library::swscale:
        return "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
    }
    // Reached only for a value outside the enum, as the four cases return above.
    return "";
}

} // namespace

// Turns the enum value into one LazyLibrary and asks that for the symbol. Each forwarding function
// below comes here once, to initialise its static pointer.
void *FfmpegLibraries::function(Library library, const char *name)
{
    // The entries stand in the order of the Library enum, because its value is the index: avformat
    // is 2 and picks the third entry. Reordering one side alone would search the wrong library. As
    // a local static, the array is built once, on the first call, even when several threads arrive
    // together.
    static LazyLibrary libraries[] = {LazyLibrary(fileName(Library::avutil)), LazyLibrary(fileName(Library::avcodec)),
                                      LazyLibrary(fileName(Library::avformat)),
                                      LazyLibrary(fileName(Library::swscale))};
    return libraries[std::size_t(library)].function(name);
}

} // namespace tavrino

// Each definition has the declaration of FFmpeg's header, so a changed signature fails to
// compile here. The real function is looked up once, on the first call.
#define TAVRINO_FFMPEG_REAL(library, name)                                                                             \
    static const auto real = reinterpret_cast<decltype(&name)>(                                                        \
        tavrino::FfmpegLibraries::function(tavrino::FfmpegLibraries::Library::library, #name))

// Deprecated functions still called are forwarded as well.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

extern "C" {

// Defined under FFmpeg's own name with C linkage, so calls elsewhere in the program bind to this
// definition. The static pointer is initialised once, also under concurrent first calls; later
// calls go straight through it.
AVDictionaryEntry *av_dict_get(const AVDictionary *m, const char *key, const AVDictionaryEntry *prev, int flags)
{
    TAVRINO_FFMPEG_REAL(avutil, av_dict_get);
    return real(m, key, prev, flags);
}

// An array parameter is really a pointer, so only the matrix's address is passed on.
double av_display_rotation_get(const int32_t matrix[9])
{
    TAVRINO_FFMPEG_REAL(avutil, av_display_rotation_get);
    return real(matrix);
}

AVFrame *av_frame_alloc(void)
{
    TAVRINO_FFMPEG_REAL(avutil, av_frame_alloc);
    return real();
}

// Takes the address of the caller's pointer, which FFmpeg sets to null after freeing the frame.
void av_frame_free(AVFrame **frame)
{
    TAVRINO_FFMPEG_REAL(avutil, av_frame_free);
    real(frame);
}

// Gives up the buffers but keeps the AVFrame itself allocated, so the same frame can receive the
// next picture.
void av_frame_unref(AVFrame *frame)
{
    TAVRINO_FFMPEG_REAL(avutil, av_frame_unref);
    real(frame);
}

// A va_list can be handed on as it is, which a function taking "..." would not allow. print_prefix
// carries state from one log call to the next, so the caller's own pointer is forwarded.
int av_log_format_line2(void *ptr, int level, const char *fmt, va_list vl, char *line, int line_size, int *print_prefix)
{
    TAVRINO_FFMPEG_REAL(avutil, av_log_format_line2);
    return real(ptr, level, fmt, vl, line, line_size, print_prefix);
}

int av_log_get_level(void)
{
    TAVRINO_FFMPEG_REAL(avutil, av_log_get_level);
    return real();
}

// Opens libavutil like any other call here, so setting up logging early also brings the loading
// forward. FFmpeg keeps the callback and may call it from its own threads.
void av_log_set_callback(void (*callback)(void *, int, const char *, va_list))
{
    TAVRINO_FFMPEG_REAL(avutil, av_log_set_callback);
    real(callback);
}

void av_log_set_level(int level)
{
    TAVRINO_FFMPEG_REAL(avutil, av_log_set_level);
    real(level);
}

// A negative result means that FFmpeg knows no text for the code; errbuf then holds a generic one.
int av_strerror(int errnum, char *errbuf, size_t errbuf_size)
{
    TAVRINO_FFMPEG_REAL(avutil, av_strerror);
    return real(errnum, errbuf, errbuf_size);
}

AVPacket *av_packet_alloc(void)
{
    TAVRINO_FFMPEG_REAL(avcodec, av_packet_alloc);
    return real();
}

void av_packet_free(AVPacket **pkt)
{
    TAVRINO_FFMPEG_REAL(avcodec, av_packet_free);
    real(pkt);
}

// Has to follow each packet read with av_read_frame once it is used up, or its data stays
// allocated.
void av_packet_unref(AVPacket *pkt)
{
    TAVRINO_FFMPEG_REAL(avcodec, av_packet_unref);
    real(pkt);
}

AVCodecContext *avcodec_alloc_context3(const AVCodec *codec)
{
    TAVRINO_FFMPEG_REAL(avcodec, avcodec_alloc_context3);
    return real(codec);
}

// Null when the libavcodec found at run time has no decoder for the id; the headers of the build
// do not decide this.
const AVCodec *avcodec_find_decoder(enum AVCodecID id)
{
    TAVRINO_FFMPEG_REAL(avcodec, avcodec_find_decoder);
    return real(id);
}

void avcodec_free_context(AVCodecContext **avctx)
{
    TAVRINO_FFMPEG_REAL(avcodec, avcodec_free_context);
    real(avctx);
}

int avcodec_open2(AVCodecContext *avctx, const AVCodec *codec, AVDictionary **options)
{
    TAVRINO_FFMPEG_REAL(avcodec, avcodec_open2);
    return real(avctx, codec, options);
}

int avcodec_parameters_to_context(AVCodecContext *codec, const AVCodecParameters *par)
{
    TAVRINO_FFMPEG_REAL(avcodec, avcodec_parameters_to_context);
    return real(codec, par);
}

// AVERROR(EAGAIN) asks for another packet and AVERROR_EOF marks the drained end, so a negative
// result is not necessarily a failure.
int avcodec_receive_frame(AVCodecContext *avctx, AVFrame *frame)
{
    TAVRINO_FFMPEG_REAL(avcodec, avcodec_receive_frame);
    return real(avctx, frame);
}

// A null packet tells the decoder that the input has ended and makes it hand out the frames it
// still holds.
int avcodec_send_packet(AVCodecContext *avctx, const AVPacket *avpkt)
{
    TAVRINO_FFMPEG_REAL(avcodec, avcodec_send_packet);
    return real(avctx, avpkt);
}

// Returns a stream index or a negative error, so zero is a valid find.
int av_find_best_stream(AVFormatContext *ic, enum AVMediaType type, int wanted_stream_nb, int related_stream,
                        const AVCodec **decoder_ret, int flags)
{
    TAVRINO_FFMPEG_REAL(avformat, av_find_best_stream);
    return real(ic, type, wanted_stream_nb, related_stream, decoder_ret, flags);
}

int av_read_frame(AVFormatContext *s, AVPacket *pkt)
{
    TAVRINO_FFMPEG_REAL(avformat, av_read_frame);
    return real(s, pkt);
}

// The data belongs to the stream and must not be freed by the caller.
uint8_t *av_stream_get_side_data(const AVStream *stream, enum AVPacketSideDataType type, size_t *size)
{
    TAVRINO_FFMPEG_REAL(avformat, av_stream_get_side_data);
    return real(stream, type, size);
}

AVFormatContext *avformat_alloc_context(void)
{
    TAVRINO_FFMPEG_REAL(avformat, avformat_alloc_context);
    return real();
}

void avformat_close_input(AVFormatContext **s)
{
    TAVRINO_FFMPEG_REAL(avformat, avformat_close_input);
    real(s);
}

int avformat_find_stream_info(AVFormatContext *ic, AVDictionary **options)
{
    TAVRINO_FFMPEG_REAL(avformat, avformat_find_stream_info);
    return real(ic, options);
}

int avformat_index_get_entries_count(const AVStream *st)
{
    TAVRINO_FFMPEG_REAL(avformat, avformat_index_get_entries_count);
    return real(st);
}

// The entry lives in the stream's index and is null for an idx outside it; reading on in the file
// can move the index, so the pointer should not be kept.
const AVIndexEntry *avformat_index_get_entry(AVStream *st, int idx)
{
    TAVRINO_FFMPEG_REAL(avformat, avformat_index_get_entry);
    return real(st, idx);
}

// On failure FFmpeg frees a context passed in through ps and sets the pointer to null. A smart
// pointer must therefore not own that context during the call, or it would be freed twice.
int avformat_open_input(AVFormatContext **ps, const char *url, const AVInputFormat *fmt, AVDictionary **options)
{
    TAVRINO_FFMPEG_REAL(avformat, avformat_open_input);
    return real(ps, url, fmt, options);
}

// Negative when the size is unknown, as with input that cannot be sized.
int64_t avio_size(AVIOContext *s)
{
    TAVRINO_FFMPEG_REAL(avformat, avio_size);
    return real(s);
}

void sws_freeContext(struct SwsContext *swsContext)
{
    TAVRINO_FFMPEG_REAL(swscale, sws_freeContext);
    real(swsContext);
}

// Null on failure. The context is made for these sizes and formats, so other ones need a new
// context.
struct SwsContext *sws_getContext(int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH,
                                  enum AVPixelFormat dstFormat, int flags, SwsFilter *srcFilter, SwsFilter *dstFilter,
                                  const double *param)
{
    TAVRINO_FFMPEG_REAL(swscale, sws_getContext);
    return real(srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param);
}

// The slices and strides are arrays with one entry per plane, passed on as pointers; the result is
// the height of the output slice.
int sws_scale(struct SwsContext *c, const uint8_t *const srcSlice[], const int srcStride[], int srcSliceY,
              int srcSliceH, uint8_t *const dst[], const int dstStride[])
{
    TAVRINO_FFMPEG_REAL(swscale, sws_scale);
    return real(c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride);
}

} // extern "C"

#pragma GCC diagnostic pop
