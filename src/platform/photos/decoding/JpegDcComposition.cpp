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
    // Unlike the red and blue tables, the two green ones keep their 16 fraction bits: composed()
    // adds one entry of each and shifts once, so the sum is rounded a single time.
    std::array<int, 256> crG{};
    std::array<int, 256> cbG{};

    ColorTables()
    {
        constexpr int scaleBits = 16;
        constexpr int half = 1 << (scaleBits - 1);
        auto fix = [](double x) { return int(x * (1 << scaleBits) + 0.5); };
        for (int i = 0; i < 256; ++i) {
            // Chroma is stored around 128. A Cr of 228 gives x = 100 and a red offset of (91881 *
            // 100 + 32768) >> 16 = 140.
            const int x = i - 128;
            crR[size_t(i)] = (fix(1.40200) * x + half) >> scaleBits;
            cbB[size_t(i)] = (fix(1.77200) * x + half) >> scaleBits;
            crG[size_t(i)] = -fix(0.71414) * x;
            // The rounding half sits in this table alone, because the pair is added before the
            // shift; in both tables it would count twice.
            cbG[size_t(i)] = -fix(0.34414) * x + half;
        }
    }
};

} // namespace

// Divides the dequantized DC value by 8 with rounding and centres it on 128: coefficient 10 with
// quant 16 gives 164 >> 3 = 20, so the sample is 148.
uchar dcSample(qint16 coefficient, int quant)
{
    const int value = (coefficient * quant + 4) >> 3;
    // Ten bits are kept, so a negative value lands in the upper half: -20 becomes 1004 and ends as
    // 1004 - 896 = 108, which is 128 - 20. Values beyond the ten bits wrap instead of saturating:
    // 1030 becomes 6 and yields 134.
    const int index = value & 1023;
    if (index < 128)
        return uchar(index + 128);
    // 128 to 511 is too bright and saturates.
    if (index < 512)
        return 255;
    // 512 to 895 stands for -512 to -129, too dark, and saturates at black.
    if (index < 896)
        return 0;
    return uchar(index - 896);
}

namespace {

using Predictors = std::array<quint32, 3>;

// The part of `count` things that one of the grant's threads takes.
struct Share
{
    qint64 first = 0;
    qint64 end = 0;
};

// Multiplying before dividing makes one part's end equal the next part's first, so the shares
// cover everything without gap or overlap: 10 rows in 3 parts give 0-3, 3-6 and 6-10.
Share shareOf(qint64 count, int part, int parts)
{
    return {count * part / parts, count * (part + 1) / parts};
}

// Carries the predictors over MCU rows [rows.first, rows.end): where an interval starts they
// restart. With planes given, every block's sample is written on the way.
void carryPredictors(const Frame &frame, const std::vector<qint16> &differences, Share rows, Predictors &predictor,
                     std::vector<std::vector<uchar>> *planes)
{
    // Sums wrap like libjpeg's: only their low 16 bits become the coefficient.
    const bool interleaved = frame.components.size() > 1;
    // Counted from the start of the scan, not of the share, so that the interval test below holds
    // for a part that begins in the middle of an interval.
    qint64 mcu = rows.first * frame.mcusWide;
    auto index = size_t(mcu * frame.blocksPerMcu);
    for (auto mcuRow = int(rows.first); mcuRow < int(rows.end); ++mcuRow) {
        for (int mcuColumn = 0; mcuColumn < frame.mcusWide; ++mcuColumn, ++mcu) {
            if (frame.restartInterval > 0 && mcu % frame.restartInterval == 0)
                predictor.fill(0);
            for (int b = 0; b < frame.blocksPerMcu; ++b) {
                const auto ci = size_t(frame.blockComponent[size_t(b)]);
                // The difference is sign-extended first and then added unsigned, so negative steps
                // subtract by wrapping and a long run of sums never overflows a signed type.
                predictor[ci] += quint32(qint32(differences[index++]));
                if (!planes)
                    continue;
                const Component &c = frame.components[ci];
                // With a single component an MCU advances by one block, whatever sampling factors
                // the component declares.
                const int x = mcuColumn * (interleaved ? c.h : 1) + frame.blockColumn[size_t(b)];
                const int y = mcuRow * (interleaved ? c.v : 1) + frame.blockRow[size_t(b)];
                (*planes)[ci][size_t(y) * size_t(c.blocksWide) + size_t(x)] = dcSample(qint16(predictor[ci]), c.quant);
            }
        }
    }
}

} // namespace

