// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/ImageFormats.h"

#include <QByteArrayList>
#include <QImageReader>

#include <libheif/heif.h>

namespace tavrino {

// Tells whether this machine can decode a named format, asking libheif for an HEVC or AV1 decoder
// and otherwise searching Qt's format list, which is fetched once and kept.
bool ImageFormats::isDecodable(const QString &format)
{
    if (format == QLatin1String("heif"))
        return heif_have_decoder_for_format(heif_compression_HEVC) != 0;
    if (format == QLatin1String("avif"))
        return heif_have_decoder_for_format(heif_compression_AV1) != 0;
    static const QByteArrayList qtFormats = QImageReader::supportedImageFormats();
    return !format.isEmpty() && qtFormats.contains(format.toLatin1());
}

} // namespace tavrino
