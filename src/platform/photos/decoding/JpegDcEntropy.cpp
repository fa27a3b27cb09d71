// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/JpegDcEntropy.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tavrino::jpegdc {

std::optional<EntropyData> unstuffed(const QByteArray &file, qsizetype start)
{
    const auto *data = reinterpret_cast<const uchar *>(file.constData());
    const auto size = size_t(file.size());
    EntropyData entropy;
    entropy.bytes.resize(size - size_t(start) + 8);
    entropy.intervalStarts.push_back(0);
    uchar *out = entropy.bytes.data();
    size_t pos = size_t(start);
    while (pos < size) {
        const void *found = std::memchr(data + pos, 0xFF, size - pos);
        const size_t run = found ? size_t(static_cast<const uchar *>(found) - (data + pos)) : size - pos;
        std::memcpy(out, data + pos, run);
        out += run;
        pos += run;
        if (!found || pos + 1 >= size)
            return std::nullopt; // no end marker: the file was cut off
        const uchar next = data[pos + 1];
        if (next == 0x00) {
            *out++ = 0xFF;
            pos += 2;
        } else if (next >= 0xD0 && next <= 0xD7) {
            entropy.intervalStarts.push_back(size_t(out - entropy.bytes.data()));
            pos += 2;
        } else if (next == 0xFF) {
            ++pos; // fill byte before a marker
        } else {
            entropy.size = size_t(out - entropy.bytes.data());
            entropy.markerPosition = qsizetype(pos);
            entropy.marker = next;
            std::fill(out, out + 8, uchar(0));
            return entropy;
        }
    }
    return std::nullopt;
}

qsizetype entropyEnd(const QByteArray &file, qsizetype start)
{
    const auto *data = reinterpret_cast<const uchar *>(file.constData());
    const auto size = size_t(file.size());
    size_t pos = size_t(start);
    while (pos + 1 < size) {
        const void *found = std::memchr(data + pos, 0xFF, size - pos - 1);
        if (!found)
            return -1;
        pos = size_t(static_cast<const uchar *>(found) - data);
        const uchar next = data[pos + 1];
        if (next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7))
            return qsizetype(pos);
        pos += next == 0xFF ? 1 : 2;
    }
    return -1;
}

bool decodeDcScan(const Frame &scan, const EntropyData &entropy, const std::vector<Component> &frameComponents,
                  std::vector<std::vector<qint16>> &coefficients)
{
    const qint64 interval = scan.restartInterval;
    const qint64 mcus = scan.totalMcus();
    const size_t intervals = interval > 0 ? size_t((mcus + interval - 1) / interval) : 1;
    if (entropy.intervalStarts.size() != intervals)
        return false;
    const bool interleaved = scan.components.size() > 1;
    const int shift = scan.approximationLow;
    BitReader in(entropy.bytes.data(), entropy.size);
    in.seek(0);
    std::array<quint32, 4> predictor{};
    for (qint64 mcu = 0; mcu < mcus; ++mcu) {
        if (interval > 0 && mcu > 0 && mcu % interval == 0) {
            const quint64 start = quint64(entropy.intervalStarts[size_t(mcu / interval)]) * 8;
            if (in.position() > start)
                return false;
            in.seek(start);
            predictor.fill(0);
        }
        const qint64 mcuColumn = mcu % scan.mcusWide;
        const qint64 mcuRow = mcu / scan.mcusWide;
        for (int b = 0; b < scan.blocksPerMcu; ++b) {
            const auto index = size_t(scan.blockComponent[size_t(b)]);
            const Component &c = scan.components[index];
            const qint64 x = mcuColumn * (interleaved ? c.h : 1) + scan.blockColumn[size_t(b)];
            const qint64 y = mcuRow * (interleaved ? c.v : 1) + scan.blockRow[size_t(b)];
            const Component &plane = frameComponents[size_t(c.frameIndex)];
            qint16 &coefficient = coefficients[size_t(c.frameIndex)][size_t(y * plane.blocksWide + x)];
            if (scan.approximationHigh == 0) {
                int difference = 0;
                if (!decodeDcDifference(in, scan.dcTables[size_t(c.dcTable)], difference))
                    return false;
                predictor[index] += quint32(difference);
                coefficient = qint16(predictor[index] << shift);
            } else {
                in.ensure();
                if (in.take(1))
                    coefficient = qint16(coefficient | (1 << shift));
            }
        }
    }
    return in.position() <= quint64(entropy.size) * 8;
}

} // namespace tavrino::jpegdc
