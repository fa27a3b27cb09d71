// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/store/RandomUuid.h"

#include <QRandomGenerator>

#include <array>

namespace tavrino {

QUuid randomUuid()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::global()->fillRange(words.data(), words.size());
    QUuid uuid(words[0], quint16(words[1]), quint16(words[1] >> 16), uchar(words[2]), uchar(words[2] >> 8),
               uchar(words[2] >> 16), uchar(words[2] >> 24), uchar(words[3]), uchar(words[3] >> 8),
               uchar(words[3] >> 16), uchar(words[3] >> 24));
    // The version and variant bits of RFC 4122, as createUuid() sets them.
    uuid.data3 = quint16((uuid.data3 & 0x0fff) | 0x4000);
    uuid.data4[0] = uchar((uuid.data4[0] & 0x3f) | 0x80);
    return uuid;
}

} // namespace tavrino
