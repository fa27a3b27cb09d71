// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/JpegDcDecoder.h"

#include "platform/photos/decoding/JpegDcComposition.h"
#include "platform/photos/decoding/JpegDcEntropy.h"
#include "platform/photos/decoding/JpegDcHeaders.h"
#include "platform/photos/decoding/JpegDcSplit.h"

#include <QColorSpace>
#include <QImageReader>
#include <QLoggingCategory>

#include <algorithm>
#include <optional>
#include <vector>

// Builds a JPEG's picture at an eighth of its size from DC coefficients alone, one sample per
// block. decode() parses up to the first scan, checks the output size, then takes one of two
// paths: the progressive one collects coefficients over several scans, the sequential one decodes
// a single scan with the threads it is granted. Both end in composed(), and a null image is how
// any step reports failure. The parser keeps its position between scans, so the progressive path
// must tell it where each scan's data ended before asking for the next.
Q_LOGGING_CATEGORY(lcJpegDc, "JpegDcDecoder", QtWarningMsg)

namespace tavrino {

using namespace jpegdc;

namespace {

// Only the DC scans of a progressive file are decoded, a few per cent of its data; the scans of
// AC coefficients are stepped over.
QImage decodeProgressive(const QByteArray &data, HeaderParser &parser, Frame scan)
{
    // These are in frame order, which is what frameIndex refers to; a scan may list only some of
    // them, in its own order.
    const std::vector<Component> components = parser.frameComponents();
    std::vector<std::vector<qint16>> coefficients(components.size());
    // -1 marks a component whose first DC scan has not come yet.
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
                // Allocated at the component's first scan only; later refinement scans work on the
                // values already there.
                if (coefficients[index].empty()) {
                    if (scan.approximationHigh != 0)
                        return {}; // a refinement before the first scan
                    coefficients[index].assign(
                        size_t(components[index].blocksWide) * size_t(components[index].blocksHigh), 0);
                }
            }
            if (!decodeDcScan(scan, *entropy, components, coefficients))
                return {};
            // Parsing continues at the marker that ended this scan's data.
            parser.resumeAt(entropy->markerPosition);
        } else {
            const qsizetype end = entropyEnd(data, scan.scanStart);
            if (end < 0)
                return {};
            parser.resumeAt(end);
        }
        // Overwrites scan with the next scan's parameters, which the top of the loop then reads.
        const HeaderParser::Step step = parser.next(scan);
        if (step == HeaderParser::Step::end)
            break;
        if (step != HeaderParser::Step::scan)
            return {};
    }
    std::vector<std::vector<uchar>> planes;
    for (size_t i = 0; i < components.size(); ++i) {
        // A component that no DC scan covered leaves the picture incomplete, so the whole decode
        // fails.
        if (coefficients[i].empty())
            return {};
        std::vector<uchar> &plane = planes.emplace_back(coefficients[i].size());
        std::transform(coefficients[i].begin(), coefficients[i].end(), plane.begin(),
                       [q = quant[i]](qint16 coefficient) { return dcSample(coefficient, q); });
    }
    // The last scan may have listed a single component, which composed() would take for a grey
    // picture; the full list also matches the order of the planes.
    Frame whole = scan;
    whole.components = components;
    return composed(whole, planes);
}

QImage decodeSequential(const QByteArray &data, const Frame &frame, const JpegDcDecoder::Options &options)
{
    const DecodeThreadBudget::Grant threads = splitThreads(options, size_t(data.size() - frame.scanStart));
    // Half the minimum chunk, held between 1 byte and 256 KiB: a minimum of 100000 gives 50000,
    // and a minimum of 1 gives 1 instead of 0.
    const auto pieceBytes = size_t(std::clamp<qsizetype>(options.minimumChunkBytes / 2, 1, 256 * 1024));
    std::optional<EntropyData> entropy = unstuffed(data, frame.scanStart, threads, pieceBytes);
    // Every block takes at least two bits; fewer bits than that means the frame's size is a lie.
    if (!entropy || entropy->marker != 0xD9 || quint64(frame.totalBlocks()) * 2 > quint64(entropy->size) * 8 + 64)
        return {};
    if (frame.restartInterval == 0 && entropy->intervalStarts.size() > 1)
        return {}; // restart markers the headers never announced
    // One entry per block in scan order; dcPlanes() turns these differences into absolute values.
    std::vector<qint16> differences(size_t(frame.totalBlocks()));
    const bool decoded = frame.restartInterval > 0 ? decodeIntervals(frame, *entropy, threads, differences)
                                                   : decodeSpeculative(frame, *entropy, threads, differences);
    if (!decoded)
        return {};
    return composed(frame, dcPlanes(frame, differences, threads), threads);
}

} // namespace

QImage JpegDcDecoder::decode(const QByteArray &data, const Options &options)
{
    HeaderParser parser(data);
    Frame scan;
    if (parser.next(scan) != HeaderParser::Step::scan)
        return {};
    const QSize size = eighthSize(QSize(scan.width, scan.height));
    // Counted at four bytes a pixel, the RGB32 size, for grey pictures too: an 8000x6000 photo
    // becomes 1000x750, or 3000000 bytes.
    const qint64 outputBytes = qint64(size.width()) * size.height() * 4;
    // Qt gives the limit in megabytes, and 0 means there is none. Checking here refuses an
    // oversized frame before any coefficients are stored.
    if (QImageReader::allocationLimit() > 0 && outputBytes > qint64(QImageReader::allocationLimit()) * 1024 * 1024)
        return {};
    QImage image = scan.progressive ? decodeProgressive(data, parser, scan) : decodeSequential(data, scan, options);
    if (image.isNull()) {
        qCDebug(lcJpegDc) << "not decodable from DC values here, leaving it to libjpeg";
        return {};
    }
    if (!scan.iccProfile.isEmpty()) {
        const QColorSpace space = QColorSpace::fromIccProfile(scan.iccProfile);
        // An unreadable profile does not fail the decode; the picture is returned without a colour
        // space.
        if (space.isValid())
            image.setColorSpace(space);
    }
    return image;
}

} // namespace tavrino
