// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/ImageFormats.h"

#include <QByteArrayList>
#include <QImageReader>
#include <QStringList>

#include <libheif/heif.h>

using namespace Qt::StringLiterals;

namespace tavrino {

// Sorts format names by the library that decodes them and tells whether that library can do so
// here: heif and avif belong to libheif, five fixed raster names to Qt. Names are compared
// exactly, so other spellings or letter case count as unknown.
bool ImageFormats::decodedByLibheif(const QString &format)
{
    return format == QLatin1String("heif") || format == QLatin1String("avif");
}

bool ImageFormats::decodedByQt(const QString &format)
{
    static const QStringList formats = {u"jpeg"_s, u"png"_s, u"gif"_s, u"tiff"_s, u"webp"_s};
    return formats.contains(format);
}

bool ImageFormats::isDecodable(const QString &format)
{
    if (format == QLatin1String("heif"))
        return heif_have_decoder_for_format(heif_compression_HEVC) != 0;
    if (format == QLatin1String("avif"))
        return heif_have_decoder_for_format(heif_compression_AV1) != 0;
    // Asked once, on the first call that gets this far, and kept for later calls.
    static const QByteArrayList qtFormats = QImageReader::supportedImageFormats();
    return decodedByQt(format) && qtFormats.contains(format.toLatin1());
}

} // namespace tavrino
