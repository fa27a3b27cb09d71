// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace tavrino {

// Whether a JPEG holds the image data its headers promise. libjpeg fills whatever is missing with
// grey and reports success, so a file cut off, or a few bytes that claim an enormous frame, would
// otherwise come out as a grey picture of any size.
class JpegIntegrity
{
public:
    enum class Verdict { complete, truncated, damaged };

    // Cheap for every file: it walks the marker segments and the scans' byte counts. Only a file
    // that ends inside its scan, without an end marker, has its blocks walked, to tell a lost end
    // marker from lost image data.
    [[nodiscard]] static Verdict check(const QByteArray &data);
};

} // namespace tavrino
