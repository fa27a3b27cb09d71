// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/JpegDcDecoder.h"

#include <QColorSpace>
#include <QImageReader>
#include <QLoggingCategory>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <latch>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

Q_LOGGING_CATEGORY(lcJpegDc, "JpegDcDecoder", QtWarningMsg)

namespace tavrino {

namespace {

constexpr int fastBits = 9;
// A lookup entry for a code whose symbol no 8-bit photo can hold.
constexpr quint16 invalidEntry = 0xFFFF;
constexpr int maximumChunks = 16;
constexpr int maximumBlocksPerMcu = 10;
// A decompression bomb (a few bytes claiming an enormous frame) is left to the general decoder
// and its allocation limit: 2^25 blocks is a 1.4-gigapixel photo.
constexpr qint64 maximumBlocks = qint64(1) << 25;

quint16 bigEndian16(const uchar *bytes)
{
    return quint16((bytes[0] << 8) | bytes[1]);
}

// One Huffman table, with lookups for codes of up to nine bits (nearly every code in a photo)
// and the canonical-code walk for the longer ones.
class HuffmanTable
{
public:
    // Fills the table from a DHT segment's counts and symbols; false for a table that is not a
    // prefix code (libjpeg refuses the same ones).
    bool build(const uchar *counts, const uchar *symbols, bool dc)
    {
        m_fast.fill(0);
        int code = 0;
        int index = 0;
        for (int length = 1; length <= 16; ++length) {
            m_offset[length] = index - code;
            for (int i = 0; i < counts[length - 1]; ++i, ++code, ++index) {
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

    bool isDefined() const { return m_defined; }
    quint16 fastEntry(quint32 peek9) const { return m_fast[peek9]; }

    // The symbol of a code longer than nine bits at the top of `peek16`, with its length; only
    // asked when the nine-bit lookup found no code.
    bool slowLookup(quint32 peek16, int &length, int &symbol) const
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
    static quint16 dcEntry(int length, uchar symbol)
    {
        return symbol <= 11 ? quint16(length | (symbol << 8)) : invalidEntry;
    }

    // AC entries: bits to skip (code and value; the value itself is never needed) in the low
    // byte, how far the coefficient index moves in the high byte, 0 for end of block.
    static quint16 acEntry(int length, uchar symbol)
    {
        const int run = symbol >> 4;
        const int size = symbol & 15;
        if (size > 10)
            return invalidEntry;
        const int advance = size ? run + 1 : (run == 15 ? 16 : 0);
        return quint16((length + size) | (advance << 8));
    }

private:
    std::array<quint16, 1 << fastBits> m_fast {};
    std::array<int, 17> m_maxCode {};
    std::array<int, 17> m_offset {};
    std::array<uchar, 256> m_symbols {};
    bool m_defined = false;
};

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

    quint64 position() const { return quint64(m_next) * 8 - quint64(m_count); }
    // Every block step asks for at most 27 bits (a 16-bit code and an 11-bit value).
    void ensure() {
        if (m_count < 32)
            refill();
    }
    quint32 peek(int bits) const { return quint32(m_buffer >> (64 - bits)); }
    void skip(int bits)
    {
        m_buffer <<= bits;
        m_count -= bits;
    }
    quint32 take(int bits)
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

struct Component
{
    int id = 0;
    int frameIndex = 0; // position in the frame header: 0 is luma
    int h = 1;
    int v = 1;
    int quantTable = 0;
    int dcTable = 0;
    int acTable = 0;
    int quant = 0;
    int blocksWide = 0;
    int blocksHigh = 0;
};

// What the headers say about one scan: the frame, the scan's components and how its blocks are
// laid out, and the tables in force.
struct Frame
{
    int width = 0;
    int height = 0;
    int maxH = 1;
    int maxV = 1;
    bool progressive = false;
    int spectralStart = 0;
    int spectralEnd = 63;
    int approximationHigh = 0;
    int approximationLow = 0;
    std::vector<Component> components; // in scan order
    int mcusWide = 0;
    int mcusHigh = 0;
    int blocksPerMcu = 0;
    // For each block of an MCU: its component, and the block's place inside the MCU.
    std::array<int, maximumBlocksPerMcu> blockComponent {};
    std::array<int, maximumBlocksPerMcu> blockColumn {};
    std::array<int, maximumBlocksPerMcu> blockRow {};
    int restartInterval = 0;
    std::array<HuffmanTable, 4> dcTables;
    std::array<HuffmanTable, 4> acTables;
    QByteArray iccProfile;
    qsizetype scanStart = 0;

    qint64 totalMcus() const { return qint64(mcusWide) * mcusHigh; }
    qint64 totalBlocks() const { return totalMcus() * blocksPerMcu; }
};

// Walks the file's marker segments scan by scan. Each scan comes out as a Frame describing the
// scan's own layout; the tables in force at its start travel with it.
class HeaderParser
{
public:
    enum class Step { scan, end, unsupported };

    explicit HeaderParser(const QByteArray &data) : m_data(reinterpret_cast<const uchar *>(data.constData())), m_size(data.size()) {}

    // The next scan, or the end of the image. After a scan, resumeAt() must be told where its
    // entropy-coded data ends.
    Step next(Frame &scan)
    {
        if (m_pos == 0) {
            if (m_size < 4 || m_data[0] != 0xFF || m_data[1] != 0xD8)
                return Step::unsupported;
            m_pos = 2;
        }
        qsizetype pos = m_pos;
        while (pos + 2 <= m_size) {
            if (m_data[pos] != 0xFF)
                return Step::unsupported;
            while (pos < m_size && m_data[pos] == 0xFF)
                ++pos;
            if (pos >= m_size)
                return Step::unsupported;
            const uchar marker = m_data[pos++];
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
                continue;
            if (marker == 0xD9)
                return m_sawScan ? Step::end : Step::unsupported;
            if (marker == 0xD8 || pos + 2 > m_size)
                return Step::unsupported;
            const int length = bigEndian16(m_data + pos);
            if (length < 2 || pos + length > m_size)
                return Step::unsupported;
            const uchar *segment = m_data + pos + 2;
            const int segmentLength = length - 2;
            bool ok = true;
            switch (marker) {
            case 0xC0: // baseline
            case 0xC1: // extended sequential, Huffman
            case 0xC2: // progressive, Huffman
                ok = !m_sawFrame && parseFrame(segment, segmentLength, marker == 0xC2);
                m_sawFrame = true;
                break;
            case 0xC4:
                ok = parseHuffmanTables(segment, segmentLength);
                break;
            case 0xDB:
                ok = parseQuantTables(segment, segmentLength);
                break;
            case 0xDD:
                ok = segmentLength >= 2;
                if (ok)
                    m_frame.restartInterval = bigEndian16(segment);
                break;
            case 0xE0:
                if (segmentLength >= 5 && std::memcmp(segment, "JFIF", 5) == 0)
                    m_jfif = true;
                break;
            case 0xE2:
                collectIccChunk(segment, segmentLength);
                break;
            case 0xEE:
                if (segmentLength >= 12 && std::memcmp(segment, "Adobe", 5) == 0)
                    m_adobeTransform = segment[11];
                break;
            case 0xDA:
                if (!m_sawFrame || !parseScan(segment, segmentLength, scan))
                    return Step::unsupported;
                if (m_frameComponents.size() == 3 && !m_jfif && storesRgb())
                    return Step::unsupported;
                scan.iccProfile = joinedIcc();
                scan.scanStart = pos + length;
                m_pos = scan.scanStart;
                m_sawScan = true;
                return Step::scan;
            default:
                // Lossless, hierarchical and arithmetic-coded frames, DAC and DNL.
                ok = !((marker >= 0xC3 && marker <= 0xCF) || marker == 0xDC);
                break;
            }
            if (!ok)
                return Step::unsupported;
            pos += length;
        }
        return Step::unsupported;
    }

    void resumeAt(qsizetype pos) { m_pos = pos; }

    // The frame's components in header order, each with its block plane padded to whole MCUs.
    std::vector<Component> frameComponents() const
    {
        std::vector<Component> components = m_frameComponents;
        const int mcusWide = (m_frame.width + 8 * m_frame.maxH - 1) / (8 * m_frame.maxH);
        const int mcusHigh = (m_frame.height + 8 * m_frame.maxV - 1) / (8 * m_frame.maxV);
        for (Component &c : components) {
            c.blocksWide = mcusWide * c.h;
            c.blocksHigh = mcusHigh * c.v;
        }
        return components;
    }

private:
    // libjpeg's guess at a three-component file without a JFIF header: Adobe's transform flag,
    // else the component ids 'R', 'G', 'B'.
    bool storesRgb() const
    {
        if (m_adobeTransform >= 0)
            return m_adobeTransform == 0;
        return m_frameComponents[0].id == 'R' && m_frameComponents[1].id == 'G' && m_frameComponents[2].id == 'B';
    }

    bool parseFrame(const uchar *segment, int length, bool progressive)
    {
        if (length < 6 || segment[0] != 8)
            return false;
        m_frame.progressive = progressive;
        m_frame.height = bigEndian16(segment + 1);
        m_frame.width = bigEndian16(segment + 3);
        const int count = segment[5];
        if (m_frame.width == 0 || m_frame.height == 0 || (count != 1 && count != 3) || length < 6 + 3 * count)
            return false;
        for (int i = 0; i < count; ++i) {
            const uchar *spec = segment + 6 + 3 * i;
            Component component;
            component.id = spec[0];
            component.frameIndex = i;
            component.h = spec[1] >> 4;
            component.v = spec[1] & 15;
            component.quantTable = spec[2];
            if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4 || component.quantTable > 3)
                return false;
            for (const Component &other : m_frameComponents)
                if (other.id == component.id)
                    return false;
            m_frameComponents.push_back(component);
            m_frame.maxH = std::max(m_frame.maxH, component.h);
            m_frame.maxV = std::max(m_frame.maxV, component.v);
        }
        // Chroma is widened by repeating samples, which needs whole ratios.
        for (const Component &component : m_frameComponents)
            if (m_frame.maxH % component.h != 0 || m_frame.maxV % component.v != 0)
                return false;
        return true;
    }

    bool parseHuffmanTables(const uchar *segment, int length)
    {
        int pos = 0;
        while (pos < length) {
            if (pos + 17 > length)
                return false;
            const int tableClass = segment[pos] >> 4;
            const int id = segment[pos] & 15;
            if (tableClass > 1 || id > 3)
                return false;
            const uchar *counts = segment + pos + 1;
            int total = 0;
            for (int i = 0; i < 16; ++i)
                total += counts[i];
            if (total > 256 || pos + 17 + total > length)
                return false;
            HuffmanTable &table = tableClass == 0 ? m_frame.dcTables[size_t(id)] : m_frame.acTables[size_t(id)];
            if (!table.build(counts, segment + pos + 17, tableClass == 0))
                return false;
            pos += 17 + total;
        }
        return true;
    }

    bool parseQuantTables(const uchar *segment, int length)
    {
        int pos = 0;
        while (pos < length) {
            const int precision = segment[pos] >> 4;
            const int id = segment[pos] & 15;
            const int entryBytes = precision == 0 ? 1 : 2;
            if (precision > 1 || id > 3 || pos + 1 + 64 * entryBytes > length)
                return false;
            // Only the first entry, the DC coefficient's step, matters here.
            m_quant[size_t(id)] = precision == 0 ? segment[pos + 1] : bigEndian16(segment + pos + 1);
            m_quantDefined[size_t(id)] = true;
            pos += 1 + 64 * entryBytes;
        }
        return true;
    }

    // Sequential files must hold every component in one scan; in progressive ones only the DC
    // scans are decoded, and the others merely skipped.
    bool parseScan(const uchar *segment, int length, Frame &scan)
    {
        if (length < 1)
            return false;
        const int count = segment[0];
        if (count < 1 || count > int(m_frameComponents.size()) || length < 4 + 2 * count)
            return false;
        scan = m_frame;
        scan.components.clear();
        const uchar *tail = segment + 1 + 2 * count;
        scan.spectralStart = tail[0];
        scan.spectralEnd = tail[1];
        scan.approximationHigh = tail[2] >> 4;
        scan.approximationLow = tail[2] & 15;
        if (!m_frame.progressive) {
            if (count != int(m_frameComponents.size()) || scan.spectralStart != 0 || scan.spectralEnd != 63 || tail[2] != 0)
                return false;
        } else if (scan.spectralStart == 0 && (scan.spectralEnd != 0 || scan.approximationLow > 13)) {
            return false;
        }
        const bool decoded = !m_frame.progressive || scan.spectralStart == 0;
        for (int i = 0; i < count; ++i) {
            const int id = segment[1 + 2 * i];
            auto found = std::find_if(m_frameComponents.begin(), m_frameComponents.end(),
                                      [id](const Component &c) { return c.id == id; });
            if (found == m_frameComponents.end())
                return false;
            for (const Component &taken : scan.components)
                if (taken.id == id)
                    return false;
            Component component = *found;
            component.dcTable = segment[2 + 2 * i] >> 4;
            component.acTable = segment[2 + 2 * i] & 15;
            if (component.dcTable > 3 || component.acTable > 3 || !m_quantDefined[size_t(component.quantTable)])
                return false;
            // A refinement scan reads raw bits; the others need their Huffman tables.
            const bool needsDc = decoded && scan.approximationHigh == 0;
            const bool needsAc = !m_frame.progressive;
            if ((needsDc && !m_frame.dcTables[size_t(component.dcTable)].isDefined())
                || (needsAc && !m_frame.acTables[size_t(component.acTable)].isDefined()))
                return false;
            component.quant = m_quant[size_t(component.quantTable)];
            scan.components.push_back(component);
        }
        return layOutBlocks(scan);
    }

    static bool layOutBlocks(Frame &f)
    {
        if (f.components.size() == 1) {
            // A single-component scan is not interleaved: an MCU is one block, and there are no
            // padding blocks beyond the component's own edge.
            Component &c = f.components[0];
            const int width = (f.width * c.h + f.maxH - 1) / f.maxH;
            const int height = (f.height * c.v + f.maxV - 1) / f.maxV;
            c.blocksWide = (width + 7) / 8;
            c.blocksHigh = (height + 7) / 8;
            f.mcusWide = c.blocksWide;
            f.mcusHigh = c.blocksHigh;
            f.blocksPerMcu = 1;
            f.blockComponent[0] = 0;
            f.blockColumn[0] = 0;
            f.blockRow[0] = 0;
        } else {
            f.mcusWide = (f.width + 8 * f.maxH - 1) / (8 * f.maxH);
            f.mcusHigh = (f.height + 8 * f.maxV - 1) / (8 * f.maxV);
            int block = 0;
            for (size_t index = 0; index < f.components.size(); ++index) {
                Component &c = f.components[index];
                c.blocksWide = f.mcusWide * c.h;
                c.blocksHigh = f.mcusHigh * c.v;
                for (int row = 0; row < c.v; ++row) {
                    for (int column = 0; column < c.h; ++column) {
                        if (block == maximumBlocksPerMcu)
                            return false;
                        f.blockComponent[size_t(block)] = int(index);
                        f.blockColumn[size_t(block)] = column;
                        f.blockRow[size_t(block)] = row;
                        ++block;
                    }
                }
            }
            f.blocksPerMcu = block;
        }
        return f.totalBlocks() <= maximumBlocks;
    }

    void collectIccChunk(const uchar *segment, int length)
    {
        static constexpr char tag[] = "ICC_PROFILE";
        if (length < 14 || std::memcmp(segment, tag, sizeof tag) != 0)
            return;
        m_iccChunks[segment[12]] = QByteArray(reinterpret_cast<const char *>(segment + 14), length - 14);
    }

    QByteArray joinedIcc() const
    {
        QByteArray profile;
        int expected = 1;
        for (const auto &[sequence, bytes] : m_iccChunks) {
            if (sequence != expected++)
                return {};
            profile += bytes;
        }
        return profile;
    }

    const uchar *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    bool m_sawFrame = false;
    bool m_sawScan = false;
    bool m_jfif = false;
    int m_adobeTransform = -1;
    Frame m_frame;
    std::vector<Component> m_frameComponents;
    std::array<int, 4> m_quant {};
    std::array<bool, 4> m_quantDefined {};
    std::map<int, QByteArray> m_iccChunks;
};

// The entropy-coded data with its stuffed zero bytes and restart markers taken out, padded with
// zeros so the bit reader may run a little past the end.
struct EntropyData
{
    std::vector<uchar> bytes;
    size_t size = 0;
    // Where each restart interval starts, in `bytes`.
    std::vector<size_t> intervalStarts;
    // The marker that ends the data: its 0xFF in the file, and its code.
    qsizetype markerPosition = 0;
    uchar marker = 0;
};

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

// Where the entropy-coded data of a scan that is only skipped ends: at its first marker that is
// neither a stuffed byte nor a restart marker. -1 when the file ends first.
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

// One DC difference: its Huffman-coded bit count and the bits themselves.
bool decodeDcDifference(BitReader &in, const HuffmanTable &dc, int &difference)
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
    bool next(BitReader &in, int blockInMcu, int &difference) const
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
    std::array<const HuffmanTable *, maximumBlocksPerMcu> m_dc {};
    std::array<const HuffmanTable *, maximumBlocksPerMcu> m_ac {};
};

// A chunk decoded from an arbitrary byte: runs of blocks, each run started by guessing that a
// block of an MCU's first component starts there. A run ends at the chunk's end or at a code no
// table holds, after which the next run starts one byte further on. Where blocks start is kept
// for the chunk's first blocks only: the decodings meet within a few dozen blocks in practice,
// and should they not, the true decoding simply carries on through the chunk.
struct SpeculativeChunk
{
    static constexpr size_t syncWindow = 16384;

