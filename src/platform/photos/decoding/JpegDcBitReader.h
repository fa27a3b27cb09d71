// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtEndian>
#include <QtGlobal>

#include <cstring>

namespace tavrino::jpegdc {

// Reads the unstuffed entropy-coded bits; past the end it reads zeros, as libjpeg does.
class BitReader
{
public:
    BitReader(const uchar *data, size_t size) : m_data(data), m_size(size) {}

    void seek(quint64 bit)
    {
        m_next = size_t(bit >> 3);
        m_buffer = 0;
        m_count = 0;
        refill();
        skip(int(bit & 7));
    }

    [[nodiscard]] quint64 position() const { return quint64(m_next) * 8 - quint64(m_count); }
    // Every block step asks for at most 27 bits (a 16-bit code and an 11-bit value).
    void ensure()
    {
        if (m_count < 32)
            refill();
    }
    [[nodiscard]] quint32 peek(int bits) const { return quint32(m_buffer >> (64 - bits)); }
    void skip(int bits)
    {
        m_buffer <<= bits;
        m_count -= bits;
    }
    [[nodiscard]] quint32 take(int bits)
    {
        const quint32 value = peek(bits);
        skip(bits);
        return value;
    }

private:
    void refill()
    {
        if (m_next + 8 <= m_size) {
            quint64 word = 0;
            std::memcpy(&word, m_data + m_next, 8);
            m_buffer |= qFromBigEndian(word) >> m_count;
            m_next += size_t(63 - m_count) >> 3;
            m_count |= 56;
            return;
        }
        while (m_count <= 56) {
            const quint64 byte = m_next < m_size ? m_data[m_next] : 0;
            m_buffer |= byte << (56 - m_count);
            ++m_next;
            m_count += 8;
        }
    }

    const uchar *m_data;
    size_t m_size;
    size_t m_next = 0;
    quint64 m_buffer = 0;
    int m_count = 0;
};

} // namespace tavrino::jpegdc
