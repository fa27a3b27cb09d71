// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/JpegIntegrity.h"

#include "platform/photos/decoding/JpegDcDecoder.h"

#include <algorithm>
#include <cstring>

namespace tavrino {

namespace {

int bigEndian16(const uchar *bytes)
{
    return (bytes[0] << 8) | bytes[1];
}

bool isFrameMarker(uchar marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

struct Layout
{
    bool sawFrame = false;
    bool arithmetic = false;
    bool progressive = false;
    qint64 blocks = 0;
    qint64 entropyBytes = 0;
    int scans = 0;
};

// The blocks each component holds without the padding of interleaved scans: the fewest that
// any scan order must code.
[[nodiscard]] bool readFrame(const uchar *segment, int length, uchar marker, Layout &layout)
{
    if (layout.sawFrame || length < 6)
        return false;
    const qint64 height = bigEndian16(segment + 1);
    const qint64 width = bigEndian16(segment + 3);
    const int count = segment[5];
    if (width == 0 || height == 0 || count == 0 || length < 6 + 3 * count)
        return false;
    int maxH = 1;
    int maxV = 1;
    for (int i = 0; i < count; ++i) {
        const int h = segment[7 + 3 * i] >> 4;
        const int v = segment[7 + 3 * i] & 15;
        if (h == 0 || v == 0)
            return false;
        maxH = std::max(maxH, h);
        maxV = std::max(maxV, v);
    }
    for (int i = 0; i < count; ++i) {
        const int h = segment[7 + 3 * i] >> 4;
        const int v = segment[7 + 3 * i] & 15;
        const qint64 samplesWide = (width * h + maxH - 1) / maxH;
        const qint64 samplesHigh = (height * v + maxV - 1) / maxV;
        layout.blocks += ((samplesWide + 7) / 8) * ((samplesHigh + 7) / 8);
    }
    layout.sawFrame = true;
    layout.arithmetic = marker >= 0xC9;
    layout.progressive = marker == 0xC2 || marker == 0xCA;
    return true;
}

// Where a scan's entropy-coded data ends: at its first marker that is neither a stuffed byte nor
// a restart marker. -1 when the file ends first.
qsizetype scanEnd(const uchar *bytes, qsizetype size, qsizetype pos)
{
    while (pos + 1 < size) {
        const void *found = std::memchr(bytes + pos, 0xFF, size_t(size - pos - 1));
        if (!found)
            return -1;
        pos = static_cast<const uchar *>(found) - bytes;
        const uchar next = bytes[pos + 1];
        if (next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7))
            return pos;
        pos += next == 0xFF ? 1 : 2;
    }
    return -1;
}

// A file that stops inside its only scan is whole when every block of the scan is there and just
// the end marker is missing; decoding the blocks' DC values walks every Huffman code and fails
// when the data runs out first.
bool everyBlockPresent(const QByteArray &data, const Layout &layout)
{
    if (layout.scans != 1 || layout.progressive || layout.arithmetic)
        return false;
    return !JpegDcDecoder::decode(data + QByteArrayLiteral("\xFF\xD9")).isNull();
}

} // namespace

JpegIntegrity::Verdict JpegIntegrity::check(const QByteArray &data)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype size = data.size();
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return Verdict::damaged;
    Layout layout;
    bool ended = false;
    bool cutInScan = false;
    qsizetype pos = 2;
    while (!ended && !cutInScan) {
        // libjpeg skips stray bytes before a marker, so they are no damage of their own.
        const void *found = pos < size ? std::memchr(bytes + pos, 0xFF, size_t(size - pos)) : nullptr;
        if (!found)
            break;
        pos = static_cast<const uchar *>(found) - bytes;
        while (pos < size && bytes[pos] == 0xFF)
            ++pos;
        if (pos >= size)
            break;
        const uchar marker = bytes[pos++];
        if (marker == 0xD9) {
            ended = true;
            break;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xD8)
            return Verdict::damaged;
        if (pos + 2 > size)
            break;
        const int length = bigEndian16(bytes + pos);
        if (length < 2)
            return Verdict::damaged;
        if (pos + length > size)
            break;
        if (isFrameMarker(marker) && !readFrame(bytes + pos + 2, length - 2, marker, layout))
            return Verdict::damaged;
        pos += length;
        if (marker == 0xDA) {
            if (!layout.sawFrame)
                return Verdict::damaged;
            ++layout.scans;
            const qsizetype end = scanEnd(bytes, size, pos);
            cutInScan = end < 0;
            layout.entropyBytes += (cutInScan ? size : end) - pos;
            pos = end;
        }
    }
    if (ended && layout.scans == 0)
        return Verdict::damaged;
    // Every Huffman-coded block takes at least one bit: a sequential block a DC and an end-of-block
    // code, a progressive one its DC code. Arithmetic coding has no such floor.
    if (!layout.arithmetic && layout.entropyBytes * 8 < layout.blocks)
        return ended ? Verdict::damaged : Verdict::truncated;
    if (ended || (cutInScan && everyBlockPresent(data, layout)))
        return Verdict::complete;
    return Verdict::truncated;
}

} // namespace tavrino