    struct Run
    {
        size_t first = 0; // index of its first block
        size_t end = 0;
        bool failed = false;
        quint64 endBit = 0;
    };
    std::vector<quint64> starts; // of the first syncWindow blocks
    std::vector<qint16> differences;
    std::vector<Run> runs;
};

void decodeSpeculatively(const Frame &frame, const EntropyData &entropy, quint64 beginBit, quint64 endBit,
                         size_t maximumRecords, SpeculativeChunk &chunk)
{
    const BlockWalker walker(frame);
    BitReader in(entropy.bytes.data(), entropy.size);
    in.seek(beginBit);
    chunk.starts.reserve(SpeculativeChunk::syncWindow);
    chunk.differences.reserve(std::min(maximumRecords, size_t((endBit - beginBit) / 8 / 16) + 1024));
    SpeculativeChunk::Run run;
    int blockInMcu = 0;
    while (in.position() < endBit && chunk.differences.size() < maximumRecords) {
        const quint64 start = in.position();
        int difference = 0;
        if (!walker.next(in, blockInMcu, difference)) {
            run.end = chunk.differences.size();
            run.failed = true;
            run.endBit = start;
            chunk.runs.push_back(run);
            run = {};
            run.first = chunk.differences.size();
            blockInMcu = 0;
            in.seek((start / 8 + 1) * 8);
            continue;
        }
        if (chunk.differences.size() < SpeculativeChunk::syncWindow)
            chunk.starts.push_back(start);
        chunk.differences.push_back(qint16(difference));
        blockInMcu = (blockInMcu + 1) % frame.blocksPerMcu;
    }
    run.end = chunk.differences.size();
    run.endBit = in.position();
    // A chunk cut short by the record limit cannot vouch for where it stopped.
    run.failed = in.position() < endBit;
    chunk.runs.push_back(run);
}

QThreadPool &chunkPool()
{
    static QThreadPool pool;
    static std::once_flag once;
    std::call_once(once, [] { pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount())); });
    return pool;
}

// Runs work(0) on this thread and work(1..count-1) on the chunk pool, and waits for all of them.
template<typename Work>
void runChunks(int count, const Work &work)
{
    std::latch done(count - 1);
    for (int i = 1; i < count; ++i) {
        chunkPool().start([&work, &done, i] {
            work(i);
            done.count_down();
        });
    }
    work(0);
    done.wait();
}

int chunkCount(const JpegDcDecoder::Options &options, size_t bytes, size_t pieces)
{
    const int threads = options.threads > 0 ? options.threads : QThread::idealThreadCount();
    const size_t bySize = bytes / size_t(std::max<qsizetype>(1, options.minimumChunkBytes));
    return int(std::clamp<size_t>(std::min(bySize, pieces), 1, size_t(std::clamp(threads, 1, maximumChunks))));
}

// With restart markers every interval starts in a known state, so chunks of whole intervals are
// decoded exactly. Each interval must hold its number of MCUs and end inside its own bytes.
bool decodeIntervals(const Frame &frame, const EntropyData &entropy, const JpegDcDecoder::Options &options,
                     std::vector<qint16> &differences)
{
    const qint64 interval = frame.restartInterval;
    const auto intervals = size_t((frame.totalMcus() + interval - 1) / interval);
    if (entropy.intervalStarts.size() != intervals)
        return false;
    const int chunks = chunkCount(options, entropy.size, intervals);
    std::vector<char> ok(size_t(chunks), 0);
    runChunks(chunks, [&](int chunk) {
        const BlockWalker walker(frame);
        BitReader in(entropy.bytes.data(), entropy.size);
        const size_t firstInterval = intervals * size_t(chunk) / size_t(chunks);
        const size_t endInterval = intervals * size_t(chunk + 1) / size_t(chunks);
        for (size_t i = firstInterval; i < endInterval; ++i) {
            const size_t endByte = i + 1 < intervals ? entropy.intervalStarts[i + 1] : entropy.size;
            in.seek(quint64(entropy.intervalStarts[i]) * 8);
            const qint64 firstMcu = qint64(i) * interval;
            const qint64 endMcu = std::min(firstMcu + interval, frame.totalMcus());
            for (qint64 mcu = firstMcu; mcu < endMcu; ++mcu) {
                for (int b = 0; b < frame.blocksPerMcu; ++b) {
                    int difference = 0;
                    if (!walker.next(in, b, difference))
                        return;
                    differences[size_t(mcu * frame.blocksPerMcu + b)] = qint16(difference);
                }
            }
            if (in.position() > quint64(endByte) * 8)
                return;
        }
        ok[size_t(chunk)] = 1;
    });
    return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
}

// Without restart markers: chunk 0 is decoded from the scan's start and is right by
// construction; every later chunk is decoded speculatively. Then, in order, the true decoding is
// carried on block by block from where the previous chunk ended until it lands on a block start
// (same bit, same place in the MCU) the next chunk also decoded; from there both decodings read the
// same bits in the same state, so the chunk's blocks are taken over wholesale.
bool decodeSpeculative(const Frame &frame, const EntropyData &entropy, const JpegDcDecoder::Options &options,
                       std::vector<qint16> &differences)
{
    const auto total = size_t(frame.totalBlocks());
    const int chunks = chunkCount(options, entropy.size, size_t(maximumChunks));
    std::vector<quint64> bounds(size_t(chunks) + 1);
    for (int i = 0; i <= chunks; ++i)
        bounds[size_t(i)] = quint64(entropy.size) * quint64(i) / quint64(chunks) * 8;
    bounds.back() = quint64(entropy.size) * 8;

    const BlockWalker walker(frame);
    size_t decoded = 0;
    quint64 cursor = 0;
    bool firstFailed = false;
    std::vector<SpeculativeChunk> speculative(static_cast<size_t>(chunks));
    runChunks(chunks, [&](int chunk) {
        if (chunk > 0) {
            const size_t limit = total + 1;
            decodeSpeculatively(frame, entropy, bounds[size_t(chunk)], bounds[size_t(chunk) + 1], limit,
                                speculative[size_t(chunk)]);
            return;
        }
        BitReader in(entropy.bytes.data(), entropy.size);
        in.seek(0);
        while (decoded < total && in.position() < bounds[1]) {
            int difference = 0;
            if (!walker.next(in, int(decoded % size_t(frame.blocksPerMcu)), difference)) {
                firstFailed = true;
                return;
            }
            differences[decoded++] = qint16(difference);
        }
        cursor = in.position();
    });
    if (firstFailed)
        return false;

    BitReader in(entropy.bytes.data(), entropy.size);
    for (int c = 1; c < chunks && decoded < total; ++c) {
        const SpeculativeChunk &chunk = speculative[size_t(c)];
        size_t record = 0;
        in.seek(cursor);
        while (decoded < total) {
            record = size_t(std::lower_bound(chunk.starts.begin() + qsizetype(record), chunk.starts.end(), cursor)
                            - chunk.starts.begin());
            if (record == chunk.starts.size())
                break; // past every recorded start: carry on into the next chunk
            if (chunk.starts[record] == cursor) {
                // Runs are in order; an empty run shares its `first` with the run after it.
                const auto run = std::prev(std::upper_bound(chunk.runs.begin(), chunk.runs.end(), record,
                                                            [](size_t r, const auto &each) { return r < each.first; }));
                const auto expected = int(decoded % size_t(frame.blocksPerMcu));
                if (int((record - run->first) % size_t(frame.blocksPerMcu)) == expected) {
                    const size_t taken = std::min(run->end - record, total - decoded);
                    std::copy_n(chunk.differences.begin() + qsizetype(record), taken,
                                differences.begin() + qsizetype(decoded));
                    decoded += taken;
                    if (decoded == total)
                        break;
                    if (run->failed)
                        return false; // the true decoding meets the same bad code
                    cursor = run->endBit;
                    break;
                }
            }
            int difference = 0;
            if (!walker.next(in, int(decoded % size_t(frame.blocksPerMcu)), difference))
                return false;
            differences[decoded++] = qint16(difference);
            cursor = in.position();
        }
    }
    // Whatever is left after the last chunk is decoded the plain way.
    in.seek(cursor);
    while (decoded < total && in.position() < quint64(entropy.size) * 8) {
        int difference = 0;
        if (!walker.next(in, int(decoded % size_t(frame.blocksPerMcu)), difference))
            return false;
        differences[decoded++] = qint16(difference);
    }
    return decoded == total;
}

// libjpeg's 1x1 inverse DCT, including how its range-limit table wraps out-of-range values.
uchar dcSample(qint16 coefficient, int quant)
{
    const int value = (coefficient * quant + 4) >> 3;
    const int index = value & 1023;
    if (index < 128)
        return uchar(index + 128);
    if (index < 512)
        return 255;
    if (index < 896)
        return 0;
    return uchar(index - 896);
}

// DC planes, one sample per block, from the differences in scan order.
std::vector<std::vector<uchar>> dcPlanes(const Frame &frame, const std::vector<qint16> &differences)
{
    std::vector<std::vector<uchar>> planes;
    for (const Component &c : frame.components)
        planes.emplace_back(size_t(c.blocksWide) * size_t(c.blocksHigh));
    // Sums wrap like libjpeg's: only their low 16 bits become the coefficient.
    std::array<quint32, 3> predictor {};
    size_t index = 0;
    qint64 mcu = 0;
    for (int mcuRow = 0; mcuRow < frame.mcusHigh; ++mcuRow) {
        for (int mcuColumn = 0; mcuColumn < frame.mcusWide; ++mcuColumn, ++mcu) {
            if (frame.restartInterval > 0 && mcu % frame.restartInterval == 0)
                predictor.fill(0);
            for (int b = 0; b < frame.blocksPerMcu; ++b) {
                const auto ci = size_t(frame.blockComponent[size_t(b)]);
                const Component &c = frame.components[ci];
                predictor[ci] += quint32(qint32(differences[index++]));
                const int x = mcuColumn * (frame.components.size() == 1 ? 1 : c.h) + frame.blockColumn[size_t(b)];
                const int y = mcuRow * (frame.components.size() == 1 ? 1 : c.v) + frame.blockRow[size_t(b)];
                planes[ci][size_t(y) * size_t(c.blocksWide) + size_t(x)] = dcSample(qint16(predictor[ci]), c.quant);
            }
        }
    }
    return planes;
}

// libjpeg's fixed-point YCbCr to RGB conversion.
struct ColorTables
{
    std::array<int, 256> crR {};
    std::array<int, 256> cbB {};
    std::array<int, 256> crG {};
    std::array<int, 256> cbG {};

