// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/decoding/DecodeThreadBudget.h"
#include "platform/photos/decoding/JpegDcHeaders.h"

#include <QImage>

#include <vector>

namespace tavrino::jpegdc {

// libjpeg's 1x1 inverse DCT, including how its range-limit table wraps out-of-range values.
[[nodiscard]] uchar dcSample(qint16 coefficient, int quant);

// DC planes, one sample per block, from the differences in scan order. Split by rows of MCUs: each
// thread first adds up its rows' differences, which gives every later one the predictors it starts
// from, then turns its rows into samples.
[[nodiscard]] std::vector<std::vector<uchar>> dcPlanes(const Frame &frame, const std::vector<qint16> &differences,
                                                       const DecodeThreadBudget::Grant &threads = {});

// The picture at an eighth of the frame's size from its components' DC planes (indexed like
// frame.components): grey, or YCbCr turned into RGB as libjpeg does, each chroma sample repeated
// over the luma blocks it covers.
// Split by rows.
[[nodiscard]] QImage composed(const Frame &frame, const std::vector<std::vector<uchar>> &planes,
                              const DecodeThreadBudget::Grant &threads = {});

} // namespace tavrino::jpegdc
