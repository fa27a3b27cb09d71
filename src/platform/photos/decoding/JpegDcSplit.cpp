// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/JpegDcSplit.h"

#include "platform/photos/decoding/DecodeThreadBudget.h"

#include <QThread>

#include <algorithm>
#include <iterator>

namespace tavrino::jpegdc {

namespace {

// Splits the decoding of a sequential scan's DC differences across threads, writing one qint16 per
// block into a vector the caller has already sized to the scan's block count. splitThreads obtains
// the grant that the decoders then run on. With restart intervals, decodeIntervals gives each
// chunk its own range of output and needs no joining. Without them, decodeChunks lets later chunks
// guess into private buffers, and joinChunks then runs on one thread to copy in what proves right.
// False means the differences are incomplete and must not be used.
constexpr int maximumChunks = 16;

// Fills the chunk with every block that begins before endBit; the last one may read past it.
// Nothing here touches the shared output, since neither the block's index in the scan nor its
// place in the MCU is known yet.
void decodeSpeculatively(const Frame &frame, const EntropyData &entropy, quint64 beginBit, quint64 endBit,
                         size_t maximumRecords, SpeculativeChunk &chunk)
{
    const BlockWalker walker(frame);
    BitReader in(entropy.bytes.get(), entropy.size);
    in.seek(beginBit);
    chunk.starts.reserve(SpeculativeChunk::syncWindow);
    // Assumes about 16 bytes per block, so a 1 MiB chunk reserves 65536 + 1024 records. A denser
    // chunk only costs a reallocation.
    chunk.differences.reserve(std::min(maximumRecords, size_t((endBit - beginBit) / 8 / 16) + 1024));
    SpeculativeChunk::Run run;
    int blockInMcu = 0;
    while (in.position() < endBit && chunk.differences.size() < maximumRecords) {
        const quint64 start = in.position();
        int difference = 0;
        if (!walker.next(in, blockInMcu, difference)) {
            // The run ends where the bad block began, not where reading stopped, and the block
            // leaves no record.
            run.end = chunk.differences.size();
            run.failed = true;
            run.endBit = start;
            chunk.runs.push_back(run);
            run = {};
            run.first = chunk.differences.size();
            blockInMcu = 0;
            // Moves to the next byte boundary even from an aligned position, so the loop always
            // advances: bit 83 goes to 88, and so does bit 80.
            in.seek((start / 8 + 1) * 8);
            continue;
        }
        // A start is pushed together with its difference, so starts[i] belongs to differences[i].
        // The starts also come out in ascending order, which the binary search in joinChunks
        // needs.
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

} // namespace

DecodeThreadBudget::Grant splitThreads(const JpegDcDecoder::Options &options, size_t bytes)
{
    const int threads = options.threads > 0 ? options.threads : QThread::idealThreadCount();
    const size_t bySize = bytes / size_t(std::max<qsizetype>(1, options.minimumChunkBytes));
    // The calling thread counts as one of the wanted. With 200000 bytes, a minimum of 65536 and 8
    // threads, 3 chunks are wanted and 2 threads requested.
    const auto wanted = int(std::clamp<size_t>(bySize, 1, size_t(std::clamp(threads, 1, maximumChunks))));
    DecodeThreadBudget &budget = options.budget ? *options.budget : DecodeThreadBudget::shared();
    return budget.acquire(wanted - 1);
}

bool decodeIntervals(const Frame &frame, const EntropyData &entropy, const DecodeThreadBudget::Grant &threads,
                     std::vector<qint16> &differences)
{
    const qint64 interval = frame.restartInterval;
    // Rounds up for a short last interval: 10 MCUs at an interval of 4 make 3. The interval must
    // not be zero here.
    const auto intervals = size_t((frame.totalMcus() + interval - 1) / interval);
    if (entropy.intervalStarts.size() != intervals)
        return false;
    const int chunks = threads.threads() + 1;
    // One char per chunk rather than vector<bool>, whose packed bits would make neighbouring
    // chunks write to the same byte at once.
    std::vector<char> ok(size_t(chunks), 0);
    threads.run([&](int chunk) {
        const BlockWalker walker(frame);
        BitReader in(entropy.bytes.get(), entropy.size);
        // Neighbouring chunks compute the same boundary, so no interval is skipped or done twice:
        // 10 intervals over 4 chunks split at 0, 2, 5, 7 and 10.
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

SpeculativeChunks decodeChunks(const Frame &frame, const EntropyData &entropy, const DecodeThreadBudget::Grant &threads,
                               std::vector<qint16> &differences)
{
    const auto total = size_t(frame.totalBlocks());
    const int chunks = threads.threads() + 1;
    std::vector<quint64> bounds(size_t(chunks) + 1);
    // Dividing before multiplying by 8 keeps each bound on a byte: 1000 bytes over 3 chunks give
    // bits 0, 2664, 5328 and 8000.
    for (int i = 0; i <= chunks; ++i)
        bounds[size_t(i)] = quint64(entropy.size) * quint64(i) / quint64(chunks) * 8;

    const BlockWalker walker(frame);
    SpeculativeChunks result;
    result.chunks.resize(size_t(chunks));
    threads.run([&](int chunk) {
        if (chunk > 0) {
            const size_t limit = total + 1;
            decodeSpeculatively(frame, entropy, bounds[size_t(chunk)], bounds[size_t(chunk) + 1], limit,
                                result.chunks[size_t(chunk)]);
            return;
        }
        BitReader in(entropy.bytes.get(), entropy.size);
        in.seek(0);
        size_t decoded = 0;
        // The last block may straddle bounds[1], so the cursor can end inside the next chunk's
        // range; joinChunks starts from there.
        while (decoded < total && in.position() < bounds[1]) {
            int difference = 0;
            if (!walker.next(in, int(decoded % size_t(frame.blocksPerMcu)), difference)) {
                result.firstFailed = true;
                return;
            }
            differences[decoded++] = qint16(difference);
        }
        result.decoded = decoded;
        result.cursor = in.position();
    });
    return result;
}

bool joinChunks(const Frame &frame, const EntropyData &entropy, const SpeculativeChunks &chunks,
                std::vector<qint16> &differences)
{
    if (chunks.firstFailed)
        return false;
    const auto total = size_t(frame.totalBlocks());
    const BlockWalker walker(frame);
    size_t decoded = chunks.decoded;
    quint64 cursor = chunks.cursor;
    BitReader in(entropy.bytes.get(), entropy.size);
    for (size_t c = 1; c < chunks.chunks.size() && decoded < total; ++c) {
        const SpeculativeChunk &chunk = chunks.chunks[c];
        size_t record = 0;
        in.seek(cursor);
        while (decoded < total) {
            // The cursor only moves forward, so the search resumes at the last record instead of
            // the beginning.
            record = size_t(std::lower_bound(chunk.starts.begin() + qsizetype(record), chunk.starts.end(), cursor)
                            - chunk.starts.begin());
            if (record == chunk.starts.size())
                break; // past every recorded start: carry on into the next chunk
            if (chunk.starts[record] == cursor) {
                // Runs are in order; an empty run shares its `first` with the run after it.
                const auto run = std::prev(std::upper_bound(chunk.runs.begin(), chunk.runs.end(), record,
                                                            [](size_t r, const auto &each) { return r < each.first; }));
                const auto expected = int(decoded % size_t(frame.blocksPerMcu));
                // Every run began at block 0 of an MCU, so the distance from its first record
                // gives its phase. With 6 blocks per MCU, record 20 of a run starting at 7 is
                // block 1, which matches decoded = 601 but not 602. On a mismatch one more block
                // is decoded and the search repeats.
                if (int((record - run->first) % size_t(frame.blocksPerMcu)) == expected) {
                    const size_t taken = std::min(run->end - record, total - decoded);
                    std::copy_n(chunk.differences.begin() + qsizetype(record), taken,
                                differences.begin() + qsizetype(decoded));
                    decoded += taken;
                    // Checked before the failure flag, because a bad code after the last needed
                    // block does no harm.
                    if (decoded == total)
                        break;
                    if (run->failed)
                        return false; // the true decoding meets the same bad code
                    // The reader itself has not moved; the seek before the next chunk or the final
                    // loop brings it here.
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
    // Data that runs out early leaves decoded short of total, which counts as failure.
    return decoded == total;
}

bool decodeSpeculative(const Frame &frame, const EntropyData &entropy, const DecodeThreadBudget::Grant &threads,
                       std::vector<qint16> &differences)
{
    const SpeculativeChunks chunks = decodeChunks(frame, entropy, threads, differences);
    return joinChunks(frame, entropy, chunks, differences);
}

} // namespace tavrino::jpegdc