    ColorTables()
    {
        constexpr int scaleBits = 16;
        constexpr int half = 1 << (scaleBits - 1);
        auto fix = [](double x) { return int(x * (1 << scaleBits) + 0.5); };
        for (int i = 0; i < 256; ++i) {
            const int x = i - 128;
            crR[size_t(i)] = (fix(1.40200) * x + half) >> scaleBits;
            cbB[size_t(i)] = (fix(1.77200) * x + half) >> scaleBits;
            crG[size_t(i)] = -fix(0.71414) * x;
            cbG[size_t(i)] = -fix(0.34414) * x + half;
        }
    }
};

QImage composed(const Frame &frame, const std::vector<std::vector<uchar>> &planes)
{
    const QSize size = JpegDcDecoder::eighthSize(QSize(frame.width, frame.height));
    if (frame.components.size() == 1) {
        QImage image(size, QImage::Format_Grayscale8);
        if (image.isNull())
            return {};
        const Component &c = frame.components[0];
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(image.scanLine(y), planes[0].data() + size_t(y) * size_t(c.blocksWide), size_t(size.width()));
        return image;
    }
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // In frame order the components are Y, Cb, Cr; the scan may list them otherwise.
    std::array<size_t, 3> order {};
    for (size_t i = 0; i < frame.components.size(); ++i)
        order[size_t(frame.components[i].frameIndex)] = i;
    static const ColorTables tables;
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        std::array<const uchar *, 3> rows {};
        std::array<int, 3> divisor {};
        for (size_t k = 0; k < 3; ++k) {
            const Component &c = frame.components[order[k]];
            divisor[k] = frame.maxH / c.h;
            rows[k] = planes[order[k]].data() + size_t(y / (frame.maxV / c.v)) * size_t(c.blocksWide);
        }
        for (int x = 0; x < size.width(); ++x) {
            const int luma = rows[0][x / divisor[0]];
            const uchar cb = rows[1][x / divisor[1]];
            const uchar cr = rows[2][x / divisor[2]];
            line[x] = qRgb(clamp(luma + tables.crR[cr]), clamp(luma + ((tables.cbG[cb] + tables.crG[cr]) >> 16)),
                           clamp(luma + tables.cbB[cb]));
        }
    }
    return image;
}

