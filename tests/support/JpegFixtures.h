// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSize>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

// JPEG files written by libjpeg from generated pictures, in every layout a decoder meets.
namespace tavrino::test::jpeg {

enum class Layout { Grey, YCbCr, Rgb, Cmyk, Ycck };

// Blocks: luma changes from block to block by tens of levels over a gradient, so a block put in
// the wrong place or a wrong DC predictor shows; chroma is constant over each aligned 16x16
// tile, because libjpeg reconstructs subsampled chroma at this scale from a few AC coefficients
// too, while the decoder uses the DC alone: with flat chroma blocks both agree exactly.
// Noisy: the same with strong luma noise, for large entropy-coded data.
// Extreme: every block black or white, for the largest DC differences.
// Sparse: flat grey with a few bright blocks, which codes as a nearly periodic bit stream.
// ColourDetail: the luma of Blocks, and chroma that changes from 8x8 block to 8x8 block, so
// that chroma halved both ways has detail inside each of its blocks.
enum class Content { Blocks, Noisy, Extreme, Sparse, ColourDetail };

struct Fixture
{
    QSize size{64, 48};
    Layout layout = Layout::YCbCr;
    QSize lumaSampling{1, 1};
    int quality = 85;
    int restartMcus = 0;
    int restartRows = 0;
    bool optimise = false;
    bool progressive = false;
    // Progressive, with a DC scan per component, two refinements, and one interleaved refinement.
    bool separateDcScans = false;
    bool arithmetic = false;
    bool twoScans = false;
    QByteArray icc;
    QList<QPair<int, QByteArray>> markers;
    QByteArray trailer;
    Content content = Content::Blocks;
    quint32 seed = 1;
};

// libjpeg reports errors through a callback that must not return.
struct ErrorExit
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Sends libjpeg's errors to `error`'s jump buffer and keeps its messages quiet.
void installErrorExit(jpeg_common_struct *info, ErrorExit *error);

// The fixture's picture as libjpeg writes it, followed by its trailer; empty when libjpeg refuses.
QByteArray compress(const Fixture &fixture);

} // namespace tavrino::test::jpeg
