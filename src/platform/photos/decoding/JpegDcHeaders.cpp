// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/JpegDcHeaders.h"

#include <algorithm>
#include <cstring>

namespace tavrino::jpegdc {

namespace {

// Reads the marker segments of a JPEG up to each scan and hands the scan's parameters out as a
// Frame. HeaderParser::next() walks the segments, gathering frame, tables, restart interval and
// colour hints in members; at a scan header parseScan() copies that state into the caller's Frame
// and layOutBlocks() adds the block geometry. Tables persist from one scan to the next, so a later
// scan sees all definitions made before it. Input outside what the decoder handles ends in
// Step::unsupported.
quint16 bigEndian16(const uchar *bytes)
{
    return quint16((bytes[0] << 8) | bytes[1]);
}

} // namespace

HeaderParser::HeaderParser(const QByteArray &data)
    : m_data(reinterpret_cast<const uchar *>(data.constData())), m_size(data.size())
{
}

// Position 0 means the start-of-image marker is still to be checked. m_pos moves on only when a
// scan is returned, and then points at its entropy-coded data, so before a further call it has to
// be set to the marker that ends that data: the loop refuses a byte other than 0xFF.
HeaderParser::Step HeaderParser::next(Frame &scan)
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
        // A marker may be preceded by any number of 0xFF fill bytes.
        while (pos < m_size && m_data[pos] == 0xFF)
            ++pos;
        if (pos >= m_size)
            return Step::unsupported;
        const uchar marker = m_data[pos++];
        // These markers stand alone, with no length field to read.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        // An end of image counts as a regular end only once a scan was returned.
        if (marker == 0xD9)
            return m_sawScan ? Step::end : Step::unsupported;
        if (marker == 0xD8 || pos + 2 > m_size)
            return Step::unsupported;
        // The length counts its own two bytes: 67 leaves a segment of 65, just one 8-bit
        // quantization table.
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
            // A second frame header is refused, since parseFrame() appends to m_frameComponents.
            ok = !m_sawFrame && parseFrame(segment, segmentLength, marker == 0xC2);
            m_sawFrame = true;
            break;
        case 0xC4:
            ok = parseHuffmanTables(segment, segmentLength);
            break;
        case 0xDB:
            ok = parseQuantTables(segment, segmentLength);
            break;
        // Kept in m_frame, so it applies to the scans that follow and not to those already
        // returned.
        case 0xDD:
            ok = segmentLength >= 2;
            if (ok)
                m_frame.restartInterval = bigEndian16(segment);
            break;
        case 0xE0:
            // Five bytes are compared, so the zero that ends the string must match too.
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
            // Tested only at the scan, because the JFIF and Adobe segments may come after other
            // headers.
            if (m_frameComponents.size() == 3 && !m_jfif && storesRgb())
                return Step::unsupported;
            scan.iccProfile = joinedIcc();
            scan.scanStart = pos + length;
            m_pos = scan.scanStart;
            m_sawScan = true;
            return Step::scan;
        // 0xC4 lies within the refused range but has its own case above. Other segments, such as
        // comments, are skipped by their length.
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

// Sizes of the whole coefficient planes, padded to full MCUs even where a single-component scan
// covers less. With a width of 100 and maxH 2 there are (100 + 15) / 16 = 7 MCUs, so a component
// with h 2 gets 14 blocks per row, while a scan of it alone has 13. decodeDcScan() takes its row
// stride from here, so both kinds of scan address the same blocks.
std::vector<Component> HeaderParser::frameComponents() const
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

// libjpeg's guess at a three-component file without a JFIF header: Adobe's transform flag,
// else the component ids 'R', 'G', 'B'.
bool HeaderParser::storesRgb() const
{
    if (m_adobeTransform >= 0)
        return m_adobeTransform == 0;
    // Needs three components, which next() checks before calling.
    return m_frameComponents[0].id == 'R' && m_frameComponents[1].id == 'G' && m_frameComponents[2].id == 'B';
}

bool HeaderParser::parseFrame(const uchar *segment, int length, bool progressive)
{
    if (length < 6 || segment[0] != 8)
        return false;
    m_frame.progressive = progressive;
    m_frame.height = bigEndian16(segment + 1);
    m_frame.width = bigEndian16(segment + 3);
    const int count = segment[5];
    // A height of 0 would leave the real one to a later DNL marker, which next() refuses as well.
    if (m_frame.width == 0 || m_frame.height == 0 || (count != 1 && count != 3) || length < 6 + 3 * count)
        return false;
    for (int i = 0; i < count; ++i) {
        const uchar *spec = segment + 6 + 3 * i;
        Component component;
        component.id = spec[0];
        component.frameIndex = i;
        // One byte holds both sampling factors: 0x21 is h 2, v 1.
        component.h = spec[1] >> 4;
        component.v = spec[1] & 15;
        component.quantTable = spec[2];
        if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4 || component.quantTable > 3)
            return false;
        // Ids must be unique, as parseScan() finds components by them.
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

// One segment may hold several tables, each with a class and id byte, 16 counts of codes per
// length, and as many symbols as the counts add up to. A table defined again replaces the earlier
// one for later scans.
bool HeaderParser::parseHuffmanTables(const uchar *segment, int length)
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

// Each table takes 65 bytes, or 129 with 16-bit entries, and a segment may hold several.
bool HeaderParser::parseQuantTables(const uchar *segment, int length)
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
bool HeaderParser::parseScan(const uchar *segment, int length, Frame &scan)
{
    if (length < 1)
        return false;
    const int count = segment[0];
    // One byte for the count, two per component and three for the spectral and approximation
    // values.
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
    // Scans of AC coefficients are only skipped, so missing Huffman tables do not matter there.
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
        // The copy keeps frameIndex, which leads decodeDcScan() to the right plane even if the
        // scan lists fewer components than the frame.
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
        // Taken as defined at this moment; a table redefined later leaves this scan unchanged.
        // Only the scan's copy gets the value, not m_frameComponents.
        component.quant = m_quant[size_t(component.quantTable)];
        scan.components.push_back(component);
    }
    return layOutBlocks(scan);
}

bool HeaderParser::layOutBlocks(Frame &f)
{
    if (f.components.size() == 1) {
        // A single-component scan is not interleaved: an MCU is one block, and there are no
        // padding blocks beyond the component's own edge.
        Component &c = f.components[0];
        // The component's own size, rounded up: width 101 with h 1 and maxH 2 gives 51 samples,
        // hence 7 blocks. A lone grey component has h equal to maxH, so its factors cancel out.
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
            // Blocks are listed in the order the data holds them, component by component and row
            // by row. With 2x2 luma and 1x1 chroma that is four luma blocks, then one for each
            // chroma component, six in all.
            for (int row = 0; row < c.v; ++row) {
                for (int column = 0; column < c.h; ++column) {
                    // Keeps the writes below inside the fixed-size block arrays.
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
    // A few header bytes can claim 65535 by 65535 pixels, so the block count is bounded here.
    return f.totalBlocks() <= maximumBlocks;
}

// The tag's 12 bytes include its closing zero; the sequence number follows at 12, and the profile
// data starts at 14. A repeated number replaces the earlier chunk.
void HeaderParser::collectIccChunk(const uchar *segment, int length)
{
    static constexpr char tag[] = "ICC_PROFILE";
    if (length < 14 || std::memcmp(segment, tag, sizeof tag) != 0)
        return;
    m_iccChunks[segment[12]] = QByteArray(reinterpret_cast<const char *>(segment + 14), length - 14);
}

// Chunks must be numbered 1, 2, 3 and so on without a gap: 1 followed by 3 gives an empty profile,
// as does having none. The image is still decoded then.
QByteArray HeaderParser::joinedIcc() const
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

} // namespace tavrino::jpegdc
