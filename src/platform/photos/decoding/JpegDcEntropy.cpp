// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/JpegDcEntropy.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace tavrino::jpegdc {

namespace {

// One piece of the file's entropy-coded bytes: how many it keeps, where restart intervals start in
// them, and the marker that ends the data, should it lie in this piece.
struct Piece
{
    size_t bytes = 0;
    std::vector<size_t> restarts;
    qsizetype markerPosition = -1;
    uchar marker = 0;
};

// A marker's 0xFF belongs to the piece it lies in, its second byte possibly to the next one. Every
// 0xFF starts a marker (none has 0xFF as its second byte), so a piece that starts with the zero or
// restart code of a 0xFF just before it skips that byte: the piece before took it.
size_t pieceStart(const uchar *data, size_t size, size_t start, size_t at)
{
    if (at == start || at >= size)
        return at;
    const uchar next = data[at];
    return data[at - 1] == 0xFF && (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) ? at + 1 : at;
}

// Walks the bytes from `pos` to `end`, writing the entropy-coded ones to `out` unless it is null.
[[nodiscard]] Piece walked(const uchar *data, size_t size, size_t pos, size_t end, uchar *out)
{
    Piece piece;
    while (pos < end) {
        const void *found = std::memchr(data + pos, 0xFF, end - pos);
        const size_t run = found ? size_t(static_cast<const uchar *>(found) - (data + pos)) : end - pos;
        if (out)
            std::memcpy(out + piece.bytes, data + pos, run);
        piece.bytes += run;
        pos += run;
        if (!found || pos + 1 >= size)
            return piece;
        const uchar next = data[pos + 1];
        if (next == 0x00) {
            if (out)
                out[piece.bytes] = 0xFF;
            ++piece.bytes;
            pos += 2;
        } else if (next >= 0xD0 && next <= 0xD7) {
            piece.restarts.push_back(piece.bytes);
            pos += 2;
        } else if (next == 0xFF) {
            ++pos; // fill byte before a marker
        } else {
            piece.markerPosition = qsizetype(pos);
            piece.marker = next;
            return piece;
        }
    }
    return piece;
}

} // namespace

std::optional<EntropyData> unstuffed(const QByteArray &file, qsizetype start, const DecodeThreadBudget::Grant &threads,
                                     size_t pieceBytes)
{
    const auto *data = reinterpret_cast<const uchar *>(file.constData());
    const auto size = size_t(file.size());
    const auto first = size_t(start);
    EntropyData entropy;
    if (threads.threads() == 0) {
        // Alone, the data is written at once into room for all of it.
        entropy.bytes = std::make_unique_for_overwrite<uchar[]>(size - first + 8);
        Piece whole = walked(data, size, first, size, entropy.bytes.get());
        if (whole.markerPosition < 0)
            return std::nullopt; // no end marker: the file was cut off
        entropy.size = whole.bytes;
        entropy.intervalStarts.push_back(0);
        entropy.intervalStarts.insert(entropy.intervalStarts.end(), whole.restarts.begin(), whole.restarts.end());
        entropy.markerPosition = whole.markerPosition;
        entropy.marker = whole.marker;
        std::fill_n(entropy.bytes.get() + entropy.size, 8, uchar(0));
        return entropy;
    }
    // The data may end long before the file does (a video appended to a photo, say): pieces are
    // handed out in order and no longer once one of them holds the end.
    pieceBytes = std::max<size_t>(1, pieceBytes);
    const size_t count = (size - first + pieceBytes - 1) / pieceBytes;
    auto begin = [&](size_t piece) { return pieceStart(data, size, first, first + piece * pieceBytes); };
    auto end = [&](size_t piece) { return std::min(size, first + (piece + 1) * pieceBytes); };
    std::vector<Piece> pieces(count);
    std::atomic<size_t> next = 0;
    std::atomic<size_t> last = count;
    threads.run([&](int) {
        for (size_t piece = next++; piece < count && piece <= last.load(); piece = next++) {
            pieces[piece] = walked(data, size, begin(piece), end(piece), nullptr);
            if (pieces[piece].markerPosition >= 0) {
                size_t known = last.load();
                while (piece < known && !last.compare_exchange_weak(known, piece)) {
                }
            }
        }
    });
    const size_t used = last.load() + 1;
    if (used > count)
        return std::nullopt; // no end marker: the file was cut off
    std::vector<size_t> offsets(used + 1, 0);
    entropy.intervalStarts.push_back(0);
    for (size_t i = 0; i < used; ++i) {
        for (const size_t restart : pieces[i].restarts)
            entropy.intervalStarts.push_back(offsets[i] + restart);
        offsets[i + 1] = offsets[i] + pieces[i].bytes;
    }
    entropy.size = offsets[used];
    entropy.markerPosition = pieces[used - 1].markerPosition;
    entropy.marker = pieces[used - 1].marker;
    entropy.bytes = std::make_unique_for_overwrite<uchar[]>(entropy.size + 8);
    next = 0;
    threads.run([&](int) {
        for (size_t piece = next++; piece < used; piece = next++)
            static_cast<void>(walked(data, size, begin(piece), end(piece), entropy.bytes.get() + offsets[piece]));
    });
    std::fill_n(entropy.bytes.get() + entropy.size, 8, uchar(0));
    return entropy;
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
    BitReader in(entropy.bytes.get(), entropy.size);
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
