// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/decoding/JpegDcDecoder.h"
#include "platform/photos/decoding/JpegDcEntropy.h"

#include <vector>

namespace tavrino::jpegdc {

// A sequential scan's DC differences, one per block in scan order, decoded by chunks side by side.
// Both give the same differences for any number of chunks.

// With restart markers every interval starts in a known state, so chunks of whole intervals are
// decoded exactly. Each interval must hold its number of MCUs and end inside its own bytes.
[[nodiscard]] bool decodeIntervals(const Frame &frame, const EntropyData &entropy,
                                   const JpegDcDecoder::Options &options, std::vector<qint16> &differences);

// Without restart markers: chunk 0 is decoded from the scan's start and is right by
// construction; every later chunk is decoded speculatively. Then, in order, the true decoding is
// carried on block by block from where the previous chunk ended until it lands on a block start
// (same bit, same place in the MCU) the next chunk also decoded; from there both decodings read the
// same bits in the same state, so the chunk's blocks are taken over wholesale.
[[nodiscard]] bool decodeSpeculative(const Frame &frame, const EntropyData &entropy,
                                     const JpegDcDecoder::Options &options, std::vector<qint16> &differences);

} // namespace tavrino::jpegdc
