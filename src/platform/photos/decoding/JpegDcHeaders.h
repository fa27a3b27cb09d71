// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/decoding/JpegDcHuffmanTable.h"

#include <QByteArray>

#include <array>
#include <map>
#include <vector>

namespace tavrino::jpegdc {

constexpr int maximumBlocksPerMcu = 10;
// A decompression bomb (a few bytes claiming an enormous frame) is left to the general decoder
// and its allocation limit: 2^25 blocks is a 1.4-gigapixel photo.
constexpr qint64 maximumBlocks = qint64(1) << 25;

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
    std::array<int, maximumBlocksPerMcu> blockComponent{};
    std::array<int, maximumBlocksPerMcu> blockColumn{};
    std::array<int, maximumBlocksPerMcu> blockRow{};
    int restartInterval = 0;
    std::array<HuffmanTable, 4> dcTables;
    std::array<HuffmanTable, 4> acTables;
    QByteArray iccProfile;
    qsizetype scanStart = 0;

    [[nodiscard]] qint64 totalMcus() const { return qint64(mcusWide) * mcusHigh; }
    [[nodiscard]] qint64 totalBlocks() const { return totalMcus() * blocksPerMcu; }
};

// Walks the file's marker segments scan by scan. Each scan comes out as a Frame describing the
// scan's own layout; the tables in force at its start travel with it.
class HeaderParser
{
public:
    enum class Step { scan, end, unsupported };

    explicit HeaderParser(const QByteArray &data);

    // The next scan, or the end of the image. After a scan, resumeAt() must be told where its
    // entropy-coded data ends.
    [[nodiscard]] Step next(Frame &scan);

    void resumeAt(qsizetype pos) { m_pos = pos; }

    // The frame's components in header order, each with its block plane padded to whole MCUs.
    [[nodiscard]] std::vector<Component> frameComponents() const;

private:
    [[nodiscard]] bool storesRgb() const;
    [[nodiscard]] bool parseFrame(const uchar *segment, int length, bool progressive);
    [[nodiscard]] bool parseHuffmanTables(const uchar *segment, int length);
    [[nodiscard]] bool parseQuantTables(const uchar *segment, int length);
    [[nodiscard]] bool parseScan(const uchar *segment, int length, Frame &scan);
    [[nodiscard]] static bool layOutBlocks(Frame &f);
    void collectIccChunk(const uchar *segment, int length);
    [[nodiscard]] QByteArray joinedIcc() const;

    const uchar *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    bool m_sawFrame = false;
    bool m_sawScan = false;
    bool m_jfif = false;
    int m_adobeTransform = -1;
    Frame m_frame;
    std::vector<Component> m_frameComponents;
    std::array<int, 4> m_quant{};
    std::array<bool, 4> m_quantDefined{};
    std::map<int, QByteArray> m_iccChunks;
};

} // namespace tavrino::jpegdc
