// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/decoding/DecodeThreadBudget.h"
#include "platform/photos/decoding/JpegDcDecoder.h"
#include "platform/photos/decoding/JpegDcEntropy.h"

#include <vector>

namespace tavrino::jpegdc {

// A sequential scan's DC differences, one per block in scan order, decoded by chunks side by side,
// one chunk for the calling thread and one for each thread granted. Both give the same differences
// for any number of chunks.

// The threads one decode of `bytes` of entropy-coded data asks for: as many as the options call
// for and the size merits, of those the budget can spare now. Every step of the decode that is
// split shares them.
[[nodiscard]] DecodeThreadBudget::Grant splitThreads(const JpegDcDecoder::Options &options, size_t bytes);

// With restart markers every interval starts in a known state, so chunks of whole intervals are
// decoded exactly. Each interval must hold its number of MCUs and end inside its own bytes.
[[nodiscard]] bool decodeIntervals(const Frame &frame, const EntropyData &entropy,
                                   const DecodeThreadBudget::Grant &threads, std::vector<qint16> &differences);

// Without restart markers: chunk 0 is decoded from the scan's start and is right by
// construction; every later chunk is decoded speculatively. Then, in order, the true decoding is
// carried on block by block from where the previous chunk ended until it lands on a block start
// (same bit, same place in the MCU) the next chunk also decoded; from there both decodings read the
// same bits in the same state, so the chunk's blocks are taken over wholesale.
[[nodiscard]] bool decodeSpeculative(const Frame &frame, const EntropyData &entropy,
                                     const DecodeThreadBudget::Grant &threads, std::vector<qint16> &differences);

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

// The speculative decode's two steps, apart so they can be timed apart: the chunks decoded side by
// side, the first one straight into `differences`, and the walk that joins them in order.
struct SpeculativeChunks
{
    std::vector<SpeculativeChunk> chunks; // the first stays empty
    size_t decoded = 0;
    quint64 cursor = 0;
    bool firstFailed = false;
};
[[nodiscard]] SpeculativeChunks decodeChunks(const Frame &frame, const EntropyData &entropy,
                                             const DecodeThreadBudget::Grant &threads,
                                             std::vector<qint16> &differences);
[[nodiscard]] bool joinChunks(const Frame &frame, const EntropyData &entropy, const SpeculativeChunks &chunks,
                              std::vector<qint16> &differences);

} // namespace tavrino::jpegdc
