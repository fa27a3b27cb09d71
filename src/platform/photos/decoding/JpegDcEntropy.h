// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/decoding/DecodeThreadBudget.h"
#include "platform/photos/decoding/JpegDcBitReader.h"
#include "platform/photos/decoding/JpegDcHeaders.h"

#include <memory>
#include <optional>
#include <vector>

namespace tavrino::jpegdc {

// The entropy-coded data with its stuffed zero bytes and restart markers taken out, padded with
// zeros so the bit reader may run a little past the end.
struct EntropyData
{
    std::unique_ptr<uchar[]> bytes;
    size_t size = 0;
    // Where each restart interval starts, in `bytes`.
    std::vector<size_t> intervalStarts;
    // The marker that ends the data: its 0xFF in the file, and its code.
    qsizetype markerPosition = 0;
    uchar marker = 0;
};

// The entropy-coded data from `start` to the first marker that is neither a stuffed byte nor a
// restart marker; none when the file ends first. With threads granted, the file is cut into pieces
// of `pieceBytes` that are first measured side by side, then unstuffed side by side into their
// places.
[[nodiscard]] std::optional<EntropyData> unstuffed(const QByteArray &file, qsizetype start,
                                                   const DecodeThreadBudget::Grant &threads = {},
                                                   size_t pieceBytes = 256 * 1024);

// Where the entropy-coded data of a scan that is only skipped ends: at its first marker that is
// neither a stuffed byte nor a restart marker. -1 when the file ends first.
[[nodiscard]] qsizetype entropyEnd(const QByteArray &file, qsizetype start);

// One DC difference: its Huffman-coded bit count and the bits themselves.
[[nodiscard]] inline bool decodeDcDifference(BitReader &in, const HuffmanTable &dc, int &difference)
{
    in.ensure();
    int length = 0;
    int size = 0;
    const quint16 entry = dc.fastEntry(in.peek(fastBits));
    if (entry == invalidEntry) {
        return false;
    } else if (entry) {
        length = entry & 0xFF;
        size = entry >> 8;
    } else if (!dc.slowLookup(in.peek(16), length, size) || size > 11) {
        return false;
    }
    in.skip(length);
    difference = 0;
    if (size) {
        const int value = int(in.take(size));
        difference = value < (1 << (size - 1)) ? value - (1 << size) + 1 : value;
    }
    return true;
}

// Walks the blocks of the scan: a block's DC difference is decoded, its AC codes only skipped.
class BlockWalker
{
public:
    explicit BlockWalker(const Frame &frame)
    {
        for (int b = 0; b < frame.blocksPerMcu; ++b) {
            const Component &c = frame.components[size_t(frame.blockComponent[size_t(b)])];
            m_dc[size_t(b)] = &frame.dcTables[size_t(c.dcTable)];
            m_ac[size_t(b)] = &frame.acTables[size_t(c.acTable)];
        }
    }

    // False on a code no table holds, or a value wider than 8-bit samples allow.
    [[nodiscard]] bool next(BitReader &in, int blockInMcu, int &difference) const
    {
        if (!decodeDcDifference(in, *m_dc[size_t(blockInMcu)], difference))
            return false;
        const HuffmanTable &ac = *m_ac[size_t(blockInMcu)];
        for (int k = 1; k < 64;) {
            in.ensure();
            quint16 entry = ac.fastEntry(in.peek(fastBits));
            if (!entry) {
                int length = 0;
                int symbol = 0;
                if (!ac.slowLookup(in.peek(16), length, symbol))
                    return false;
                entry = HuffmanTable::acEntry(length, uchar(symbol));
            }
            if (entry == invalidEntry)
                return false;
            in.skip(entry & 0xFF);
            const int advance = entry >> 8;
            if (!advance)
                break;
            k += advance;
        }
        return true;
    }

private:
    std::array<const HuffmanTable *, maximumBlocksPerMcu> m_dc{};
    std::array<const HuffmanTable *, maximumBlocksPerMcu> m_ac{};
};

// A progressive file's DC scan, decoded into the coefficient planes of the frame's components
// (indexed by their place in the frame header). A first scan carries Huffman-coded differences of
// the coefficients' upper bits, a refinement scan one more bit of each coefficient.
[[nodiscard]] bool decodeDcScan(const Frame &scan, const EntropyData &entropy,
                                const std::vector<Component> &frameComponents,
                                std::vector<std::vector<qint16>> &coefficients);

} // namespace tavrino::jpegdc
