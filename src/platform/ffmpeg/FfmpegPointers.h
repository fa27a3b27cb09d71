// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>

namespace tavrino {

// Owners of FFmpeg's objects, each freed by the function FFmpeg has for it.

struct FormatContextDeleter
{
    // FFmpeg wants the address of a pointer and gets that of the by-value parameter. The null it
    // writes there is lost, which does no harm as unique_ptr is giving up its own copy.
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecContextDeleter
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct PacketDeleter
{
    // Also releases the data the packet still refers to, so no av_packet_unref is needed first.
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct FrameDeleter
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};

using FormatContextPointer = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using CodecContextPointer = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using PacketPointer = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePointer = std::unique_ptr<AVFrame, FrameDeleter>;

} // namespace tavrino
