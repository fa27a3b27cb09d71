// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace tavrino {

class DecodeThreadBudget;

// Decodes a baseline JPEG at one eighth of its size from the DC coefficient of each block, which
// is the block's average colour. Against libjpeg's own decode at scale 1/8 (what Qt's scaled read
// gives), the result is identical, pixel for pixel, for grey files and for colour files whose
// chroma is full size or halved in one direction only (4:4:4, 4:2:2, 4:4:0, 4:1:1): libjpeg, too,
// takes every sample from a block's DC alone there. Where chroma is halved both ways (4:2:0, most
// cameras) luma is still identical, but libjpeg rebuilds each chroma block as 2x2 samples from
// its DC and AC coefficients, where this decoder repeats the block's DC sample, their mean to
// within a level: each colour channel lies within 3 levels of libjpeg's pixels with every 2x2
// group of chroma samples so averaged, and may differ from libjpeg's own by the colour detail
// inside 16x16 pixels, over 100 levels at sharp colour edges, nothing in flat colour.
//
// Thumbnails of large photos need nothing more, yet libjpeg must still walk every Huffman code of
// the file on one core, about 90 ms for a 10 MB camera photo. This decoder splits the
// entropy-coded data into chunks decoded side by side on the threads the decode budget can spare:
// at restart markers where the file has them, otherwise at arbitrary bytes, where a chunk's
// decoder starts in an unknown state and is trusted only from the first block at which it
// agrees, bit for bit and block for block, with the decoding that precedes it. The steps around
// it share the same threads: taking the stuffed bytes and markers out of the data, adding up the
// DC differences and converting the colours. The result is the same for any number of threads.
//
// Progressive files keep their DC coefficients in scans of their own, a few per cent of the file:
// only those are decoded, where libjpeg would have to decode and buffer every scan.
//
// Handled are 8-bit files with Huffman coding, grey or YCbCr: sequential ones with all components
// in one scan (nearly every camera), and progressive ones. Everything else (arithmetic coding,
// CMYK, RGB, sequential files with a scan per component, damaged data) returns a null image, and
// the caller uses the general decoder.
class JpegDcDecoder
{
public:
    struct Options
    {
        // At most this many threads, the calling one included; 0: one per core.
        int threads = 0;
        // Smaller entropy-coded data is decoded on the calling thread alone; the data is unstuffed
        // in pieces of half this, at most 256 KiB.
        qsizetype minimumChunkBytes = 512 * 1024;
        // Where the threads beyond the calling one come from; null: the shared budget.
        DecodeThreadBudget *budget = nullptr;
    };

    // The image in the file's stored orientation (EXIF orientation not applied), of
    // eighthSize(stored size), as Format_Grayscale8 or Format_RGB32; with the file's ICC colour
    // space attached when it has one.
    [[nodiscard]] static QImage decode(const QByteArray &data, const Options &options);
    [[nodiscard]] static QImage decode(const QByteArray &data) { return decode(data, Options()); }

    [[nodiscard]] static QSize eighthSize(QSize stored)
    {
        return {(stored.width() + 7) / 8, (stored.height() + 7) / 8};
    }
};

} // namespace tavrino
