// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/JpegDcComposition.h"

#include "platform/photos/decoding/JpegDcDecoder.h"

#include <algorithm>
#include <cstring>

namespace tavrino::jpegdc {

namespace {

// libjpeg's fixed-point YCbCr to RGB conversion.
struct ColorTables
{
    std::array<int, 256> crR{};
    std::array<int, 256> cbB{};
    std::array<int, 256> crG{};
    std::array<int, 256> cbG{};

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

} // namespace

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

std::vector<std::vector<uchar>> dcPlanes(const Frame &frame, const std::vector<qint16> &differences)
{
    std::vector<std::vector<uchar>> planes;
    for (const Component &c : frame.components)
        planes.emplace_back(size_t(c.blocksWide) * size_t(c.blocksHigh));
    // Sums wrap like libjpeg's: only their low 16 bits become the coefficient.
    std::array<quint32, 3> predictor{};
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
    std::array<size_t, 3> order{};
    for (size_t i = 0; i < frame.components.size(); ++i)
        order[size_t(frame.components[i].frameIndex)] = i;
    static const ColorTables tables;
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        std::array<const uchar *, 3> rows{};
        std::array<int, 3> divisor{};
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

} // namespace tavrino::jpegdc
