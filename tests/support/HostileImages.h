// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

// Small files that lie about themselves, written byte by byte: frames far larger than their data,
// previews in formats their container does not declare, pictures that refer to other files.
namespace tavrino::test::hostile {

// A grey baseline JPEG of `size` whose scan holds `blocks` flat blocks (six bits each with the
// standard tables), then its end marker. All blocks: a valid picture of mid grey; none: an empty
// scan under a header that claims the whole frame.
QByteArray greyJpeg(QSize size, qint64 blocks);
QByteArray greyJpeg(QSize size);

// A PNG of zeros, `bitDepth` bits of grey (colour type 0) or 8-bit RGB (colour type 2); its
// compressed data is a thousandth of the inflated size.
QByteArray zeroPng(QSize size, int colourType, int bitDepth);

// An SVG of `size`, drawing the image at `href` when one is given.
QByteArray svg(QSize size, const QString &href = {});

// Stores `bytes` as the EXIF thumbnail of the JPEG at `path`, whatever they are.
bool plantExifThumbnail(const QString &path, const QByteArray &bytes);

} // namespace tavrino::test::hostile
