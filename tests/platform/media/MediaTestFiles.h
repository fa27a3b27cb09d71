// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tavrino::test {

// Media files the shared fixture writers do not make.

// A PCM WAV file of silence: audio without any video stream.
QString writeSilentWav(const QString &path, double seconds);
// The same clip with its index moved to the front (as phones and web exports store it), then cut
// to `fraction` of its bytes: it still opens, but its samples run past the end of the file.
QString writeTruncatedFastStart(const QString &sourceClip, const QString &path, double fraction);

} // namespace tavrino::test
