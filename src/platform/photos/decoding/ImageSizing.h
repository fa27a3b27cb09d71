// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoEnums.h"

#include <QSize>

namespace tavrino {

// The size a picture is handed out at, shared by the still decoder and the video frame reader.
class ImageSizing
{
public:
    // The size an image of `source` pixels is delivered at for `target`: the whole image fitted
    // inside the target (aspect fit) or covering it (aspect fill), never larger than the source.
    // An invalid or negative target asks for the full size.
    [[nodiscard]] static QSize deliveredSize(QSize source, QSize target, ContentMode mode);
};

} // namespace tavrino
