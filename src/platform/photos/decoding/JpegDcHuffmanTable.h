// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <array>

namespace tavrino::jpegdc {

constexpr int fastBits = 9;
// A lookup entry for a code whose symbol no 8-bit photo can hold.
constexpr quint16 invalidEntry = 0xFFFF;

// One Huffman table, with lookups for codes of up to nine bits (nearly every code in a photo)
// and the canonical-code walk for the longer ones. The lookups sit in the header because the
// entropy decoder's inner loop needs them inlined.
class HuffmanTable
{
public:
    // Fills the table from a DHT segment's counts and symbols; false for a table that is not a
    // prefix code (libjpeg refuses the same ones).
    [[nodiscard]] bool build(const uchar *counts, const uchar *symbols, bool dc);

    [[nodiscard]] bool isDefined() const { return m_defined; }
    [[nodiscard]] quint16 fastEntry(quint32 peek9) const { return m_fast[peek9]; }

    // The symbol of a code longer than nine bits at the top of `peek16`, with its length; only
    // asked when the nine-bit lookup found no code.
    [[nodiscard]] bool slowLookup(quint32 peek16, int &length, int &symbol) const
    {
        for (length = fastBits + 1; length <= 16; ++length) {
            const int code = int(peek16 >> (16 - length));
            if (code <= m_maxCode[length]) {
                const int index = m_offset[length] + code;
                if (index < 0 || index >= int(m_symbols.size()))
                    return false;
                symbol = m_symbols[size_t(index)];
                return true;
            }
        }
        return false;
    }

    // DC entries: code length in the low byte, the difference's bit count in the high byte.
    [[nodiscard]] static quint16 dcEntry(int length, uchar symbol)
    {
        return symbol <= 11 ? quint16(length | (symbol << 8)) : invalidEntry;
    }

    // AC entries: bits to skip (code and value; the value itself is never needed) in the low
    // byte, how far the coefficient index moves in the high byte, 0 for end of block.
    [[nodiscard]] static quint16 acEntry(int length, uchar symbol)
    {
        const int run = symbol >> 4;
        const int size = symbol & 15;
        if (size > 10)
            return invalidEntry;
        const int advance = size ? run + 1 : (run == 15 ? 16 : 0);
        return quint16((length + size) | (advance << 8));
    }

private:
    std::array<quint16, 1 << fastBits> m_fast{};
    std::array<int, 17> m_maxCode{};
    std::array<int, 17> m_offset{};
    std::array<uchar, 256> m_symbols{};
    bool m_defined = false;
};

} // namespace tavrino::jpegdc