// A progressive file's DC scan, decoded into the coefficient planes of the frame's components
// (indexed by their place in the frame header). A first scan carries Huffman-coded differences of
// the coefficients' upper bits, a refinement scan one more bit of each coefficient.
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
    std::array<quint32, 4> predictor {};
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

// Only the DC scans of a progressive file are decoded, a few per cent of its data; the scans of
// AC coefficients are stepped over.
QImage decodeProgressive(const QByteArray &data, HeaderParser &parser, Frame scan)
{
    const std::vector<Component> components = parser.frameComponents();
    std::vector<std::vector<qint16>> coefficients(components.size());
    std::vector<int> quant(components.size(), -1);
    for (;;) {
        if (scan.spectralStart == 0) {
            std::optional<EntropyData> entropy = unstuffed(data, scan.scanStart);
            // Every block takes at least a bit.
            if (!entropy || quint64(scan.totalBlocks()) > quint64(entropy->size) * 8 + 64)
                return {};
            for (const Component &c : scan.components) {
                const auto index = size_t(c.frameIndex);
                if (scan.approximationHigh == 0 && quant[index] < 0)
                    quant[index] = c.quant; // libjpeg keeps the table in force at the first scan
                if (coefficients[index].empty()) {
                    if (scan.approximationHigh != 0)
                        return {}; // a refinement before the first scan
                    coefficients[index].assign(size_t(components[index].blocksWide)
                                                   * size_t(components[index].blocksHigh), 0);
                }
            }
            if (!decodeDcScan(scan, *entropy, components, coefficients))
                return {};
            parser.resumeAt(entropy->markerPosition);
        } else {
            const qsizetype end = entropyEnd(data, scan.scanStart);
            if (end < 0)
                return {};
            parser.resumeAt(end);
        }
        const HeaderParser::Step step = parser.next(scan);
        if (step == HeaderParser::Step::end)
            break;
        if (step != HeaderParser::Step::scan)
            return {};
    }
    std::vector<std::vector<uchar>> planes;
    for (size_t i = 0; i < components.size(); ++i) {
        if (coefficients[i].empty())
            return {};
        std::vector<uchar> &plane = planes.emplace_back(coefficients[i].size());
        std::transform(coefficients[i].begin(), coefficients[i].end(), plane.begin(),
                       [q = quant[i]](qint16 coefficient) { return dcSample(coefficient, q); });
    }
    Frame whole = scan;
    whole.components = components;
    return composed(whole, planes);
}