std::vector<std::vector<uchar>> dcPlanes(const Frame &frame, const std::vector<qint16> &differences,
                                         const DecodeThreadBudget::Grant &threads)
{
    std::vector<std::vector<uchar>> planes;
    // All planes get their full size before any thread starts; the threads then write to separate
    // rows and nothing is reallocated under them.
    for (const Component &c : frame.components)
        planes.emplace_back(size_t(c.blocksWide) * size_t(c.blocksHigh));
    const int parts = threads.threads() + 1;
    std::vector<Predictors> sums(static_cast<size_t>(parts));
    // A single part starts from zero predictors anyway, so the summing pass is needed only when
    // the rows are split.
    if (parts > 1) {
        threads.run([&](int part) {
            carryPredictors(frame, differences, shareOf(frame.mcusHigh, part, parts), sums[size_t(part)], nullptr);
        });
    }
    // What each part starts from: the sums before it, back to the last interval start before it.
    std::vector<Predictors> starts(static_cast<size_t>(parts));
    // Runs in order on one thread, since each start builds on the one before it.
    for (size_t part = 1; part < size_t(parts); ++part) {
        const Share rows = shareOf(frame.mcusHigh, int(part - 1), parts);
        const qint64 first = rows.first * frame.mcusWide;
        const qint64 end = rows.end * frame.mcusWide;
        const qint64 interval = frame.restartInterval;
        // Rounds first up to the next multiple of the interval and asks whether it lies inside the
        // part. With interval 100, MCUs 250 to 500 contain 300, so the part's sums already count
        // from a restart and the earlier start must be dropped; MCUs 310 to 390 contain none, so
        // the earlier start is carried on.
        const bool restarted = interval > 0 && (first + interval - 1) / interval * interval < end;
        for (size_t c = 0; c < starts[part].size(); ++c)
            starts[part][c] = (restarted ? 0 : starts[part - 1][c]) + sums[part - 1][c];
    }
    // Needs every start to be ready; each part's start is then used up as its running predictor.
    threads.run([&](int part) {
        carryPredictors(frame, differences, shareOf(frame.mcusHigh, part, parts), starts[size_t(part)], &planes);
    });
    return planes;
}

QImage composed(const Frame &frame, const std::vector<std::vector<uchar>> &planes,
                const DecodeThreadBudget::Grant &threads)
{
    const QSize size = JpegDcDecoder::eighthSize(QSize(frame.width, frame.height));
    const bool grey = frame.components.size() == 1;
    QImage image(size, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // Taken once, before the threads start: the non-const bits() may detach the image, which must
    // not happen while rows are being written.
    uchar *const bits = image.bits();
    const auto stride = size_t(image.bytesPerLine());
    const int parts = threads.threads() + 1;
    if (grey) {
        const Component &c = frame.components[0];
        threads.run([&](int part) {
            const Share rows = shareOf(size.height(), part, parts);
            // Image rows and plane rows have different lengths, so each side steps by its own and
            // only the visible width is copied.
            for (auto y = size_t(rows.first); y < size_t(rows.end); ++y)
                std::memcpy(bits + y * stride, planes[0].data() + y * size_t(c.blocksWide), size_t(size.width()));
        });
        return image;
    }
    // In frame order the components are Y, Cb, Cr; the scan may list them otherwise.
    std::array<size_t, 3> order{};
    // If the scan lists Cb first, order[1] is 0. The colour path reads exactly three components,
    // with frame indexes 0 to 2.
    for (size_t i = 0; i < frame.components.size(); ++i)
        order[size_t(frame.components[i].frameIndex)] = i;
    // Filled on first use, before the threads that read it start.
    static const ColorTables tables;
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    threads.run([&](int part) {
        const Share rows = shareOf(size.height(), part, parts);
        for (auto y = int(rows.first); y < int(rows.end); ++y) {
            auto *line = reinterpret_cast<QRgb *>(bits + size_t(y) * stride);
            std::array<const uchar *, 3> source{};
            std::array<int, 3> divisor{};
            for (size_t k = 0; k < 3; ++k) {
                const Component &c = frame.components[order[k]];
                // With maxH 2 and a chroma h of 1 the divisor is 2, so pixels 0 and 1 both read
                // chroma sample 0, while luma with h 2 has divisor 1. Rows are mapped the same way
                // through maxV.
                divisor[k] = frame.maxH / c.h;
                source[k] = planes[order[k]].data() + size_t(y / (frame.maxV / c.v)) * size_t(c.blocksWide);
            }
            for (int x = 0; x < size.width(); ++x) {
                const int luma = source[0][x / divisor[0]];
                const uchar cb = source[1][x / divisor[1]];
                const uchar cr = source[2][x / divisor[2]];
                line[x] = qRgb(clamp(luma + tables.crR[cr]), clamp(luma + ((tables.cbG[cb] + tables.crG[cr]) >> 16)),
                               clamp(luma + tables.cbB[cb]));
            }
        }
    });
    return image;
}

} // namespace tavrino::jpegdc
