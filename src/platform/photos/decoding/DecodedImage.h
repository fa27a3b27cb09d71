// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoError.h"
#include "platform/system/Result.h"

#include <QImage>

namespace tavrino {

// Pixels from a photo or a video's frame, or the German reason there are none.
using DecodedImage = Result<QImage, PhotoError>;

} // namespace tavrino
