// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/ImageSizing.h"

namespace tavrino {

// Scales the source to the target at its own aspect ratio, or keeps it where that would not shrink
// it.
QSize ImageSizing::deliveredSize(QSize source, QSize target, ContentMode mode)
{
    if (source.isEmpty() || target.width() <= 0 || target.height() <= 0)
        return source;
    QSize delivered = source.scaled(
        target, mode == ContentMode::aspectFill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    if (delivered.width() >= source.width() || delivered.height() >= source.height())
        return source;
    // A 10000x1 strip fitted into 100x100 scales to 100x0.
    return delivered.expandedTo(QSize(1, 1));
}

} // namespace tavrino