QImage decodeSequential(const QByteArray &data, const Frame &frame, const JpegDcDecoder::Options &options)
{
    std::optional<EntropyData> entropy = unstuffed(data, frame.scanStart);
    // Every block takes at least two bits; fewer bits than that means the frame's size is a lie.
    if (!entropy || entropy->marker != 0xD9 || quint64(frame.totalBlocks()) * 2 > quint64(entropy->size) * 8 + 64)
        return {};
    if (frame.restartInterval == 0 && entropy->intervalStarts.size() > 1)
        return {}; // restart markers the headers never announced
    std::vector<qint16> differences(size_t(frame.totalBlocks()));
    const bool decoded = frame.restartInterval > 0 ? decodeIntervals(frame, *entropy, options, differences)
                                                   : decodeSpeculative(frame, *entropy, options, differences);
    if (!decoded)
        return {};
    return composed(frame, dcPlanes(frame, differences));
}

} // namespace

QImage JpegDcDecoder::decode(const QByteArray &data, const Options &options)
{
    HeaderParser parser(data);
    Frame scan;
    if (parser.next(scan) != HeaderParser::Step::scan)
        return {};
    const QSize size = eighthSize(QSize(scan.width, scan.height));
    const qint64 outputBytes = qint64(size.width()) * size.height() * 4;
    if (QImageReader::allocationLimit() > 0 && outputBytes > qint64(QImageReader::allocationLimit()) * 1024 * 1024)
        return {};
    QImage image = scan.progressive ? decodeProgressive(data, parser, scan) : decodeSequential(data, scan, options);
    if (image.isNull()) {
        qCDebug(lcJpegDc) << "not decodable from DC values here, leaving it to libjpeg";
        return {};
    }
    if (!scan.iccProfile.isEmpty()) {
        const QColorSpace space = QColorSpace::fromIccProfile(scan.iccProfile);
        if (space.isValid())
            image.setColorSpace(space);
    }
    return image;
}

} // namespace tavrino
