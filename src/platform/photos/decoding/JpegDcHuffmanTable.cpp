// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/JpegDcHuffmanTable.h"

#include <algorithm>

namespace tavrino::jpegdc {

bool HuffmanTable::build(const uchar *counts, const uchar *symbols, bool dc)
{
    m_fast.fill(0);
    int code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        m_offset[length] = index - code;
        for (int i = 0; i < counts[length - 1]; ++i, ++code, ++index) {
            // The all-ones code of a length is reserved; a table that reaches it is damaged, and
            // a code past it would address lookups beyond the table.
            if (code >= (1 << length) - 1)
                return false;
            const uchar symbol = symbols[index];
            m_symbols[index] = symbol;
            if (length <= fastBits) {
                const quint16 entry = dc ? dcEntry(length, symbol) : acEntry(length, symbol);
                const int first = code << (fastBits - length);
                const int last = (code + 1) << (fastBits - length);
                std::fill(m_fast.begin() + first, m_fast.begin() + last, entry);
            }
        }
        m_maxCode[length] = counts[length - 1] ? code - 1 : -1;
        if (code >= (1 << length))
            return false;
        code <<= 1;
    }
    m_defined = true;
    return true;
}

} // namespace tavrino::jpegdc
