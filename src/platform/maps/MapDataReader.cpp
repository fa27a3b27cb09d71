// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/MapDataReader.h"

#include <QtEndian>

#include <cstring>

namespace tavrino {

namespace {
// Walks a byte view with one cursor and a failure flag that is never cleared. Strings, counts and
// signed numbers all start from readVarUInt, so its checks cover them too.
constexpr char kMagic[] = "TVMP";
constexpr quint8 kVersion = 1;
} // namespace

bool MapDataReader::readHeader(Kind expected)
{
    if (m_data.size() < 6 || std::memcmp(m_data.data(), kMagic, 4) != 0 || quint8(m_data[4]) != kVersion
        || quint8(m_data[5]) != quint8(expected)) {
        fail();
        return false;
    }
    m_position = 6;
    return true;
}

quint32 MapDataReader::readVarUInt()
{
    quint64 value = 0;
    for (int shift = 0; m_ok; shift += 7) {
        // Shifts run 0, 7, 14, 21, 28, so a sixth byte is refused.
        if (m_position >= m_data.size() || shift > 28) {
            fail();
            break;
        }
        const quint8 byte = quint8(m_data[m_position++]);
        // Low groups come first: 0xAC 0x02 gives 44 + (2 << 7) = 300.
        value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80)) {
            // A fifth byte can set bits above 31, hence the 64-bit accumulator.
            if (value > 0xffffffffu)
                break;
            return quint32(value);
        }
    }
    fail();
    return 0;
}

qint64 MapDataReader::readVarSInt()
{
    const quint32 raw = readVarUInt();
    // Zigzag: raw 0, 1, 2, 3 become 0, -1, 1, -2.
    return (raw & 1) ? -qint64(raw >> 1) - 1 : qint64(raw >> 1);
}

double MapDataReader::readDouble()
{
    if (!m_ok || remaining() < 8) {
        fail();
        return 0.0;
    }
    const quint64 bits = qFromLittleEndian<quint64>(m_data.data() + m_position);
    m_position += 8;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString MapDataReader::readString()
{
    const quint32 length = readVarUInt();
    if (!m_ok || length > remaining()) {
        fail();
        return {};
    }
    const QString text = QString::fromUtf8(m_data.sliced(m_position, length));
    m_position += length;
    return text;
}

quint32 MapDataReader::readCount(int minBytes)
{
    const quint32 count = readVarUInt();
    // The product is taken in 64 bits so that a huge count cannot wrap and pass.
    if (!m_ok || qint64(count) * minBytes > remaining()) {
        fail();
        return 0;
    }
    return count;
}

} // namespace tavrino
